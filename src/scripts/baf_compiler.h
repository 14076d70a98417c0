// The meaning of BAF syntax: trigger and action names looked up in the game's IDS tables,
// written arguments matched against their signatures, objects assembled from identifiers
// and specifiers, and game texts turned into string numbers.  The grammar calls these as
// it reduces, against the game the parse was given.
//
// Mismatches that can be mended are reported in the parse-error format, where the lexer
// `lb` stands, and compilation goes on; the others are reported and end it (the parse
// failure), and a few end it with a plain failure for the caller to report.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "scripts/bafparser.h"
#include "scripts/bcs.h"
#include "resources/ids.h"

namespace Load {
struct Game;
}

namespace Bafparser {

// The values matching produced, in order; fields are filled kind by kind from the front.
using ArgPool = std::vector<std::pair<Ids::ArgKind, Bcs::ArgValue>>;

// The game names are looked up in; without one, compiling fails ("no game loaded").
const Load::Game& game_to_compile_against(Util::LexBuffer& lb, const Load::Game* game);

Bcs::Trigger compile_trigger(Util::LexBuffer& lb, const Load::Game& game, bool negated,
                             const std::string& name, const std::vector<BafArg>& args);
Bcs::Action compile_action(Util::LexBuffer& lb, const Load::Game& game, const std::string& name,
                           const std::vector<BafArg>& args);
// `action` performed by the object written as `actor_arg`.
Bcs::Action apply_action_override(Util::LexBuffer& lb, const Load::Game& game,
                                  const BafArg& actor_arg, Bcs::Action action);

// Matches written arguments against parameters pairwise from the left; `name` is the
// trigger or action as written, for messages.
ArgPool match_args(Util::LexBuffer& lb, const Load::Game& game, const std::string& name,
                   const std::vector<BafArg>& args, const std::vector<Ids::IdsParam>& params);
Bcs::ScriptObject build_object(Util::LexBuffer& lb, const Load::Game& game, const BafArg& arg);

// ~text~ [SOUND] (with an optional female text) and @N, as string numbers of `resolving`.
int32_t resolve_game_text(Util::LexBuffer& lb, const Strings::Resolver* resolving,
                          const std::string& male_text, const std::string& male_sound,
                          const std::string& female_text, const std::string& female_sound);
int32_t resolve_translation_ref(Util::LexBuffer& lb, const Strings::Resolver* resolving,
                                int32_t n);

}  // namespace Bafparser
