// The translation tools on sources of any shape.  The first byte chooses the tool:
// --traify and --forceify of a D or TP2 source, or --traify-tlk of a string table whose
// TRA text then goes through --make-tlk.  What they write must read back: a rewritten
// source parses as its language again, the TRA lines give back the texts they took, and
// the table made from --traify-tlk's lines holds the texts of the one it came from.
#include <cstdint>
#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include "dialogues/dlexer.h"
#include "dialogues/dparser.h"
#include "foundation/failure.h"
#include "foundation/parse.h"
#include "fuzz_game.h"
#include "installer/tp2_model.h"
#include "resources/load.h"
#include "resources/tlk.h"
#include "strings/strings.h"
#include "tools/translate.h"

namespace {

std::vector<Strings::TranslationPair> read_tra(const Strings::Resolver* resolving,
                                               const std::string& text) {
  return Util::parse_text_with<std::vector<Strings::TranslationPair>>(
      "fuzz.tra", text, "parsing .TRA files",
      [resolving](Util::LexBuffer& lb) { return Dparser::parse_tra(lb, resolving); });
}

// The source as the compilers read it, its strings resolved against `resolving`.
void parse_source(const Strings::Resolver* resolving, bool d, const std::string& text) {
  Dc::ChainLabels labels;
  if (d)
    Util::parse_text_with<std::vector<Dc::DAction>>(
        "fuzz.d", text, "parsing .D files", [&](Util::LexBuffer& lb) {
          return Dparser::parse_d(lb, {nullptr, labels, nullptr, nullptr, resolving});
        });
  else
    Util::parse_text_with<Tp::Tp2File>(
        "fuzz.tp2", text, "parsing .TP2 files",
        [resolving](Util::LexBuffer& lb) { return Tp::parse_tp2(lb, resolving); });
}

void sources(Strings::RunStrings& strings, const std::string& dir, bool d, bool force,
             const std::string& text) {
  const std::string path = dir + (d ? "/fuzz.d" : "/fuzz.tp2");
  FuzzGame::put(path, text);
  Load::Game& game = FuzzGame::small_game(dir);
  const Strings::Resolver resolving{game, strings};
  // A forced string number sets that entry of the table as the source is read, the first
  // time as the second.
  Translate::SourceLiterals source;
  try {
    source = Translate::read_source_literals(&game, force ? "forceify" : "traify", path);
    // Collecting literals reads forced numbers without setting them: the source itself
    // must also read as the compilers read it.
    parse_source(&resolving, d, text);
  } catch (const Util::Error&) {
    return;
  }
  std::string rewritten;
  if (force) {
    rewritten = Translate::forceify_text(game, source.text, source.literals, source.places);
  } else {
    long long counter = 0;
    std::string tra;
    rewritten = Translate::traify_text(source.text, source.literals, source.places, counter, tra);
    std::vector<Strings::TranslationPair> pairs;
    try {
      pairs = read_tra(&resolving, tra);
    } catch (const Util::Error&) {
      FuzzGame::broken(tra, [&] { read_tra(&resolving, tra); });  // the TRA lines written must read back
    }
    Strings::add_translations(strings, pairs);  // so that the @N of the source can be read
    for (const auto& [n, s] : pairs) {
      const auto* l = Strings::literal_of(s);
      if (!l || n < 0 || static_cast<size_t>(n) >= source.literals.size() ||
          l->male_text() != source.literals[n].male_text)
        std::abort();
    }
  }
  try {
    parse_source(&resolving, d, rewritten);
  } catch (const Util::Error&) {
    FuzzGame::broken(rewritten, [&] { parse_source(&resolving, d, rewritten); });  // it parsed before
  }
}

void table(const std::string& dir, const std::string& bytes) {
  Tlk::Entries entries;
  try {
    entries = Tlk::load_tlk("fuzz.tlk", bytes);
  } catch (const Util::Error&) {
    return;
  }
  Load::Game& game = FuzzGame::small_game(dir);
  game.dialog = entries;
  Tlk::rebuild_text_index(game);
  Util::TextOutput out;
  std::list<std::string> patterns;
  Translate::traify_tlk(game, out, patterns, std::nullopt, std::nullopt);
  FuzzGame::put(dir + "/fuzz.tra", out.text);
  Tlk::Entries made;
  try {
    made = Translate::make_tlk_entries({dir + "/fuzz.tra"});
  } catch (const Util::Error&) {
    // An entry no TRA text can hold (both delimiters, or a ']' in its sound) is written by
    // its number, which no new table can take a text from; every other table must be made.
    for (const Tlk::TlkEntry& e : entries)
      if (!Dlexer::quoted_string(e.text, e.sound_name)) return;
    FuzzGame::broken(out.text, [&] { Translate::make_tlk_entries({dir + "/fuzz.tra"}); });
  }
  for (size_t i = 0; i < entries.size() && i < made.size(); ++i)
    if (made[i].text != entries[i].text && !entries[i].text.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzGame::silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const std::string dir = FuzzGame::scratch() + "/translate";
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  Strings::RunStrings strings;  // the input's own
  switch (data[0] % 5) {
    case 0: sources(strings, dir, true, false, text); break;
    case 1: sources(strings, dir, false, false, text); break;
    case 2: sources(strings, dir, true, true, text); break;
    case 3: sources(strings, dir, false, true, text); break;
    default: table(dir, text); break;
  }
  return 0;
}
