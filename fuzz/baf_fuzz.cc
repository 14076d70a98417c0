// The BAF parser and compiler on arbitrary text, against a small game held in memory.
// The first byte chooses the entry (script, trigger list, action list), the kind of game
// (with or without SUBRACE.IDS), and whether there is a game and a resolver at all.
// Reading directly and reading with the grammar alone must agree on everything: the
// result or the failure, the messages, and the strings queued.  Whatever compiles must
// print as BAF and compile back to the same script.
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
#include "support/printed.h"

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

// The strings of one reading: fresh, with translations to resolve @N against.
struct FreshStrings {
  Strings::RunStrings strings;
  FreshStrings() {
    strings.next_number = 0;
    Strings::add_translations(strings, {{1, Strings::local_string("one")},
                                        {2, Strings::tra_ref(1)},
                                        {3, Strings::tlk_index(7)}});
  }
};

using Bafparser::Reading;

template <typename T>
T parse(const std::string& text, Load::Game* g, const Strings::Resolver* r, Reading reading) {
  return Util::parse_text_with<T>("fuzz.baf", text, "parsing .baf files", [&](Util::LexBuffer& lb) {
    if constexpr (std::is_same_v<T, Bcs::Script>)
      return Bafparser::baf_parse_script(lb, g, r, reading);
    else if constexpr (std::is_same_v<T, std::vector<Bcs::Trigger>>)
      return Bafparser::baf_parse_triggers(lb, g, r, reading);
    else
      return Bafparser::baf_parse_actions(lb, g, r, reading);
  });
}

// The blocks the block-by-block entry hands out, each with how much had been printed then.
struct Blocks {
  Bcs::Script script;
  std::vector<size_t> printed_before;
  bool operator==(const Blocks&) const = default;
};

Blocks parse_blocks(const std::string& text, Load::Game* g, const Strings::Resolver* r,
                    Reading reading, const TestSupport::Printed& printed) {
  Blocks out;
  Util::parse_text_with<bool>("fuzz.baf", text, "parsing .baf files", [&](Util::LexBuffer& lb) {
    Bafparser::baf_compile_blocks(
        lb, g, r,
        [&](const Bcs::ConditionResponse& cr) {
          out.script.blocks.push_back(cr);
          out.printed_before.push_back(printed.console().size());
        },
        reading);
    return true;
  });
  return out;
}

// What one reading of a text left behind.
template <typename T>
struct Outcome {
  bool failed = false;
  T result{};
  std::string messages;
  std::vector<std::string> queued;
  bool operator==(const Outcome&) const = default;
};

// Which of the game and the resolver a reading is given.
struct Given {
  bool game = true, resolver = true;
};

// Reads `text` with `reading` against `game` and fresh strings, as far as `given`.
template <typename T>
Outcome<T> read(const std::string& text, Load::Game& game, Given given, Reading reading) {
  FreshStrings fresh;
  const Strings::Resolver resolving{game, fresh.strings};
  Load::Game* g = given.game ? &game : nullptr;
  const Strings::Resolver* r = given.resolver ? &resolving : nullptr;
  Outcome<T> o;
  TestSupport::Printed printed;
  try {
    if constexpr (std::is_same_v<T, Blocks>)
      o.result = parse_blocks(text, g, r, reading, printed);
    else
      o.result = parse<T>(text, g, r, reading);
  } catch (const Util::Error&) {
    o.failed = true;
  }
  o.messages = printed.console();
  for (const Strings::NewString& s : fresh.strings.queue) {
    const Strings::LocalString& t = *s.text;
    o.queued.push_back(std::to_string(s.number) + "~" + t.male_text + "~[" + t.male_sound() +
                       "]~" + t.female_text() + "~[" + t.female_sound() + "]");
  }
  return o;
}

template <typename T>
void show(const char* name, const Outcome<T>& o) {
  std::fprintf(stderr, "== %s: %s, %zu strings queued\n", name, o.failed ? "failed" : "read",
               o.queued.size());
  std::fwrite(o.messages.data(), 1, o.messages.size(), stderr);
}

// Both readings of `text`, which must agree.
template <typename T>
void same_readings(const std::string& text, Load::Game& game, Given given) {
  const Outcome<T> direct = read<T>(text, game, given, Reading::Direct);
  const Outcome<T> grammar = read<T>(text, game, given, Reading::GrammarOnly);
  if (direct == grammar) return;
  FuzzGame::broken(text, [&] {
    std::fprintf(stderr, "the direct reading differs from the grammar's (%s game, %s resolver)\n",
                 given.game ? "a" : "no", given.resolver ? "a" : "no");
    show("direct", direct);
    show("grammar", grammar);
  });
}

template <typename T>
bool compile(Load::Game& game, const std::string& text, T& out) {
  FreshStrings fresh;
  const Strings::Resolver resolving{game, fresh.strings};
  try {
    out = parse<T>(text, &game, &resolving, Reading::Direct);
    return true;
  } catch (const Util::Error&) {
    return false;
  }
}

template <typename T, typename Item>
void check(Load::Game& game, Given given, const std::string& text) {
  same_readings<T>(text, game, given);
  if constexpr (std::is_same_v<T, Bcs::Script>) same_readings<Blocks>(text, game, given);
  T first;
  if (!compile(game, text, first)) return;
  std::string printed;
  try {
    Bcs::ScriptOutput out(printed);
    Bcs::print_baf(game, out, Item{first}, false);
  } catch (const Util::Error&) {
    return;  // some signatures cannot be printed (a Point in a trigger)
  }
  T again;
  if (!compile(game, printed, again) || !(again == first)) std::abort();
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
  // 0: a game and a resolver; 1: no resolver; 2: no game; 3: neither.
  const int present = (data[0] / 6) % 4;
  const Given given{present < 2, present % 2 == 0};
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (entry == 0) check<Bcs::Script, Bcs::WholeScript>(game, given, text);
  else if (entry == 1) check<std::vector<Bcs::Trigger>, Bcs::TriggerList>(game, given, text);
  else check<std::vector<Bcs::Action>, Bcs::ActionList>(game, given, text);
  return 0;
}
