#include "dialogues/dlg_to_d.h"

#include <optional>
#include <unordered_map>

#include "dialogues/dlexer.h"
#include "foundation/failure.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/output.h"
#include "foundation/stats.h"

namespace Dlg {

namespace {


std::string d_form_of_code(std::string_view s) { return end_lines_after_parens(s, "\n"); }

// A text written in D as a string of its own (a trigger, an action, a dialogue name): it
// must read back as the same bytes, and one holding both delimiters cannot.
std::string quoted(const std::string& s) {
  if (std::optional<std::string> q = Dlexer::quoted_string(s)) return *q;
  throw Util::Failure(Util::format("cannot write [%s] in D: it holds both ~ and \"", s.c_str()));
}

// A text shown inside a block comment: "/*" and "*/" in it would open or close a comment,
// so a blank goes between their two bytes.
std::string comment_safe(const std::string& s) {
  // Both pairs hold a star; most texts have none.
  if (s.find('*') == std::string::npos) return s;
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (!out.empty() && ((out.back() == '/' && c == '*') || (out.back() == '*' && c == '/')))
      out += ' ';
    out += c;
  }
  return out;
}

// Entry n as a D text that reads back as the same text and sound: between tildes as it is
// displayed, between double quotes when the text holds a tilde; nothing when it holds both
// or n is not in the table (the text can then only be referred to by its number).
std::optional<std::string> d_literal(const Tlk::Entries& entries, int n) {
  if (n < 0 || static_cast<size_t>(n) >= entries.size()) return std::nullopt;
  const Tlk::TlkEntry& e = entries[static_cast<size_t>(n)];
  return Dlexer::quoted_string(e.text, e.sound_name);
}

const char* journal_word(JournalKind k) {
  switch (k) {
    case JournalKind::journal_solved: return "SOLVED_JOURNAL";
    case JournalKind::journal_unsolved: return "UNSOLVED_JOURNAL";
    case JournalKind::journal_plain: break;
  }
  return "JOURNAL";
}

class Emitter {
 public:
  Emitter(const DWriting& writing, const Dialogue& d, const StringTables& tables,
          Util::Output* tra_out, const ActionPrinter& printer)
      : set_(writing.settings),
        notes_(writing.notes),
        d_(d),
        tables_(tables),
        tra_out_(tra_out),
        printer_(printer) {}

  bool non_trivial_weights() const {
    int last = 0;
    for (const DialogueState& s : d_.states) {
      if (!s.weight) continue;
      if (*s.weight < last) return true;
      last = *s.weight;
    }
    return false;
  }

  // State i as D text; TRA entries it creates go to `tra`.
  std::string state(int i, bool weights, std::string& tra) {
    tra_ = &tra;
    const EmitSettings& set = set_;
    const DialogueState& s = d_.states[static_cast<size_t>(i)];
    std::string out = "\nIF ";
    if (weights && !s.trigger.empty() && s.weight) {
      int w = *s.weight;
      out += Util::format("WEIGHT #%d ", w);
      if (set.comments) {
        std::string later;
        for (size_t k = static_cast<size_t>(i) + 1; k < d_.states.size(); ++k) {
          const DialogueState& t = d_.states[k];
          if (!t.trigger.empty() && t.weight && *t.weight < w) later += Util::format(" %zu", k);
        }
        if (!later.empty())
          out += "/* Triggers after states #:" + later +
                 " even though they appear after this state */\n";
      }
    }
    out += quoted(d_form_of_code(s.trigger)) + " THEN BEGIN " + std::to_string(i);
    if (set.from_comments && set.comments) {
      out += " // from:";
      for (const IncomingSource& from : notes_.incoming_transitions(d_.name, i)) {
        out += ' ';
        if (from.dialogue != d_.name) {
          put(out, from.dialogue);
          out += ':';
        }
        put(out, from.state);
        out += '.';
        put(out, from.transition);
      }
    }
    out += "\n  SAY " + text(s.say) + "\n";
    for (size_t j = 0; j < s.transitions.size(); ++j) {
      try {
        out += transition(s.transitions[j]);
      } catch (const std::exception& e) {
        Util::print_console_only("ERROR: problem emitting trans %zu: %s\n", j,
                                 Util::describe(e).c_str());
        throw;
      }
    }
    out += "END\n";
    return out;
  }

 private:
  // A number where D reads a word: a negative one (a damaged file, flags with the top bit)
  // is no word of D, so it goes between delimiters, where it still reads as that number.
  static std::string number_word(long long n) {
    std::string digits = std::to_string(n);
    return n < 0 ? quoted(digits) : digits;
  }

  std::string transition(const Transition& t) {
    std::string trigger = t.trigger ? d_form_of_code(*t.trigger) : "";
    std::string line = "  IF " + quoted(trigger) + " THEN";
    if (t.reply) line += " REPLY " + text(*t.reply);
    if (t.action) line += " DO " + quoted(action(*t.action));
    if (t.journal) line += std::string(" ") + journal_word(t.journal->kind) + " " + text(t.journal->text);
    if (t.flags != 0) line += " FLAGS " + number_word(t.flags);
    if (std::holds_alternative<Exit>(t.target)) {
      line += " EXIT";
    } else if (auto* to = std::get_if<ToState>(&t.target)) {
      std::string state = number_word(to->state);
      if (to->dialogue == d_.name)
        line += " GOTO " + state;
      else
        line += " EXTERN " + quoted(to->dialogue) + " " + state;
    } else if (std::holds_alternative<ToLabel>(t.target)) {
      throw Util::Failure("emit_d : symbolic next");
    } else {
      throw Util::Failure("emit_d : unresolved COPY_TRANS");
    }
    return line + "\n";
  }

  std::string action(std::string_view a) {
    if (!tra_out_) return d_form_of_code(a);
    return printer_(std::string(a), [this](int32_t n) {
      // A text inside an action carries no comment.
      bool comments = set_.comments;
      set_.comments = false;
      try {
        std::string r = text(Strings::tlk_index(n));
        set_.comments = comments;
        return r;
      } catch (...) {
        set_.comments = comments;
        throw;
      }
    });
  }

  // The pieces of a text as the printf forms "%s" and "%d" put them: a text up to its
  // first NUL byte.
  static void put(std::string& out, const std::string& s) { out.append(s.c_str()); }
  static void put(std::string& out, int n) { out += std::to_string(n); }

  std::string text(const StringSource& source) {
    const auto* index = std::get_if<Strings::TlkIndex>(&source);
    if (!index) {
      if (Strings::literal_of(source)) throw Util::Failure("emit_d:ts: lse");
      throw Util::Failure("emit_d:ts: ts");
    }
    const EmitSettings& set = set_;
    int n = index->number;
    std::string male = Tlk::tlk_display(tables_.dialog, n);
    std::string female = Tlk::tlk_display_optional(tables_.dialogf, n);
    bool one = female.empty() || female == male;
    std::string both = one ? male : male + " " + female;
    // The texts as D reads them; none when one of them cannot be written, and the string
    // number stands in for them.
    std::optional<std::string> literal = d_literal(tables_.dialog, n);
    if (literal && !one) {
      std::optional<std::string> f = d_literal(*tables_.dialogf, n);
      literal = f ? std::optional<std::string>(*literal + " " + *f) : std::nullopt;
    }
    if (tra_out_) {
      DecompileNotes& tra = notes_;
      int k;
      auto it = tra.tra_numbers.find(male);
      if (it != tra.tra_numbers.end()) {
        k = it->second;
      } else {
        k = ++tra.tra_counter;
        tra.tra_numbers.emplace(male, k);
        std::string& entry = *tra_;
        const size_t start = entry.size();
        entry += '@';  // "@%-3d = "
        put(entry, k);
        if (entry.size() - start < 4) entry.append(4 - (entry.size() - start), ' ');
        entry += " = ";
        if (set.tra_string_numbers || !literal) {
          entry += '#';
          put(entry, n);
          entry += " /* ";
          put(entry, comment_safe(both));
          entry += " */";
        } else {
          entry += *literal;
        }
        entry += '\n';
      }
      std::string r = "@";
      put(r, k);
      if (set.comments) {
        r += " /* ";
        put(r, comment_safe(male));
        r += " #";
        put(r, n);
        r += " */";
      }
      return r;
    }
    std::string r;
    if (set.comments && set.text_in_comments && literal) {
      put(r, *literal);
      r += " /* #";
      put(r, n);
      r += " */";
      return r;
    }
    if (set.comments) {
      r += '#';
      put(r, n);
      r += " /* ";
      put(r, comment_safe(both));
      r += " */";
      return r;
    }
    if (set.text_in_comments && literal) return *literal;
    r += '#';
    put(r, n);
    return r;
  }

  EmitSettings set_;  // its own copy: texts inside actions are written without comments
  DecompileNotes& notes_;
  const Dialogue& d_;
  const StringTables& tables_;
  Util::Output* tra_out_;
  const ActionPrinter& printer_;
  std::string* tra_ = nullptr;
};

// Writes state i (reporting a failure), then the TRA entries it made.
void emit_state(Emitter& e, int i, bool weights, Util::Output& d_out, Util::Output* tra_out) {
  std::string tra, text;
  try {
    text = e.state(i, weights, tra);
  } catch (const std::exception& ex) {
    if (tra_out && !tra.empty()) tra_out->write(tra);
    Util::print_console_only("ERROR: problem emitting state %d: %s\n", i,
                             Util::describe(ex).c_str());
    throw;
  }
  d_out.write(text);
  if (tra_out && !tra.empty()) tra_out->write(tra);
}

}  // namespace

void emit_d(const DWriting& writing, const Dialogue& dialogue, const std::string& output_name,
            const StringTables& tables, Util::Output& d_out, Util::Output* tra_out,
            std::optional<int> single_state, const ActionPrinter& action_printer) {
  Stats::Section timing("emit D");
  const EmitSettings& set = writing.settings;
  if (tra_out && set.comments)
    tra_out->write(Util::format("// %s translation file\n", dialogue.name.c_str()));
  Emitter e(writing, dialogue, tables, tra_out, action_printer);
  bool weights = e.non_trivial_weights();
  if (!single_state) {
    const std::string name = quoted(dialogue.name);
    if (dialogue.flags == 0)
      d_out.write(Util::format("BEGIN %s\n", name.c_str()));
    else if (set.comments)
      d_out.write(Util::format("BEGIN %s %d // non-zero flags may indicate non-pausing dialogue\n",
                               name.c_str(), dialogue.flags));
    else
      d_out.write(Util::format("BEGIN %s %d\n", name.c_str(), dialogue.flags));
    if (set.comments && weights)
      d_out.write(
          "//////////////////////////////////////////////////\n"
          "// WARNING: this file contains non-trivial WEIGHTs\n"
          "//////////////////////////////////////////////////\n");
    for (size_t i = 0; i < dialogue.states.size(); ++i)
      emit_state(e, static_cast<int>(i), weights, d_out, tra_out);
    Util::print_log_or_console("[%s] created from [%s.DLG]\n", output_name.c_str(),
                               dialogue.name.c_str());
  } else {
    int i = *single_state;
    if (i < 0 || static_cast<size_t>(i) >= dialogue.states.size())
      Util::fail("state %d is not in dialogue %s", i, dialogue.name.c_str());
    emit_state(e, i, weights, d_out, tra_out);
  }
  timing.done();
}

void emit_replace_differences(const DWriting& writing, Util::Output& output,
                              const Dialogue& old_dialogue, const Dialogue& new_dialogue,
                              const StringTables& tables, const ActionPrinter& action_printer) {
  if (old_dialogue.states.size() != new_dialogue.states.size())
    throw Util::Failure("different number of states");
  output.write(Util::format("REPLACE %s\n\n", quoted(old_dialogue.name).c_str()));
  for (size_t i = 0; i < new_dialogue.states.size(); ++i)
    if (!(old_dialogue.states[i] == new_dialogue.states[i]))
      emit_d(writing, new_dialogue, new_dialogue.name, tables, output, nullptr,
             static_cast<int>(i), action_printer);
  output.write("\nEND\n");
}


}  // namespace Dlg
