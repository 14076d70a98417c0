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
#include "resources/ids.h"
#include "strings/strings.h"
#include "support/ids_tables.h"
#include "support/printed.h"

namespace BafTest {

using IdsTables::action_ids;
using IdsTables::object_ids;
using IdsTables::trigger_ids;

// The game of the test that is running, which the helpers below compile against, and what
// they resolve game texts against: the test's game and strings unless the test clears it.
inline Load::Game* g_test_game = nullptr;
inline const Strings::Resolver* g_resolving = nullptr;

// Holds the game of one test and its strings, which texts are resolved against.
class Game {
 public:
  explicit Game(bool has_subrace = false) {
    owned_.game_dir = has_subrace ? "baf-test-game-subrace" : "baf-test-game";
    owned_.dialog_path = "dialog.tlk";
    owned_.has_subrace = has_subrace;
    game_ = &owned_;
    g_test_game = game_;
    g_resolving = &resolving_;
    strings_.next_number = 100;
    for (const auto& t : IdsTables::tables) add_ids(t[0], t[1]);
  }
  ~Game() {
    g_test_game = nullptr;
    g_resolving = nullptr;
  }
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  Load::Game& game() { return *game_; }
  Strings::RunStrings& strings() { return strings_; }
  const Strings::Resolver& resolving() const { return resolving_; }

  // Replaces (or adds) IDS file `name` with `text` (header line first).
  void add_ids(const std::string& name, const std::string& text) {
    Ids::Variant v = Ids::variant_for(name, game_->has_subrace);
    Bcs::store_ids_text(*game_, name, text, v);
  }

 private:
  // The strings of the test while the game lives, resolved against it.
  Strings::RunStrings strings_;
  Load::Game owned_;
  Load::Game* game_;
  const Strings::Resolver resolving_{owned_, strings_};
};

// What `f` printed on the console, read from a reporter of its own.
template <typename F>
std::string console_of(F&& f) {
  TestSupport::Printed printed;
  f();
  return printed.console();
}

inline Bcs::Script compile_script(const std::string& text) {
  return Util::parse_text_with<Bcs::Script>(
      "test.baf", text, "parsing .baf files",
      [](Util::LexBuffer& lb) { return Bafparser::baf_parse_script(lb, g_test_game, g_resolving); });
}
inline std::vector<Bcs::Trigger> compile_triggers(const std::string& text) {
  return Util::parse_text_with<std::vector<Bcs::Trigger>>(
      "test.baf", text, "parsing .baf files",
      [](Util::LexBuffer& lb) { return Bafparser::baf_parse_triggers(lb, g_test_game, g_resolving); });
}
inline std::vector<Bcs::Action> compile_actions(const std::string& text) {
  return Util::parse_text_with<std::vector<Bcs::Action>>(
      "test.baf", text, "parsing .baf files",
      [](Util::LexBuffer& lb) { return Bafparser::baf_parse_actions(lb, g_test_game, g_resolving); });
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
  TestSupport::Printed messages;
  bool failed = false;
  try {
    compile_actions(text);
  } catch (const std::exception&) {
    failed = true;
  }
  std::string out = messages.take();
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
