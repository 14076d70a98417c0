// zorvu-graph's reading and drawing on arbitrary bytes.  The strict reader either fails
// with a Failure or reads what the lenient reader reads; the graph of what it read is UTF-8
// with one edge line per transition, whatever bytes the texts hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialogues/dlg.h"
#include "dialogues/dlg_graph.h"
#include "foundation/failure.h"
#include "resources/tlk.h"

namespace {

bool valid_utf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// The end of the DOT quoted string that starts at s[i], or npos when there is none there.
size_t quoted_end(const std::string& s, size_t i) {
  if (i >= s.size() || s[i] != '"') return std::string::npos;
  for (++i; i < s.size(); ++i) {
    if (s[i] == '\\') ++i;
    else if (s[i] == '"') return i + 1;
  }
  return std::string::npos;
}

// Checks that every line of the graph is a node or an edge and counts the edges.
size_t edges_of(const std::string& g) {
  std::vector<std::string> lines;
  for (size_t at = 0, nl; (nl = g.find('\n', at)) != std::string::npos; at = nl + 1)
    lines.push_back(g.substr(at, nl - at));
  if (lines.size() < 2 || lines[0].rfind("digraph \"", 0) != 0 || lines.back() != "}" ||
      g.back() != '\n')
    std::abort();
  size_t edges = 0;
  for (size_t k = 1; k + 1 < lines.size(); ++k) {
    const std::string& l = lines[k];
    if (l.rfind("  ", 0) != 0) std::abort();
    size_t e = quoted_end(l, 2);
    if (e == std::string::npos) std::abort();
    if (l.compare(e, 4, " -> ") == 0) {
      e = quoted_end(l, e + 4);
      if (e == std::string::npos) std::abort();
      ++edges;
    }
    if (l.compare(e, 8, " [label=") != 0) std::abort();
    e = quoted_end(l, e + 8);
    if (e == std::string::npos || l.substr(l.size() - 2) != "];") std::abort();
  }
  return edges;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  Dlg::Dialogue d;
  try {
    d = Dlg::load_dialogue_strictly("fuzz", bytes);
  } catch (const Util::Failure&) {
    return 0;
  }
  if (!(Dlg::load_dialogue("fuzz", bytes) == d)) std::abort();

  // Texts made of the input itself, so that labels meet every kind of byte.
  Tlk::Entries strings;
  for (size_t at = 0; at < bytes.size() && strings.size() < 16; at += 37)
    strings.push_back({0, "", 0, 0, bytes.substr(at, 90)});
  size_t transitions = 0;
  for (const auto& s : d.states) transitions += s.transitions.size();
  for (const Tlk::Entries* table : {static_cast<const Tlk::Entries*>(nullptr),
                                    static_cast<const Tlk::Entries*>(&strings)}) {
    std::string g = Dlg::dialogue_graph({d}, table);
    if (!valid_utf8(g)) std::abort();
    if (edges_of(g) != transitions) std::abort();
  }
  return 0;
}
