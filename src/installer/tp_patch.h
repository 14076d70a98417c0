// TP2 patches on a file's bytes in memory, and the expressions they use.
//
// Expressions are 32-bit signed integers, wrapping on overflow; atoms are texts read as
// integers after %VARIABLE% substitution.  Every offset is checked: a patch that would
// read, write, insert or delete outside the contents fails and changes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/tp2_model.h"

namespace Load {
struct Game;
}

namespace Var {
struct Variables;
}

namespace Tp {

// A text as a 32-bit integer (decimal with an optional '-', or 0x/0o/0b, '_' between
// digits); values from 2^31 to 2^32-1 stand for the negative number with the same bits.
std::optional<int32_t> int32_of_text(std::string_view text);

// The value of an expression, its atoms after substituting `variables`.  An atom that is no
// integer, even after substitution, fails.
int32_t eval_expr(const Var::Variables& variables, const Tp2Expr& e);

// Runs the READ_BYTE, READ_SHORT and READ_LONG patches of `patches`, in order, against
// the unchanged contents, setting their variables in `variables`.
void read_pass(Var::Variables& variables, std::string_view contents,
               const std::vector<Tp2Patch>& patches);

// Applies one patch (READ_* do nothing here: they ran in the read pass), its texts and
// expressions after substituting `variables`.  SAY and REPLACE resolve their texts against
// `game` (new texts are queued in `strings` for the string table).
std::string apply_patch(Load::Game& game, Strings::RunStrings& strings,
                        const Var::Variables& variables, std::string contents,
                        const Tp2Patch& patch);

// Applies every patch of the list in order, each to the result of the one before.
std::string apply_patches(Load::Game& game, Strings::RunStrings& strings,
                          const Var::Variables& variables, std::string contents,
                          const std::vector<Tp2Patch>& patches);

// The body of a compiled script file's text: what lies between its first line and its
// last "SC" line.  Fails ("not a BCS script") when the text has no such marks.
std::string bcs_body(const std::string& text);

}  // namespace Tp
