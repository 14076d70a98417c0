// The BAF grammar: a whole script, a bare trigger list or a bare action list, compiled
// against the loaded game as the grammar reduces (see baf_compiler.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "foundation/parse.h"
#include "scripts/bcs.h"
#include "strings/strings.h"

namespace Load {
struct Game;
}

namespace Bafparser {

// One written argument, before it is matched against a parameter.
struct Symbol {
  std::string name;
};
struct Number {
  int32_t n = 0;
};
struct Text {
  std::string s;
};
struct SpecifierNumber {
  int32_t n = 0;
};
struct SpecifierName {
  std::string name;
};
using SpecifierItem = std::variant<SpecifierNumber, SpecifierName>;
struct Specifiers {
  std::vector<SpecifierItem> items;
};
// Names joined by "|": the bitwise OR of their values.
struct NameUnion {
  std::vector<std::string> names;
};
// A word applied to one argument: A(B(C)).  Nested calls are kept flat so that no
// operation on them recurses: `names` runs from the innermost word outward (A(B(C)) has
// names B, A) and `inner` is the innermost argument, which is never itself a call.
struct Call;
using BafArg = std::variant<Symbol, Number, Text, Specifiers, Call, NameUnion>;
struct Call {
  std::vector<std::string> names;
  std::shared_ptr<const BafArg> inner;
};

// `name(inner)`; a call as `inner` is merged into the result.
Call make_call(std::string name, BafArg inner);

// How a text is read: well-formed text directly, the rest through the grammar (which
// says what it says about it); or all of it through the grammar, which the direct reader
// is compared against.
enum class Reading { Direct, GrammarOnly };

// The three entries, compiling against `game` (a text that names a trigger or action
// without a game fails with "no game loaded").  Game texts (~text~, @N) become string
// numbers of `resolving`; without one such a text ends the parse.  Failures of lexing,
// syntax and compilation end the parse, reported where `lb` stands.
Bcs::Script baf_parse_script(Util::LexBuffer& lb, const Load::Game* game,
                             const Strings::Resolver* resolving,
                             Reading reading = Reading::Direct);
// A whole script, each block handed to `each_block` as soon as it is compiled (and then
// dropped), so that a script never needs to be held whole.
void baf_compile_blocks(Util::LexBuffer& lb, const Load::Game* game,
                        const Strings::Resolver* resolving,
                        const std::function<void(const Bcs::ConditionResponse&)>& each_block,
                        Reading reading = Reading::Direct);
std::vector<Bcs::Trigger> baf_parse_triggers(Util::LexBuffer& lb, const Load::Game* game,
                                             const Strings::Resolver* resolving,
                                             Reading reading = Reading::Direct);
std::vector<Bcs::Action> baf_parse_actions(Util::LexBuffer& lb, const Load::Game* game,
                                           const Strings::Resolver* resolving,
                                           Reading reading = Reading::Direct);

}  // namespace Bafparser
