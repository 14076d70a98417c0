// The D and TRA grammars on arbitrary text.  The first byte chooses the entry (D file or
// TRA file) and whether a game is loaded (so that trigger and action texts are read as
// scripts, @N is resolved at once and !N may change the string table).  Whatever parses
// must leave no parse context behind and store dialogue names in upper case.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_game.h"
#include "dialogues/d_actions.h"
#include "dialogues/dparser.h"
#include "foundation/failure.h"
#include "foundation/parse.h"
#include "resources/load.h"
#include "resources/tlk.h"
#include "scripts/bcs.h"
#include "resources/ids.h"
#include "strings/strings.h"

namespace {

// Feeds one text to Dparser as TRA or D and takes a Util::Error as an ordinary rejection, while a
// lower-case dialogue name in parsed D aborts the run. When a game is wanted, fresh_game replaces
// the previous one, so changes to the string table do not reach the next input. The IDS tables are
// what passes from game to game, parsed from the texts here when there are none to take over.
const char* const tables[][2] = {
    {"TRIGGER", "TRIGGER\n0x4017 See(O:Object*)\n0x400A True()\n"
                "0x400F Global(S:Name*,S:Area*,I:Value*)\n0x4089 OR(I:OrCount*)\n"},
    {"ACTION", "ACTION\n0 NoAction()\n30 SetGlobal(S:Name*,S:Area*,I:Value*)\n"
               "3 Attack(O:Target*)\n41 DisplayString(O:Object*,I:StrRef*)\n"},
    {"OBJECT", "OBJECT\n1 Myself\n17 NearestEnemyOf\n18 Player1\n"},
    {"EA", "EA\n255 ENEMY\n2 PC\n"},
    {"GENERAL", "GENERAL\n1 HUMANOID\n"},
    {"RACE", "RACE\n1 HUMAN\n"},
    {"CLASS", "CLASS\n1 MAGE\n"},
    {"SPECIFIC", "SPECIFIC\n1 NORMAL\n"},
    {"GENDER", "GENDER\n1 MALE\n"},
    {"ALIGN", "ALIGN\n0x11 LAWFUL_GOOD\n"},
};

const char* const game_dir = "d-fuzz-game";

// Returns a value only so that a function-local static can run it once, before the first input is
// handled.
bool setup() {
  FuzzGame::silence();
  return true;
}

Load::Game& fresh_game() {
  Load::Game g;
  g.game_dir = game_dir;
  g.dialog_path = "dialog.tlk";
  for (const char* text : {"zero", "one", "two", "three"})
    g.dialog.push_back(Tlk::TlkEntry{0, "", 0, 0, text});
  // Static, so the returned reference stays valid until the next call, which destroys this game
  // and puts another in its place.
  static std::optional<Load::Game> held;
  // Must come before the emplace below, which destroys the old game and its tables with it. On the
  // first call there is no old game, so the tables are parsed from text.
  FuzzGame::take_ids_tables(held, g);
  if (g.ids_tables.empty())
    for (const auto& t : tables)
      Bcs::store_ids_text(g, t[0], t[1], Ids::variant_for(t[0], false));
  Load::Game& game = held.emplace(std::move(g));
  Tlk::rebuild_text_index(game);
  return game;
}

// Only the letters a to z fail. Digits, punctuation, bytes above 127 and an empty name all pass.
bool upper_case(const std::string& name) {
  for (char c : name)
    if (c >= 'a' && c <= 'z') return false;
  return true;
}

void check_names(const std::vector<Dc::DAction>& actions) {
  for (const Dc::DAction& a : actions) {
    std::visit(
        [](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, Dc::BeginDialogue>) {
            if (!upper_case(x.dialogue.name)) std::abort();
          } else if constexpr (std::is_same_v<T, Dc::Chain>) {
            for (const Dc::ChainLine& l : x.chain.lines)
              if (!upper_case(l.speaker)) std::abort();
          } else if constexpr (std::is_same_v<T, Dc::Chain2>) {
            if (!upper_case(x.chain.dialogue) || !upper_case(x.chain.exit_dialogue)) std::abort();
          } else {
            // Every action kind without a branch above must have a string member called dialogue.
            // A new kind that lacks one stops the build here until it gets its own branch.
            if (!upper_case(x.dialogue)) std::abort();
          }
        },
        a);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = setup();
  if (!ready || size == 0) return 0;
  // Bits 0 and 1 are independent: 0 is D without a game, 1 is TRA without, 2 is D with a game and
  // 3 is TRA with one. Higher bits are ignored.
  bool tra = data[0] & 1;
  bool with_game = data[0] & 2;
  Strings::RunStrings strings;  // the input's own
  Load::Game* parse_game = nullptr;
  std::optional<Strings::Resolver> resolver;  // the game and strings texts resolve against
  if (with_game) {
    Load::Game& game = fresh_game();
    parse_game = &game;
    resolver.emplace(Strings::Resolver{game, strings});
    // Equals the number of texts fresh_game loads, which take the numbers 0 to 3. Change the two
    // together.
    strings.next_number = 4;
    Strings::add_translations(strings,
                              {{1, Strings::local_string("one")}, {2, Strings::tra_ref(1)}});
  }
  // Null without a game, and the parsers then get neither a game nor translations.
  const Strings::Resolver* resolving = resolver ? &*resolver : nullptr;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    if (tra) {
      Util::parse_text_with<std::vector<Strings::TranslationPair>>(
          "fuzz.tra", text, "parsing .tra files",
          [&](Util::LexBuffer& lb) { return Dparser::parse_tra(lb, resolving); });
    } else {
      Dc::ChainLabels labels;
      Dparser::NormalForms forms;
      check_names(Util::parse_text_with<std::vector<Dc::DAction>>(
          "fuzz.d", text, "parsing .d files", [&](Util::LexBuffer& lb) {
            return Dparser::parse_d(lb, {parse_game, labels, &forms, nullptr, resolving});
          }));
    }
  } catch (const Util::Error&) {
  }
  return 0;
}
