// The lexer of BCS text: two-letter keywords, numbers, strings, and the punctuation of
// the rectangle form.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/parse.h"

namespace Bcslexer {

enum class Tok {
  SC, CR, CO, TR, RS, RE, AC, OB,
  Lparen, Rparen, Lbracket, Rbracket, Period, Not,
  Integer, String, Eof
};

struct Token {
  Tok kind = Tok::Eof;
  int32_t number = 0;  // Integer, accumulated modulo 2^32
  std::string_view text;  // String, without its delimiters: a view into the lexer's text
};

// The next token, keeping the current parse context's position up to date.  Lexical
// errors are reported through the parse context and raise the parse failure.
Token next_token(Util::LexBuffer& lexer);

}  // namespace Bcslexer
