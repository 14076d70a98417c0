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

void take(Util::LexBuffer& lb, size_t start, size_t end) {
  lb.lexeme_start = start;
  lb.lexeme_end = end;
  lb.pos = end;
}

void skip_block_comment(Util::LexBuffer& lb) {
  const std::string& t = lb.text;
  size_t start = lb.pos;
  size_t i = start + 2;
  int depth = 1;
  while (depth > 0) {
    if (i >= t.size()) {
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

// The token of a two-letter keyword; false when `w` is none.
bool keyword(std::string_view w, Tok& tok) {
  if (w.size() != 2) return false;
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
      take(lb, start, start);
      return Token{};
    }
    unsigned char c = t[start];
    unsigned char next = start + 1 < t.size() ? t[start + 1] : 0;
    if (c == '/' && next == '*') {
      skip_block_comment(lb);
      continue;
    }
    if (c == '/' && next == '/') {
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
      case '[': punct = Tok::Lbracket; break;
      case ']': punct = Tok::Rbracket; break;
      case '.': punct = Tok::Period; break;
      case '!': punct = Tok::Not; break;
      default: break;
    }
    if (punct != Tok::Eof) {
      take(lb, start, start + 1);
      Util::note_token(lb);
      return Token{punct, 0, {}};
    }
    if (is_digit(c) || (c == '-' && is_digit(next))) {
      bool negative = c == '-';
      size_t end = negative ? start + 1 : start;
      uint32_t v = 0;
      while (end < t.size() && is_digit(static_cast<unsigned char>(t[end]))) {
        v = v * 10 + (t[end] - '0');
        ++end;
      }
      if (negative) v = 0u - v;
      take(lb, start, end);
      Util::note_token(lb);
      return Token{Tok::Integer, static_cast<int32_t>(v), {}};
    }
    if (c == '"' || c == '~') {
      size_t close = t.find(static_cast<char>(c), start + 1);
      if (close != std::string::npos) {
        take(lb, start, close + 1);
        Util::note_multiline_token(lb);
        return Token{Tok::String, 0,
                     std::string_view(t).substr(start + 1, close - start - 1)};
      }
    } else if (is_letter(c)) {
      size_t end = start + 1;
      while (end < t.size() && is_word_char(static_cast<unsigned char>(t[end]))) ++end;
      take(lb, start, end);
      Util::note_token(lb);
      Tok k = Tok::Eof;
      if (!keyword(lb.lexeme(), k))
        Util::lexer_error("invalid keyword [" + std::string(lb.lexeme()) + "]");
      return Token{k, 0, {}};
    }
    take(lb, start, start + 1);
    Util::note_token(lb);
    Util::lexer_error("invalid character [" + std::string(1, static_cast<char>(c)) + "]");
  }
}

}  // namespace Bcslexer
