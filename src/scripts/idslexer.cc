/*
 * Turns IDS text into tokens, one for each call, with a scanner shared by two lexical variants
 * that differ in which characters may continue a name. A call loops over comments and blanks until
 * it can return a token or report an error. Each piece is first made the current lexeme and then
 * noted for the parse position, so take must come before the note calls that follow it.
 */
#include "scripts/idslexer.h"


namespace Idslexer {

namespace {

bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(unsigned char c) {
  return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
// The argument must already have passed is_hex_digit. Lower case is tested first, since 'a' and
// above also lie above 'A'.
int hex_value(unsigned char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a') return c - 'a' + 10;
  return c - 'A' + 10;
}

// A space may continue a name, so names of several words stay in one token; the scanner cuts off
// trailing spaces.
bool name_char(unsigned char c) {
  return is_letter(c) || is_digit(c) || c == '_' || c == ' ' || c == '!' || c == '#' ||
         c == '\'' || c == '-' || c == '.' || c == '/';
}

// Makes text[start, end) the current lexeme and moves past it.
void take(Util::LexBuffer& lb, size_t start, size_t end) {
  lb.lexeme_start = start;
  lb.lexeme_end = end;
  lb.pos = end;
}

// Skips a nested block comment starting at lb.pos ("/*" seen).
void skip_block_comment(Util::LexBuffer& lb) {
  const std::string& t = lb.text;
  size_t start = lb.pos;
  size_t i = start + 2;
  int depth = 1;
  while (depth > 0) {
    if (i >= t.size()) {
      // The rest of the text is taken and noted before the error is raised. The loop counts on
      // lexer_error not returning, since t[i] lies past the end here.
      take(lb, start, t.size());
      Util::note_multiline_token(lb);
      Util::lexer_error("unterminated comment");
    }
    if (t[i] == '/' && i + 1 < t.size() && t[i + 1] == '*') {
      ++depth;
      i += 2;
    } else if (t[i] == '*' && i + 1 < t.size() && t[i + 1] == '/') {
      --depth;
      i += 2;
    } else {
      ++i;
    }
  }
  take(lb, start, i);
  Util::note_multiline_token(lb);
}

}  // namespace

Token next_token_with(Util::LexBuffer& lb, NameCharTest is_name_char) {
  const std::string& t = lb.text;
  for (;;) {
    size_t start = lb.pos;
    if (start >= t.size()) {
      take(lb, start, start);
      return Token{Tok::Eof, 0, {}};
    }
    unsigned char c = t[start];
    unsigned char next = start + 1 < t.size() ? t[start + 1] : 0;
    if (c == '/' && next == '*') {
      skip_block_comment(lb);
      continue;
    }
    if (c == '/' && next == '/') {
      // The newline itself is left in the text, so that the branch below counts the line.
      size_t end = t.find('\n', start);
      take(lb, start, end == std::string::npos ? t.size() : end);
      Util::note_token(lb);
      continue;
    }
    if (c == ' ' || c == '\r' || c == '\f') {
      size_t end = start;
      while (end < t.size() && (t[end] == ' ' || t[end] == '\r' || t[end] == '\f')) ++end;
      take(lb, start, end);
      Util::note_token(lb);
      continue;
    }
    // Tabs are taken one at a time and noted by a call of their own, apart from the run of blanks
    // above.
    if (c == '\t') {
      take(lb, start, start + 1);
      Util::note_tab();
      continue;
    }
    if (c == '\n') {
      take(lb, start, start + 1);
      Util::note_newline();
      continue;
    }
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
      take(lb, start, start + 1);
      Util::note_token(lb);
      return Token{punct, 0, {}};
    }
    // At least one hex digit must follow "0x". Otherwise "0xz" is read as the number 0 and then
    // the name "xz". Only a small x is accepted.
    if (c == '0' && next == 'x' && start + 2 < t.size() &&
        is_hex_digit(static_cast<unsigned char>(t[start + 2]))) {
      uint32_t v = 0;
      size_t end = start + 2;
      while (end < t.size() && is_hex_digit(static_cast<unsigned char>(t[end]))) {
        // Wraps modulo 2^32, so 0xFFFFFFFF comes out as -1 after the cast.
        v = v * 16 + hex_value(static_cast<unsigned char>(t[end]));
        ++end;
      }
      take(lb, start, end);
      Util::note_token(lb);
      return Token{Tok::Integer, static_cast<int32_t>(v), {}};
    }
    if (is_digit(c) || (c == '-' && is_digit(next))) {
      bool negative = c == '-';
      size_t end = negative ? start + 1 : start;
      uint32_t v = 0;
      while (end < t.size() && is_digit(static_cast<unsigned char>(t[end]))) {
        v = v * 10 + (t[end] - '0');
        ++end;
      }
      // Negating while unsigned lets -2147483648 through without signed overflow.
      if (negative) v = 0u - v;
      take(lb, start, end);
      Util::note_token(lb);
      return Token{Tok::Integer, static_cast<int32_t>(v), {}};
    }
    if (is_letter(c) || c == '_') {
      size_t end = start + 1;
      while (end < t.size() && is_name_char(static_cast<unsigned char>(t[end]))) ++end;
      take(lb, start, end);
      Util::note_token(lb);
      // Trailing spaces stay in the lexeme, so the position moves past them, but are left out of
      // the token: "AB  (" gives the name "AB".
      size_t stop = end;
      while (stop > start && t[stop - 1] == ' ') --stop;
      return Token{Tok::String, 0, t.substr(start, stop - start)};
    }
    // The character is taken and noted first, so that the position covers it when the error is
    // raised.
    take(lb, start, start + 1);
    Util::note_token(lb);
    Util::lexer_error("invalid character [" + std::string(1, static_cast<char>(c)) + "]");
  }
}

Token next_token(Util::LexBuffer& lexer) { return next_token_with(lexer, name_char); }

}  // namespace Idslexer
