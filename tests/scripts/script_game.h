// A game for script tests: its IDS tables are parsed from text given in the test and put
// straight into the table cache, so no resource lookup is needed.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "foundation/parse.h"
#include "resources/load.h"
#include "scripts/bcs.h"
#include "resources/ids.h"

namespace ScriptTest {

// A game whose tables are the given IDS bodies (the header line is added).
inline Load::Game make_game(bool has_subrace,
                            const std::map<std::string, std::string>& ids_bodies) {
  Load::Game game;
  game.game_dir = has_subrace ? "test game with subrace" : "test game";
  game.has_subrace = has_subrace;
  for (const auto& [name, body] : ids_bodies)
    Bcs::store_ids_text(game, name, "IDS V1.0\n" + body,
                        Ids::variant_for(name, has_subrace));
  return game;
}

// Parses BCS text with a context of its own, as the parse driver would.
inline Bcs::Script read_bcs(const std::string& text) {
  Util::LexBuffer lexer(text, "test.bcs");
  return Bcs::parse_bcs(lexer);
}

inline std::string bcs_text(bool has_subrace, const Bcs::Script& script) {
  std::string out;
  Bcs::ScriptOutput output(out);
  Bcs::print_bcs(has_subrace, output, script);
  return out;
}

inline std::string baf_text(const Load::Game& game, const Bcs::BafItem& item,
                            bool comments = false,
                            const Bcs::StrrefRenderer& renderer = nullptr) {
  std::string out;
  Bcs::ScriptOutput output(out);
  Bcs::print_baf(game, output, item, comments, renderer);
  return out;
}

}  // namespace ScriptTest
