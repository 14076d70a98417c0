// The BAF lexer: turns script source into tokens, keeping the current parse context's
// position up to date for error reports.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/parse.h"

namespace Baflexer {

enum class Tok {
  Eof,
  LParen,
  RParen,
  LBracket,
  RBracket,
  Period,
  Comma,
  Not,
  Hash,
  Pipe,         // "|" between the names of an argument
  Integer,      // number
  String,       // text between double quotes
  TildeString,  // text between tildes
  TransRef,     // @N: number (N may be negative)
  Symbol,       // text
  If,
  Then,
  End,
  Response,
  Anyone,
  ActionOverride,
};

struct Token {
  Tok kind = Tok::Eof;
  int32_t number = 0;
  std::string text;
};

// The next token of `lb`.  Blanks and comments are skipped.  An unterminated block comment
// is a lexer error; a character that starts no token fails with "lexing: empty token".
// The current parse context must describe `lb`.
Token next_token(Util::LexBuffer& lb);

// The name of a token kind, for tests and diagnostics.
const char* token_name(Tok kind);

}  // namespace Baflexer
