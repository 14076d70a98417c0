#include "dialogues/dlg.h"

#include <algorithm>
#include <numeric>

#include "foundation/binary.h"
#include "foundation/failure.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/output.h"
#include "foundation/stats.h"

namespace Dlg {

namespace {

constexpr std::string_view signature = "DLG V1.0";
constexpr size_t header_size = 52;
constexpr size_t state_size = 16;
constexpr size_t transition_size = 32;
constexpr size_t text_entry_size = 8;

std::string upper_case(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Reads one DLG file.  Offsets are 32-bit numbers from the file; every position is
// computed in 64 bits and checked against the buffer before it is read.
class Reader {
 public:
  Reader(std::string upper, std::string_view bytes, bool strict, DecompileNotes* incoming)
      : upper_(std::move(upper)),
        b_(bytes),
        strict_(strict),
        incoming_(incoming),
        budget_(4 * bytes.size() + (1u << 20)) {}

  int32_t field(long long off) const {
    if (off < 0) throw Util::InvalidArgument("index out of bounds");
    return Util::get_i32le(b_, static_cast<size_t>(off));
  }

  // Entry k of the trigger or action table at `table`; "" after a warning when the entry or
  // its text lies outside the file.
  std::string text(long long table, int32_t k) {
    long long entry = table + static_cast<long long>(text_entry_size) * k;
    long long size = static_cast<long long>(b_.size());
    if (entry >= 0 && entry + 8 <= size) {
      long long off = Util::get_i32le(b_, static_cast<size_t>(entry));
      long long len = Util::get_i32le(b_, static_cast<size_t>(entry) + 4);
      if (off >= 0 && len >= 0 && off <= size && len <= size - off) {
        spend(static_cast<size_t>(len));
        return std::string(b_.substr(static_cast<size_t>(off), static_cast<size_t>(len)));
      }
    }
    if (strict_)
      throw Util::Failure(Util::format("trigger/action %d lies outside the file", k));
    Util::print_log_or_console("WARNING: %s has an invalid trigger/action (%d), defaulting to \"\"\n",
                               upper_.c_str(), k);
    return "";
  }

  // States may share transitions and texts; what they make of the file is bounded by a
  // few times its size, so that a small damaged file cannot ask for gigabytes.
  void spend(size_t n) {
    if (n > budget_)
      throw Util::Failure("the file's states and transitions refer to more data than it holds");
    budget_ -= n;
  }

  const std::string upper_;
  const std::string_view b_;
  const bool strict_;  // damage fails instead of being warned about
  DecompileNotes* const incoming_;  // receives the transitions into states, if given

 private:
  size_t budget_;
};

}  // namespace

// ---- reading ------------------------------------------------------------------------

namespace {

struct Header {
  int32_t states, state_table, transition_table, state_triggers, transition_triggers,
      actions, flags;
};

Transition read_transition(Reader& r, const Header& h, long long index, int state, int j) {
  long long at = h.transition_table + static_cast<long long>(transition_size) * index;
  r.spend(transition_size);
  int32_t f = r.field(at);
  int32_t reply = r.field(at + 4);
  int32_t journal = r.field(at + 8);
  int32_t trigger = r.field(at + 12);
  int32_t action = r.field(at + 16);
  if (at + 32 > static_cast<long long>(r.b_.size())) throw Util::InvalidArgument("index out of bounds");
  std::string target_name = Util::get_cstring(r.b_, static_cast<size_t>(at + 20), 8);
  int32_t target_state = r.field(at + 28);

  Transition t;
  JournalKind kind = JournalKind::journal_plain;
  if (f & flag_unsolved) {
    kind = JournalKind::journal_unsolved;
    f &= ~flag_unsolved;
  } else if (f & flag_solved) {
    kind = JournalKind::journal_solved;
    f &= ~flag_solved;
  }
  if (f & flag_exit) {
    t.target = Exit{};
  } else {
    std::string n = upper_case(target_name);
    if (r.incoming_) r.incoming_->record_incoming_transition(n, target_state, {r.upper_, state, j});
    t.target = ToState{std::move(n), target_state};
  }
  if (f & flag_action) t.action = r.text(h.actions, action);
  if (f & flag_trigger) t.trigger = r.text(h.transition_triggers, trigger);
  if (f & flag_journal) t.journal = Journal{kind, Strings::tlk_index(journal)};
  if (f & flag_reply) t.reply = Strings::tlk_index(reply);
  t.flags = f & ~(flag_reply | flag_trigger | flag_action | flag_exit | flag_journal);
  return t;
}

}  // namespace

namespace {

// The reader behind both entry points.  Lenient, it reads damage as an empty dialogue or
// empty texts after a warning; strict, it prints nothing and fails with what it found.
Dialogue read_dialogue(const std::string& name, std::string_view bytes, bool strict,
                       DecompileNotes* incoming) {
  Stats::Section timing("unmarshal DLG");
  Dialogue d;
  d.name = upper_case(name);
  if (bytes.size() < signature.size() || bytes.substr(0, signature.size()) != signature) {
    if (strict) throw Util::Failure("not a DLG V1.0 file");
    return d;
  }
  if (bytes.size() < header_size) {
    if (strict) throw Util::Failure("not a valid DLG file (too small)");
    Util::print_console_only("WARNING: %s is not a valid DLG file (too small)", d.name.c_str());
    return d;
  }
  Reader r(d.name, bytes, strict, incoming);
  Header h{Util::get_i32le(bytes, 8),  Util::get_i32le(bytes, 12), Util::get_i32le(bytes, 20),
           Util::get_i32le(bytes, 24), Util::get_i32le(bytes, 32), Util::get_i32le(bytes, 40),
           Util::get_i32le(bytes, 48)};
  if (strict && h.states < 0) throw Util::Failure("negative number of states");
  d.flags = h.flags;
  int i = 0;
  try {
    for (; i < h.states; ++i) {
      long long at = h.state_table + static_cast<long long>(state_size) * i;
      r.spend(state_size);
      DialogueState s;
      int32_t say = r.field(at);
      int32_t first = r.field(at + 4);
      int32_t count = r.field(at + 8);
      int32_t trigger = r.field(at + 12);
      if (strict && count < 0) throw Util::Failure("negative number of transitions");
      for (int32_t j = 0; j < count; ++j)
        s.transitions.push_back(
            read_transition(r, h, static_cast<long long>(first) + j, i, static_cast<int>(j)));
      if (trigger >= 0) s.trigger = r.text(h.state_triggers, trigger);
      if (!s.trigger.empty()) s.weight = trigger;
      s.label = std::to_string(i);
      s.say = Strings::tlk_index(say);
      d.states.push_back(std::move(s));
    }
  } catch (const std::exception& e) {
    if (strict) {
      auto* f = dynamic_cast<const Util::Failure*>(&e);
      throw Util::Failure(Util::format("problem loading state %d: %s", i,
                                       f ? f->message().c_str() : Util::describe(e).c_str()));
    }
    Util::print_console_and_log("ERROR: problem loading state %d: %s\n", i,
                                Util::describe(e).c_str());
    d.states.clear();
    d.flags = 0;
  }
  timing.done();
  if (!strict) Util::print_log_or_console("[%s.DLG] loaded\n", name.c_str());
  return d;
}

}  // namespace

Dialogue load_dialogue(const std::string& name, std::string_view bytes,
                       DecompileNotes* incoming) {
  return read_dialogue(name, bytes, false, incoming);
}

Dialogue load_dialogue_strictly(const std::string& name, std::string_view bytes) {
  return read_dialogue(name, bytes, true, nullptr);
}

// ---- writing ------------------------------------------------------------------------

namespace {

// end_lines_after_parens appended to `out`.
void append_lines_ended(std::string& out, std::string_view code, std::string_view line_end) {
  size_t i = 0;
  while (i < code.size()) {
    const size_t paren = code.find(')', i);
    if (paren == std::string_view::npos) break;
    out.append(code, i, paren + 1 - i);
    size_t k = paren + 1;
    while (k < code.size() &&
           (code[k] == '\r' || code[k] == '\n' || code[k] == '\t' || code[k] == ' '))
      ++k;
    if (k > paren + 1) out += line_end;
    i = k;
  }
  out.append(code, i);
}

}  // namespace

std::string end_lines_after_parens(const std::string& code, std::string_view line_end) {
  std::string out;
  out.reserve(code.size() + 8);
  append_lines_ended(out, code, line_end);
  return out;
}

namespace {

int32_t string_number(const StringSource& s) {
  if (auto* t = std::get_if<Strings::TlkIndex>(&s)) return t->number;
  if (Strings::literal_of(s)) throw Util::Failure("tlk_ify: ls");
  throw Util::Failure("tlk_ify: ts");
}

struct Marshalled {
  std::string bytes;
  int states = 0, transitions = 0, strig = 0, ttrig = 0, actions = 0;
};

// The file is written in place: the header and the tables have their sizes from the
// counts, and the texts follow them in the order they are listed.
Marshalled marshal(Dialogue& d) {
  long long T = 0, S = 0, TT = 0, A = 0;
  size_t code_bytes = 0;
  for (const DialogueState& s : d.states) {
    T += static_cast<long long>(s.transitions.size());
    if (!s.trigger.empty()) ++S;
    code_bytes += s.trigger.size();
    for (const Transition& t : s.transitions) {
      if (t.trigger) ++TT, code_bytes += t.trigger->size();
      if (t.action) ++A, code_bytes += t.action->size();
    }
  }
  const long long n_states = static_cast<long long>(d.states.size());
  const long long states_at = header_size;
  const long long trans_at = states_at + static_cast<long long>(state_size) * n_states;
  const long long strig_at = trans_at + static_cast<long long>(transition_size) * T;
  const long long ttrig_at = strig_at + static_cast<long long>(text_entry_size) * S;
  const long long action_at = ttrig_at + static_cast<long long>(text_entry_size) * TT;
  const long long text_at = action_at + static_cast<long long>(text_entry_size) * A;

  for (size_t i = 0; i < d.states.size(); ++i) d.states[i].label = std::to_string(i);

  Marshalled m;
  std::string& out = m.bytes;
  out.reserve(static_cast<size_t>(text_at) + code_bytes + code_bytes / 8 + 16);
  out.resize(static_cast<size_t>(text_at), '\0');
  auto put = [&](long long at, long long v) {
    const uint32_t u = static_cast<uint32_t>(static_cast<unsigned long long>(v));
    char* p = out.data() + at;
    p[0] = char(u);
    p[1] = char(u >> 8);
    p[2] = char(u >> 16);
    p[3] = char(u >> 24);
  };

  // A text table's entries, each the place and size of its text after the tables.
  struct TextTable {
    long long at;
    long long capacity;  // entries counted above; more are only counted (and refused below)
    int count = 0;
  };
  auto append = [&](TextTable& table, const std::string& raw) {
    const size_t start = out.size();
    append_lines_ended(out, raw, "\r\n");
    if (table.count < table.capacity) {
      const long long entry = table.at + static_cast<long long>(text_entry_size) * table.count;
      put(entry, static_cast<long long>(start));
      put(entry + 4, static_cast<long long>(out.size() - start));
    }
    ++table.count;
  };

  // State triggers in evaluation order: weighted states by weight, then the other states
  // with a trigger by number, then those without.
  std::vector<size_t> order(d.states.size());
  std::iota(order.begin(), order.end(), size_t{0});
  auto group = [&](size_t i) {
    const DialogueState& s = d.states[i];
    if (s.weight) return 0;
    return s.trigger.empty() ? 2 : 1;
  };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    int ga = group(a), gb = group(b);
    if (ga != gb) return ga < gb;
    if (ga == 0) return *d.states[a].weight < *d.states[b].weight;
    return false;
  });
  TextTable strig{strig_at, S}, ttrig{ttrig_at, TT}, actions{action_at, A};
  std::vector<int32_t> strig_index(d.states.size(), -1);
  for (size_t i : order) {
    if (d.states[i].trigger.empty()) continue;
    strig_index[i] = strig.count;
    append(strig, d.states[i].trigger);
  }

  int written = 0;
  for (size_t i = 0; i < d.states.size(); ++i) {
    const DialogueState& s = d.states[i];
    const long long state_at = states_at + static_cast<long long>(state_size * i);
    put(state_at, string_number(s.say));
    put(state_at + 4, written);
    put(state_at + 8, static_cast<long long>(s.transitions.size()));
    put(state_at + 12, strig_index[i]);
    for (const Transition& t : s.transitions) {
      int32_t f = t.flags;
      if (t.reply) f |= flag_reply;
      if (t.trigger) f |= flag_trigger;
      if (t.action) f |= flag_action;
      if (std::holds_alternative<Exit>(t.target)) f |= flag_exit;
      if (t.journal) {
        f |= flag_journal;
        if (t.journal->kind == JournalKind::journal_solved) f |= flag_solved;
        if (t.journal->kind == JournalKind::journal_unsolved) f |= flag_unsolved;
      }
      if (std::holds_alternative<ToLabel>(t.target))
        throw Util::Failure("emit_dlg symbolic transition");
      if (std::holds_alternative<CopyTrans>(t.target)) throw Util::Failure("unresolved COPY_TRANS");
      if (written >= T) throw Util::Failure("trans count mismatch");
      const long long at = trans_at + static_cast<long long>(transition_size) * written;
      put(at, f);
      put(at + 4, t.reply ? string_number(*t.reply) : 0);
      put(at + 8, t.journal ? string_number(t.journal->text) : 0);
      if (t.trigger) {
        put(at + 12, ttrig.count);
        append(ttrig, *t.trigger);
      }
      if (t.action) {
        put(at + 16, actions.count);
        append(actions, *t.action);
      }
      if (auto* to = std::get_if<ToState>(&t.target)) {
        to->dialogue.copy(out.data() + at + 20, std::min<size_t>(to->dialogue.size(), 8));
        put(at + 28, to->state);
      }
      ++written;
    }
  }
  if (written != T) throw Util::Failure("trans count mismatch");
  if (strig.count != S) throw Util::Failure("strig count mismatch");
  if (ttrig.count != TT) throw Util::Failure("ttrig count mismatch");
  if (actions.count != A) throw Util::Failure("action count mismatch");
  if (static_cast<long long>(out.size()) > 0x7fffffffLL)
    throw Util::Failure("dialogue too large for a DLG file");

  out.replace(0, signature.size(), signature);
  put(8, n_states);
  put(12, states_at);
  put(16, T);
  put(20, trans_at);
  put(24, strig_at);
  put(28, S);
  put(32, ttrig_at);
  put(36, TT);
  put(40, action_at);
  put(44, A);
  put(48, d.flags);
  m.states = static_cast<int>(n_states);
  m.transitions = static_cast<int>(T);
  m.strig = static_cast<int>(S);
  m.ttrig = static_cast<int>(TT);
  m.actions = static_cast<int>(A);
  return m;
}

}  // namespace

std::string marshal_dialogue(Dialogue& dialogue) { return marshal(dialogue).bytes; }

void save_dialogue(Dialogue& dialogue, Util::AtomicFile& output) {
  Marshalled m = Stats::time_section("marshal DLG", [&] { return marshal(dialogue); });
  Stats::time_section("saving files", [&] {
    output.write(m.bytes);
    output.commit();
  });
  Util::print_log_or_console("[%s.DLG] saved\t%d states, %d trans, %d strig, %d ttrig, %d actions\n",
                             dialogue.name.c_str(), m.states, m.transitions, m.strig, m.ttrig,
                             m.actions);
}

// ---- constructors -------------------------------------------------------------------

DialogueState make_state(StringSource say, std::string label,
                         std::vector<Transition> transitions) {
  DialogueState s;
  s.say = std::move(say);
  s.label = std::move(label);
  s.transitions = std::move(transitions);
  return s;
}

DialogueState make_link_state(StringSource say, std::string label, std::string dialogue,
                              std::string target_label) {
  std::vector<Transition> ts;
  ts.push_back(make_transition(ToLabel{std::move(dialogue), std::move(target_label)}));
  return make_state(std::move(say), std::move(label), std::move(ts));
}

Transition make_transition(TransitionTarget target) {
  Transition t;
  t.target = std::move(target);
  return t;
}

Transition copy_transition(const Transition& t) { return t; }

// ---- incoming transitions -----------------------------------------------------------

std::vector<IncomingSource> DecompileNotes::incoming_transitions(const std::string& dialogue,
                                                                 int state) const {
  auto it = incoming.find({dialogue, state});
  if (it == incoming.end()) return {};
  return std::vector<IncomingSource>(it->second.rbegin(), it->second.rend());
}

void DecompileNotes::record_incoming_transition(const std::string& dialogue, int state,
                                                IncomingSource from) {
  incoming[{dialogue, state}].push_back(std::move(from));
}

}  // namespace Dlg
