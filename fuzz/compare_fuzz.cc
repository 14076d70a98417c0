// The comparison tools on two files of any shape.  The first byte chooses the tool, the
// next two give the length of the first file; the rest is the second.  What they print
// must do what it says: the WRITE_BYTE patches turn the first file into the second, the
// TRA texts of a string-table comparison read back as the new texts, the REPLACE block of
// a dialogue comparison reads as D.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialogues/dlg_to_d.h"
#include "dialogues/dparser.h"
#include "foundation/failure.h"
#include "foundation/parse.h"
#include "fuzz_game.h"
#include "resources/load.h"
#include "resources/tlk.h"
#include "strings/strings.h"
#include "tools/compare.h"

namespace {

// The patches printed by compare_files, applied to `from`.
std::string patched(std::string from, const std::string& patches) {
  size_t at = 0;
  while ((at = patches.find("\tWRITE_BYTE ", at)) != std::string::npos) {
    at += 12;
    char* end = nullptr;
    long offset = std::strtol(patches.c_str() + at, &end, 10);
    long value = std::strtol(end, nullptr, 10);
    if (offset < 0 || static_cast<size_t>(offset) >= from.size()) std::abort();
    from[static_cast<size_t>(offset)] = static_cast<char>(value);
  }
  return from;
}

void files(const std::string& dir, const std::string& a, const std::string& b) {
  FuzzGame::put(dir + "/a", a);
  FuzzGame::put(dir + "/b", b);
  Util::TextOutput out;
  Compare::compare_files(dir + "/a", dir + "/b", out);
  if (a.size() == b.size() && patched(a, out.text) != b) std::abort();
}

void tlks(const std::string& a, const std::string& b) {
  Tlk::Entries from, to;
  try {
    from = Tlk::load_tlk("a.tlk", a);
    to = Tlk::load_tlk("b.tlk", b);
  } catch (const Util::Error&) {
    return;
  }
  Util::TextOutput out;
  Compare::compare_tlk_entries("a.tlk", from, "b.tlk", to, std::nullopt, std::nullopt, out);
  size_t tra = out.text.find("\n// TRA File\n");
  if (tra == std::string::npos) std::abort();
  std::vector<Strings::TranslationPair> pairs;
  try {
    pairs = Util::parse_text_with<std::vector<Strings::TranslationPair>>(
        "b.tra", out.text.substr(tra), "parsing .TRA files",
        [](Util::LexBuffer& lb) { return Dparser::parse_tra(lb, nullptr); });
  } catch (const Util::Error&) {
    FuzzGame::broken(out.text, [&] {  // the tool's own TRA text must read back
      Util::parse_text_with<std::vector<Strings::TranslationPair>>(
          "b.tra", out.text.substr(tra), "parsing .TRA files",
        [](Util::LexBuffer& lb) { return Dparser::parse_tra(lb, nullptr); });
    });
  }
  for (const auto& [n, source] : pairs) {
    size_t i = static_cast<size_t>(n - 1000000);
    const auto* l = Strings::literal_of(source);
    if (n < 1000000 || i >= to.size() || !l || l->male_text() != to[i].text ||
        l->male_sound() != to[i].sound_name)
      std::abort();
  }
}

void dialogues(const std::string& dir, const std::string& a, const std::string& b) {
  FuzzGame::put(dir + "/override/A.DLG", a);
  FuzzGame::put(dir + "/override/B.DLG", b);
  Load::Game& game = FuzzGame::small_game(dir);
  Dlg::ActionPrinter printer = [](const std::string& text, const Dlg::StrrefCallback&) {
    return text;
  };
  Util::TextOutput out;
  Dlg::EmitSettings settings;
  Dlg::DecompileNotes notes;
  try {
    Compare::compare_dialogues(game, {settings, notes}, "A.DLG", "B.DLG", printer, out);
  } catch (const Util::Error&) {
    return;
  }
  try {
    Util::parse_text_with<std::vector<Dc::DAction>>(
        "replace.d", out.text, "parsing .D files",
        [&game](Util::LexBuffer& lb) {
          Dc::ChainLabels labels;
          return Dparser::parse_d(lb, {&game, labels});
        });
  } catch (const Util::Error&) {
    FuzzGame::broken(out.text, [&] {  // the REPLACE block must read as D
      Util::parse_text_with<std::vector<Dc::DAction>>(
          "replace.d", out.text, "parsing .D files",
          [&game](Util::LexBuffer& lb) {
          Dc::ChainLabels labels;
          return Dparser::parse_d(lb, {&game, labels});
        });
    });
  }
}

void translations(const std::string& dir, const std::string& a, const std::string& b) {
  FuzzGame::put(dir + "/a.tra", a);
  FuzzGame::put(dir + "/b.tra", b);
  Util::TextOutput out;
  Compare::compare_translation_files(dir + "/a.tra", dir + "/b.tra", out);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzGame::silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static const std::string dir = FuzzGame::scratch() + "/compare";
  size_t first = std::min<size_t>(data[1] | (data[2] << 8), size - 3);
  std::string a(reinterpret_cast<const char*>(data) + 3, first);
  std::string b(reinterpret_cast<const char*>(data) + 3 + first, size - 3 - first);
  switch (data[0] % 4) {
    case 0: files(dir, a, b); break;
    case 1: tlks(a, b); break;
    case 2: dialogues(dir, a, b); break;
    default: translations(dir, a, b); break;
  }
  return 0;
}
