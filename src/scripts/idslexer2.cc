/*
 * Runs the shared IDS scanner with another set of name characters: parentheses and commas continue
 * a name, so A(B,C) comes back as one String token.
 */
#include "scripts/idslexer2.h"

namespace Idslexer2 {

namespace {
// Unlike in the first variant, '!' ends a name here.
bool name_char(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '_' || c == ' ' || c == '#' || c == '\'' || c == '(' || c == ')' || c == ',' ||
         c == '-' || c == '.' || c == '/';
}
}  // namespace

Idslexer::Token next_token(Util::LexBuffer& lexer) {
  return Idslexer::next_token_with(lexer, name_char);
}

}  // namespace Idslexer2
