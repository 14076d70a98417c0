// The second lexical variant of IDS files (names may hold parentheses and commas).
#pragma once

#include "scripts/idslexer.h"

namespace Idslexer2 {

Idslexer::Token next_token(Util::LexBuffer& lexer);

}  // namespace Idslexer2
