// The BAF parser and compiler on arbitrary text, against a small game held in memory.
// The first byte chooses the entry (script, trigger list, action list) and the kind of game
// (with or without SUBRACE.IDS).  Whatever compiles must print as BAF and compile back to
// the same script.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_game.h"
#include "foundation/failure.h"
#include "foundation/parse.h"
#include "resources/load.h"
#include "scripts/bafparser.h"
#include "scripts/bcs.h"
#include "resources/ids.h"
#include "strings/strings.h"
#include "support/ids_tables.h"

namespace {

using IdsTables::tables;

const char* game_dir(bool has_subrace) {
  return has_subrace ? "baf-fuzz-game-subrace" : "baf-fuzz-game";
}

bool setup() {
  FuzzGame::silence();
  return true;
}

// The game of one run, with or without SUBRACE.IDS; each kind parses its tables once.
Load::Game& fresh_game(bool has_subrace) {
  Load::Game g;
  g.game_dir = game_dir(has_subrace);
  g.dialog_path = "dialog.tlk";
  g.has_subrace = has_subrace;
  static std::optional<Load::Game> held[2];
  FuzzGame::take_ids_tables(held[has_subrace], g);
  if (g.ids_tables.empty())
    for (const auto& t : tables)
      Bcs::store_ids_text(g, t[0], t[1], Ids::variant_for(t[0], has_subrace));
  return held[has_subrace].emplace(std::move(g));
}

template <typename T>
bool compile(const Strings::Resolver& resolving, const std::string& text, T& out) {
  Load::Game* g = &resolving.game;  // also the game its texts become strings of
  const Strings::Resolver* r = &resolving;
  try {
    if constexpr (std::is_same_v<T, Bcs::Script>)
      out = Util::parse_text_with<T>("fuzz.baf", text, "parsing .baf files",
                                     [g, r](Util::LexBuffer& lb) {
                                       return Bafparser::baf_parse_script(lb, g, r);
                                     });
    else if constexpr (std::is_same_v<T, std::vector<Bcs::Trigger>>)
      out = Util::parse_text_with<T>(
          "fuzz.baf", text, "parsing .baf files",
          [g, r](Util::LexBuffer& lb) { return Bafparser::baf_parse_triggers(lb, g, r); });
    else
      out = Util::parse_text_with<T>(
          "fuzz.baf", text, "parsing .baf files",
          [g, r](Util::LexBuffer& lb) { return Bafparser::baf_parse_actions(lb, g, r); });
    return true;
  } catch (const Util::Error&) {
    return false;
  }
}

template <typename T, typename Item>
void check(const Strings::Resolver& resolving, const std::string& text) {
  Load::Game& game = resolving.game;
  T first;
  if (!compile(resolving, text, first)) return;
  std::string printed;
  try {
    Bcs::ScriptOutput out(printed);
    Bcs::print_baf(game, out, Item{first}, false);
  } catch (const Util::Error&) {
    return;  // some signatures cannot be printed (a Point in a trigger)
  }
  T again;
  if (!compile(resolving, printed, again) || !(again == first)) std::abort();
  std::string bcs;
  if constexpr (std::is_same_v<T, Bcs::Script>) {
    Bcs::ScriptOutput out(bcs);
    Bcs::print_bcs(game, out, first);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = setup();
  if (!ready || size == 0) return 0;
  int entry = data[0] % 3;
  Load::Game& game = fresh_game((data[0] / 3) % 2 == 1);
  Strings::RunStrings strings;  // the input's own
  strings.next_number = 0;
  Strings::add_translations(strings, {{1, Strings::local_string("one")},
                                      {2, Strings::tra_ref(1)},
                                      {3, Strings::tlk_index(7)}});
  const Strings::Resolver resolving{game, strings};
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (entry == 0) check<Bcs::Script, Bcs::WholeScript>(resolving, text);
  else if (entry == 1) check<std::vector<Bcs::Trigger>, Bcs::TriggerList>(resolving, text);
  else check<std::vector<Bcs::Action>, Bcs::ActionList>(resolving, text);
  return 0;
}
