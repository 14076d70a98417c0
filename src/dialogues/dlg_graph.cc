/*
 * Builds DOT text from dialogues held in memory, and fetches a dialogue by path or resource name.
 * dialogue_graph walks the states once: state nodes go straight to the output, while edges and
 * targets without a drawn state are gathered aside and appended at the end. Names and texts taken
 * from a dialogue pass through dot_text, which decodes them to code points, cuts, escapes and
 * encodes them again as UTF-8. find_dialogue is independent of the drawing and turns failures into
 * messages that name the argument.
 */
#include "dialogues/dlg_graph.h"

#include <map>
#include <set>
#include <utility>

#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/format.h"
#include "resources/load.h"

namespace Dlg {

namespace {

// Both limits count code points before escaping, so a cut never splits a character or an escape.
constexpr size_t state_text_length = 60;
constexpr size_t reply_text_length = 40;

// Code points of `text`: its own when it is valid UTF-8, else its bytes read as
// Windows-1252 (the games' usual code page), where the five unused bytes become '?'.
std::vector<char32_t> code_points(const std::string& text) {
  std::vector<char32_t> out;
  size_t i = 0;
  bool valid = true;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2
                                                       : (c & 0xF8) == 0xF0 ? 3 : -1;
    // The negative case is tested first, since -1 must not enter the index sum. The second test
    // catches a sequence that runs past the end of the text.
    if (extra < 0 || i + extra >= text.size()) {
      valid = false;
      break;
    }
    // The shift leaves just the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
    // three following bytes.
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      unsigned char d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Smallest code point that needs each length; a lower one is an overlong form, such as C0 80
    // for 0.
    static const char32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    if (!valid || cp < smallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      valid = false;
      break;
    }
    out.push_back(cp);
    i += extra + 1;
  }
  // A single bad sequence rejects the whole text, so the points decoded so far are dropped and
  // every byte is read again.
  if (valid) return out;
  static const char32_t cp1252[32] = {
      0x20AC, '?',    0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, '?',    0x017D, '?',    '?',    0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, '?',    0x017E, 0x0178};
  out.clear();
  // Outside 0x80 to 0x9F a Windows-1252 byte equals its code point. Byte 0x93 takes entry 19,
  // 0x201C. The loop variable must be unsigned for the range test and the index to work.
  for (unsigned char c : text) out.push_back(c >= 0x80 && c < 0xA0 ? cp1252[c - 0x80] : c);
  return out;
}

// For example, 0xE9 becomes the bytes C3 A9.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The body of a DOT quoted string for `text`, cut to `limit` characters (with "..." after
// a cut text).  Line ends become DOT line breaks, other control characters blanks.
std::string dot_text(const std::string& text, size_t limit = std::string::npos) {
  // Carriage returns go before the cut, so CR LF counts as one character against the limit.
  std::vector<char32_t> cps;
  for (char32_t cp : code_points(text))
    if (cp != '\r') cps.push_back(cp);
  std::string out;
  size_t n = std::min(limit, cps.size());
  for (size_t i = 0; i < n; ++i) {
    char32_t cp = cps[i];
    if (cp == '\n') out += "\\n";
    else if (cp == '"' || cp == '\\') (out += '\\') += static_cast<char>(cp);
    else if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) out += ' ';
    else append_utf8(out, cp);
  }
  // The dots come on top of the limit: a cut state text is 60 characters plus three.
  if (n < cps.size()) out += "...";
  return out;
}

std::string quoted(const std::string& text) { return "\"" + dot_text(text) + "\""; }

// Nodes and edges both get their ids here, so the two spellings match. `state` may be a number,
// "exit" or a label.
std::string node_id(const std::string& dialogue, const std::string& state) {
  return quoted(dialogue + "." + state);
}

std::string string_text(const StringSource& s, const Tlk::Entries* strings) {
  if (const auto* t = std::get_if<Strings::TlkIndex>(&s)) {
    if (strings && t->number >= 0 && static_cast<size_t>(t->number) < strings->size())
      return (*strings)[static_cast<size_t>(t->number)].text.str();
    return "#" + std::to_string(t->number);
  }
  if (const auto* l = Strings::literal_of(s)) return std::string(l->male_text());
  return "@" + std::to_string(std::get<Strings::TraRef>(s).number);
}

std::string journal_mark(JournalKind kind) {
  switch (kind) {
    case JournalKind::journal_solved: return "[journal: solved]";
    case JournalKind::journal_unsolved: return "[journal: unsolved]";
    default: return "[journal]";
  }
}

// The result is already escaped, so the caller puts bare quotes round it; quoted() would escape it
// twice. Marks are added after the cut and are never shortened.
std::string edge_label(const Transition& t, const Tlk::Entries* strings) {
  std::string label = t.reply ? dot_text(string_text(*t.reply, strings), reply_text_length) : "";
  auto mark = [&](const std::string& m) { label += (label.empty() ? "" : " ") + m; };
  if (t.trigger) mark("[trigger]");
  if (t.action) mark("[action]");
  if (t.journal) mark(journal_mark(t.journal->kind));
  return label;
}

}  // namespace

std::string dialogue_graph(const std::vector<Dialogue>& dialogues, const Tlk::Entries* strings) {
  // Filled before any drawing, because a transition may lead to a dialogue that comes later in the
  // list.
  std::map<std::string, size_t> drawn;  // name -> number of states
  for (const Dialogue& d : dialogues) drawn.emplace(d.name, d.states.size());

  std::string out = "digraph " + quoted(dialogues.size() == 1 ? dialogues[0].name : "dialogues") +
                    " {\n";
  // Held back so that the node statements precede the edges that use them.
  std::string edges;
  std::set<std::pair<std::string, int>> elsewhere;  // targets that are no drawn state
  for (const Dialogue& d : dialogues) {
    bool exits = false;
    for (size_t n = 0; n < d.states.size(); ++n) {
      const DialogueState& s = d.states[n];
      std::string id = node_id(d.name, std::to_string(n));
      out += "  " + id + " [label=\"" + std::to_string(n) + ": " +
             dot_text(string_text(s.say, strings), state_text_length) +
             (s.trigger.empty() ? "\", shape=box];\n" : "\\n[trigger]\", shape=box, style=bold];\n");
      for (const Transition& t : s.transitions) {
        std::string to;
        if (const auto* target = std::get_if<ToState>(&t.target)) {
          to = node_id(target->dialogue, std::to_string(target->state));
          auto it = drawn.find(target->dialogue);
          // A state number equal to the count is already outside: with 10 states, 9 is drawn and
          // 10 gets a dashed node. The set keeps one entry however many edges lead there.
          if (it == drawn.end() || target->state < 0 ||
              static_cast<size_t>(target->state) >= it->second)
            elsewhere.emplace(target->dialogue, target->state);
        } else if (std::holds_alternative<Exit>(t.target)) {
          to = node_id(d.name, "exit");
          exits = true;
        } else {  // symbolic targets exist only while D text is compiled
          // The const reference keeps the temporary pair alive while its two names are used.
          const auto& [dialogue, label] = std::holds_alternative<ToLabel>(t.target)
              ? std::pair(std::get<ToLabel>(t.target).dialogue, std::get<ToLabel>(t.target).label)
              : std::pair(std::get<CopyTrans>(t.target).dialogue, std::get<CopyTrans>(t.target).label);
          to = node_id(dialogue, label);
        }
        edges += "  " + id + " -> " + to + " [label=\"" + edge_label(t, strings) + "\"];\n";
      }
    }
    if (exits)
      out += "  " + node_id(d.name, "exit") + " [label=" + quoted(d.name + " exit") +
             ", shape=ellipse];\n";
  }
  for (const auto& [name, state] : elsewhere)
    out += "  " + node_id(name, std::to_string(state)) + " [label=" +
           quoted(name + "." + std::to_string(state)) + ", shape=box, style=dashed];\n";
  return out + edges + "}\n";
}

Dialogue find_dialogue(Load::Game* game, const std::string& argument) {
  std::string bytes, name;
  try {
    if (Util::file_exists(argument) && !Util::path_is_directory(argument)) {
      bytes = Util::read_whole_file(argument);
      name = Util::split_extension(Util::base_name(argument)).first;
    } else {
      auto [base, ext] = Util::split_extension(argument);
      // Another extension is taken as part of the resource name, so the whole argument is
      // restored.
      if (Util::upper(ext) != "DLG") base = argument;
      // Thrown inside the try, so this reason ends up in the "not found" message below.
      if (!game)
        throw Util::Failure("no such file, and no game (CHITIN.KEY) to look the dialogue up in");
      bytes = Load::load_resource_quietly(*game, true, base, "DLG").bytes;
      name = Util::base_name(base);
    }
  } catch (...) {
    throw Util::Failure(Util::format("[%s] not found: %s", argument.c_str(),
                                     Util::reason_current().c_str()));
  }
  // Parsing has its own try so that damage is not reported as a missing dialogue.
  try {
    return load_dialogue_strictly(name, bytes);
  } catch (...) {
    throw Util::Failure(Util::format("[%s] is a damaged DLG file: %s", argument.c_str(),
                                     Util::reason_current().c_str()));
  }
}

}  // namespace Dlg
