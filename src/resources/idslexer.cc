/*
 * Cuts IDS text into tokens, one per call, starting at the buffer's position and skipping
 * separators first. Both public lexers run the same loop and pass in the test for characters that
 * continue a name. The order of the tests matters: punctuation, hexadecimal, decimal, then names,
 * with whatever is left reported as invalid.
 */
#include "resources/idslexer.h"

namespace Idslexer {

namespace {

bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(unsigned char c) {
  return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
// Needs a character that passed is_hex_digit. Lower-case letters have higher codes than upper-case
// ones, so one comparison tells them apart: 'f' gives 15.
int hex_value(unsigned char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a') return c - 'a' + 10;
  return c - 'A' + 10;
}

bool name_char(unsigned char c) {
  return is_letter(c) || is_digit(c) || c == '_' || c == ' ' || c == '!' || c == '#' ||
         c == '\'' || c == '-' || c == '.' || c == '/';
}

// Names of the second variant may also hold parentheses and commas, but no '!'.
bool plain_name_char(unsigned char c) {
  return is_letter(c) || is_digit(c) || c == '_' || c == ' ' || c == '#' || c == '\'' ||
         c == '(' || c == ')' || c == ',' || c == '-' || c == '.' || c == '/';
}

using NameCharTest = bool (*)(unsigned char c);

Token next_token_with(Util::LexBuffer& lb, NameCharTest is_name_char) {
  const std::string& t = lb.text;
  for (;;) {
    size_t start = lb.pos;
    if (start >= t.size()) {
      lb.take(start, start);
      return Token{Tok::Eof, 0, {}};
    }
    if (Util::skip_separator(lb)) continue;
    unsigned char c = t[start];
    unsigned char next = start + 1 < t.size() ? t[start + 1] : 0;
    Tok punct = Tok::Eof;
    switch (c) {
      case '(': punct = Tok::Lparen; break;
      case ')': punct = Tok::Rparen; break;
      case ':': punct = Tok::Colon; break;
      case '*': punct = Tok::Star; break;
      case ',': punct = Tok::Comma; break;
      default: break;
    }
    if (punct != Tok::Eof) {
      Util::take_token(lb, start, start + 1);
      return Token{punct, 0, {}};
    }
    // Must come before the decimal test, which the leading 0 would also satisfy. A "0x" with no
    // hex digit after it falls through to that test.
    if (c == '0' && next == 'x' && start + 2 < t.size() &&
        is_hex_digit(static_cast<unsigned char>(t[start + 2]))) {
      // Unsigned arithmetic wraps, so more than eight digits keep the low 32 bits. 0x1F gives 1 *
      // 16 + 15 = 31, and 0xFFFFFFFF becomes -1 in the token.
      uint32_t v = 0;
      size_t end = start + 2;
      while (end < t.size() && is_hex_digit(static_cast<unsigned char>(t[end]))) {
        v = v * 16 + hex_value(static_cast<unsigned char>(t[end]));
        ++end;
      }
      Util::take_token(lb, start, end);
      return Token{Tok::Integer, static_cast<int32_t>(v), {}};
    }
    if (is_digit(c) || (c == '-' && is_digit(next))) {
      uint32_t v = Util::read_signed_decimal(lb);
      Util::take_token(lb, start, lb.pos);
      return Token{Tok::Integer, static_cast<int32_t>(v), {}};
    }
    if (is_letter(c) || c == '_') {
      size_t end = start + 1;
      while (end < t.size() && is_name_char(static_cast<unsigned char>(t[end]))) ++end;
      Util::take_token(lb, start, end);
      // The token's range still covers the trailing spaces; only its text loses them. With
      // signatures, "Foo  (" gives "Foo" and the next call starts at the parenthesis.
      size_t stop = end;
      while (stop > start && t[stop - 1] == ' ') --stop;
      return Token{Tok::String, 0, t.substr(start, stop - start)};
    }
    Util::invalid_character(lb, start);
  }
}

}  // namespace

Token next_token(Util::LexBuffer& lexer) { return next_token_with(lexer, name_char); }
Token next_token_plain_names(Util::LexBuffer& lexer) {
  return next_token_with(lexer, plain_name_char);
}

}  // namespace Idslexer
