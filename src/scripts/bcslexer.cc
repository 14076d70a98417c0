/*
 * Turns BCS text into tokens, one for each call. A call starts at the buffer's position, skips
 * separators, then tries punctuation, numbers, delimited strings and keywords in that order. The
 * buffer carries the position from one call to the next, so a caller passes the same one until an
 * Eof token comes back.
 */
#include "scripts/bcslexer.h"

#include <string>
#include <string_view>

namespace Bcslexer {

namespace {

bool is_letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_word_char(unsigned char c) {
  return is_letter(c) || is_digit(c) || c == '_' || c == '#' || c == '.' || c == '-';
}

// The token of a two-letter keyword; false when `w` is none.
bool keyword(std::string_view w, Tok& tok) {
  if (w.size() != 2) return false;
  // Packs both characters into one integer for the switch. The match is exact, so "sc" is no
  // keyword.
  switch (w[0] << 8 | w[1]) {
    case 'S' << 8 | 'C': tok = Tok::SC; return true;
    case 'C' << 8 | 'R': tok = Tok::CR; return true;
    case 'C' << 8 | 'O': tok = Tok::CO; return true;
    case 'T' << 8 | 'R': tok = Tok::TR; return true;
    case 'R' << 8 | 'S': tok = Tok::RS; return true;
    case 'R' << 8 | 'E': tok = Tok::RE; return true;
    case 'A' << 8 | 'C': tok = Tok::AC; return true;
    case 'O' << 8 | 'B': tok = Tok::OB; return true;
    default: return false;
  }
}

}  // namespace

Token next_token(Util::LexBuffer& lb) {
  const std::string& t = lb.text;
  for (;;) {
    size_t start = lb.pos;
    if (start >= t.size()) {
      lb.take(start, start);
      return Token{};
    }
    if (Util::skip_separator(lb)) continue;
    unsigned char c = t[start];
    unsigned char next = start + 1 < t.size() ? t[start + 1] : 0;
    // Eof stands for "no punctuation found" here and is not returned from this switch.
    Tok punct = Tok::Eof;
    switch (c) {
      case '(': punct = Tok::Lparen; break;
      case ')': punct = Tok::Rparen; break;
      case '[': punct = Tok::Lbracket; break;
      case ']': punct = Tok::Rbracket; break;
      case '.': punct = Tok::Period; break;
      case '!': punct = Tok::Not; break;
      default: break;
    }
    if (punct != Tok::Eof) {
      Util::take_token(lb, start, start + 1);
      return Token{punct, 0, {}};
    }
    // A minus starts a number only when a digit follows, so a lone '-' ends up at
    // invalid_character below.
    if (is_digit(c) || (c == '-' && is_digit(next))) {
      uint32_t v = Util::read_signed_decimal(lb);
      Util::take_token(lb, start, lb.pos);
      return Token{Tok::Integer, static_cast<int32_t>(v), {}};
    }
    if (c == '"' || c == '~') {
      // The string ends at the next character equal to its opener, with no escapes: ~a"b~ holds
      // a"b. Without a closer, control falls through to invalid_character.
      size_t close = t.find(static_cast<char>(c), start + 1);
      if (close != std::string::npos) {
        Util::take_multiline_token(lb, start, close + 1);
        return Token{Tok::String, 0,
                     std::string_view(t).substr(start + 1, close - start - 1)};
      }
    } else if (is_letter(c)) {
      // The whole word is taken before the keyword test, so "SCX" is one invalid keyword and not
      // SC followed by X.
      size_t end = start + 1;
      while (end < t.size() && is_word_char(static_cast<unsigned char>(t[end]))) ++end;
      Util::take_token(lb, start, end);
      Tok k = Tok::Eof;
      if (!keyword(lb.lexeme(), k))
        Util::lexer_error(lb, "invalid keyword [" + std::string(lb.lexeme()) + "]");
      return Token{k, 0, {}};
    }
    Util::invalid_character(lb, start);
  }
}

}  // namespace Bcslexer
