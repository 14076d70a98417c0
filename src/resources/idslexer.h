// The lexers of IDS files.  Both variants share the token set and differ only in which
// characters may follow the first character of a name: the first variant (signatures)
// separates at parentheses and commas and allows '!', the second (plain names) lets
// names hold parentheses and commas and has no '!'.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/parse.h"

namespace Idslexer {

enum class Tok { Lparen, Rparen, Colon, Star, Comma, Integer, String, Eof };

struct Token {
  Tok kind = Tok::Eof;
  int32_t number = 0;  // Integer
  std::string text;    // String: the name without its trailing spaces
};

// The next token of `lexer`, keeping the current parse context's position up to date.
// Lexical errors are reported through the parse context and raise the parse failure.
// The first variant (signatures).
Token next_token(Util::LexBuffer& lexer);
// The second variant (plain names).
Token next_token_plain_names(Util::LexBuffer& lexer);

}  // namespace Idslexer
