// A small game held in memory for BAF tests: hand-made IDS tables, an empty string
// table, and the game texts resolvable against it.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/parse.h"
#include "resources/load.h"
#include "scripts/bafparser.h"
#include "scripts/bcs.h"
#include "scripts/ids.h"
#include "strings/strings.h"

namespace BafTest {

inline const char* const trigger_ids =
    "TRIGGER\n"
    "0x4017 See(O:Object*)\n"
    "0x400A True()\n"
    "0x400F Global(S:Name*,S:Area*,I:Value*)\n"
    "0x4089 OR(I:OrCount*)\n"
    "0x4063 Class(O:Object*,I:Class*Class)\n"
    "0x0020 HitBy(O:Object*,I:Style*DMGTYPE)\n"
    "0x4040 Dead(S:Name*)\n"
    "0x4052 NumTimesTalkedTo(I:Num*)\n"
    "0x4041 Near(O:Object*,O:Other*)\n"
    "0x4042 Chance(I:Percent*)\n"
    "0x40E3 NearLocation(O:Object*,I:PointX*,I:PointY*,I:Range*)\n"
    "0x40E4 FourInts(I:A*,I:B*,I:C*,I:D*)\n"
    "0x40E5 AtPoint(P:Where*)\n";

inline const char* const action_ids =
    "ACTION\n"
    "0 NoAction()\n"
    "30 SetGlobal(S:Name*,S:Area*,I:Value*)\n"
    "3 Attack(O:Target*)\n"
    "7 CreateCreature(S:NewObject*,P:Location*,I:Face*)\n"
    "41 DisplayString(O:Object*,I:StrRef*)\n"
    "99 Swap(O:First*,O:Second*)\n"
    "98 Perform(A:What*)\n"
    "97 Wait(I:Seconds*)\n"
    "96 Shout(I:Id*SHOUTIDS)\n"
    "95 Walk(P:Where*)\n"
    "94 Crowd(O:A*,O:B*,O:C*,I:W*,I:X*,I:Y*,I:Z*,P:P*,P:Q*,S:S*,S:T*,S:U*)\n";

inline const char* const object_ids =
    "OBJECT\n"
    "1 Myself\n"
    "2 LastAttackerOf\n"
    "3 LastTalkedToBy\n"
    "17 NearestEnemyOf\n"
    "18 Player1\n";

// The game of the test that is running, which the helpers below compile against.
inline Load::Game* g_test_game = nullptr;

// Holds the game of one test; the strings subsystem resolves texts against it.
class Game {
 public:
  explicit Game(bool has_subrace = false) {
    owned_.game_dir = has_subrace ? "baf-test-game-subrace" : "baf-test-game";
    owned_.dialog_path = "dialog.tlk";
    owned_.has_subrace = has_subrace;
    game_ = &owned_;
    g_test_game = game_;
    Strings::reset_strings_state();
    Strings::set_next_string_number(100);
    Strings::set_string_resolution_game(game_);
    add_ids("TRIGGER", trigger_ids);
    add_ids("ACTION", action_ids);
    add_ids("OBJECT", object_ids);
    add_ids("EA", "EA\n255 ENEMY\n2 PC\n");
    add_ids("GENERAL", "GENERAL\n1 HUMANOID\n");
    add_ids("RACE", "RACE\n1 HUMAN\n2 ELF\n");
    add_ids("CLASS", "CLASS\n1 MAGE\n2 FIGHTER\n");
    add_ids("Class", "CLASS\n1 MAGE\n2 FIGHTER\n");
    add_ids("SPECIFIC", "SPECIFIC\n1 NORMAL\n");
    add_ids("GENDER", "GENDER\n1 MALE\n2 FEMALE\n");
    add_ids("ALIGN", "ALIGN\n0x11 LAWFUL_GOOD\n");
    add_ids("SUBRACE", "SUBRACE\n1 DROW\n");
    add_ids("ALIGNMNT", "ALIGNMNT\n0x11 LAWFUL_GOOD\n");
    add_ids("DMGTYPE", "DMGTYPE\n16 FIRE\n");
    add_ids("SHOUTIDS", "SHOUTIDS\n1 ALERT\n");
  }
  ~Game() {
    Strings::reset_strings_state();
    Bcs::reset_ids_cache();
    g_test_game = nullptr;
  }
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  Load::Game& game() { return *game_; }

  // Replaces (or adds) IDS file `name` with `text` (header line first).
  void add_ids(const std::string& name, const std::string& text) {
    Ids::Variant v = Ids::variant_for(name, game_->has_subrace);
    Bcs::store_ids_text(game_->game_dir, name, text, v);
  }

 private:
  Load::Game owned_;
  Load::Game* game_;
};

// Console output of `f`, which must not fail.
template <typename F>
std::string console_of(F&& f) {
  testing::internal::CaptureStdout();
  try {
    f();
  } catch (...) {
    testing::internal::GetCapturedStdout();
    throw;
  }
  return testing::internal::GetCapturedStdout();
}

inline Bcs::Script compile_script(const std::string& text) {
  return Util::parse_text_with<Bcs::Script>(
      "test.baf", text, "parsing .baf files",
      [](Util::LexBuffer& lb) { return Bafparser::baf_parse_script(lb, g_test_game); });
}
inline std::vector<Bcs::Trigger> compile_triggers(const std::string& text) {
  return Util::parse_text_with<std::vector<Bcs::Trigger>>(
      "test.baf", text, "parsing .baf files",
      [](Util::LexBuffer& lb) { return Bafparser::baf_parse_triggers(lb, g_test_game); });
}
inline std::vector<Bcs::Action> compile_actions(const std::string& text) {
  return Util::parse_text_with<std::vector<Bcs::Action>>(
      "test.baf", text, "parsing .baf files",
      [](Util::LexBuffer& lb) { return Bafparser::baf_parse_actions(lb, g_test_game); });
}

// The one action of `text`; its console output (messages) goes to `console`.
inline Bcs::Action one_action(const std::string& text, std::string* console = nullptr) {
  std::vector<Bcs::Action> as;
  std::string out = console_of([&] { as = compile_actions(text); });
  if (console) *console = out;
  EXPECT_EQ(as.size(), 1u) << text;
  return as.empty() ? Bcs::Action{} : as[0];
}

inline Bcs::Trigger one_trigger(const std::string& text, std::string* console = nullptr) {
  std::vector<Bcs::Trigger> ts;
  std::string out = console_of([&] { ts = compile_triggers(text); });
  if (console) *console = out;
  EXPECT_EQ(ts.size(), 1u) << text;
  return ts.empty() ? Bcs::Trigger{} : ts[0];
}

// The console output of a compilation of `text` as an action list that must fail.
inline std::string failing_actions(const std::string& text) {
  testing::internal::CaptureStdout();
  bool failed = false;
  try {
    compile_actions(text);
  } catch (const std::exception&) {
    failed = true;
  }
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(failed) << "compiled: " << text;
  return out;
}

inline std::string bcs_of(const Bcs::Script& s, bool has_subrace = false) {
  std::string text;
  Bcs::ScriptOutput out(text);
  Bcs::print_bcs(has_subrace, out, s);
  return text;
}

inline Bcs::ScriptObject object_with_ids(std::vector<int32_t> ids) {
  Bcs::ScriptObject o = Bcs::empty_object();
  for (size_t i = 0; i < ids.size(); ++i) o.identifiers[i] = ids[i];
  return o;
}

}  // namespace BafTest
