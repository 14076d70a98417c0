/*
 * Cuts BAF source into tokens, one per call of next_token. Each call drops separators, then
 * chooses by the first character: punctuation, quoted text, an @ reference, a number or a word;
 * words are sorted afterwards into keywords and plain symbols. The buffer carries the state
 * between calls: its position moves past the token, its lexeme bounds are set to cover it, and
 * take or take_multiline accounts for the lines. A character that fits no case ends in a thrown
 * failure.
 */
#include "scripts/baflexer.h"

#include <cstring>
#include <string_view>

namespace Baflexer {

namespace {

// Plain ASCII ranges, so the locale plays no part and bytes above 0x7F are neither digits nor
// letters.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_symbol_char(char c) {
  return is_letter(c) || is_digit(c) || c == '_' || c == '#' || c == '-';
}

// Marks text[start, lb.pos) as the current lexeme and accounts for it on one line.
void take(Util::LexBuffer& lb, size_t start) {
  // The position must already stand past the token, since it becomes the end of the lexeme.
  lb.lexeme_start = start;
  lb.lexeme_end = lb.pos;
  Util::note_token(lb);
}

// The same for a lexeme that may contain line feeds.
void take_multiline(Util::LexBuffer& lb, size_t start) {
  lb.lexeme_start = start;
  lb.lexeme_end = lb.pos;
  Util::note_multiline_token(lb);
}

Tok keyword_or_symbol(std::string_view w) {
  // The length picks the one keyword that could match, so a word costs at most one comparison.
  // Case counts: "If" is a Symbol.
  switch (w.size()) {
    case 2:
      if (w == "IF") return Tok::If;
      break;
    case 3:
      if (w == "END") return Tok::End;
      break;
    case 4:
      if (w == "THEN") return Tok::Then;
      break;
    case 6:
      if (w == "ANYONE") return Tok::Anyone;
      break;
    case 8:
      if (w == "RESPONSE") return Tok::Response;
      break;
    case 14:
      if (w == "ActionOverride") return Tok::ActionOverride;
      break;
  }
  return Tok::Symbol;
}

}  // namespace

Token next_token(Util::LexBuffer& lb) {
  const std::string& t = lb.text;
  for (;;) {
    if (lb.pos >= t.size()) {
      // The position stays put, so a further call returns Eof again.
      lb.lexeme_start = lb.lexeme_end = lb.pos;
      return Token{Tok::Eof, 0, {}};
    }
    if (Util::skip_separator(lb)) continue;
    size_t start = lb.pos;
    char c = t[start];
    switch (c) {
      case '(':
      case ')':
      case '[':
      case ']':
      case '.':
      case ',':
      case '!':
      case '#':
      case '|': {
        ++lb.pos;
        take(lb, start);
        Tok k = c == '(' ? Tok::LParen
              : c == ')' ? Tok::RParen
              : c == '[' ? Tok::LBracket
              : c == ']' ? Tok::RBracket
              : c == '.' ? Tok::Period
              : c == ',' ? Tok::Comma
              : c == '!' ? Tok::Not
              : c == '#' ? Tok::Hash
                         : Tok::Pipe;
        return Token{k, 0, {}};
      }
      case '"':
      case '~': {
        // The text runs to the next delimiter of the same kind, with no escapes, so a tilde string
        // may hold double quotes and line feeds.
        const void* close = std::memchr(t.data() + start + 1, c, t.size() - start - 1);
        if (!close) break;  // an unclosed quote starts no token
        lb.pos = static_cast<const char*>(close) - t.data() + 1;
        take_multiline(lb, start);
        // The 2 takes off both delimiters: for "ab" at index 0 the position is now 4, which gives
        // substr(1, 2).
        return Token{c == '"' ? Tok::String : Tok::TildeString, 0,
                     t.substr(start + 1, lb.pos - start - 2)};
      }
      case '@': {
        const bool negative = start + 1 < t.size() && t[start + 1] == '-';
        // Index of the first digit: 2 past the start in @-5, 1 past it in @5. Without a digit
        // there, @ starts no token and control reaches the throw.
        const size_t digits = start + (negative ? 2 : 1);
        if (digits < t.size() && is_digit(t[digits])) {
          lb.pos = digits;
          uint32_t n = Util::read_digits(lb, 10);
          if (negative) n = 0u - n;
          take(lb, start);
          return Token{Tok::TransRef, static_cast<int32_t>(n), {}};
        }
        break;
      }
      default:
        break;
    }
    // A minus counts only when a digit follows it at once.
    if (is_digit(c) || (c == '-' && start + 1 < t.size() && is_digit(t[start + 1]))) {
      bool negative = c == '-';
      if (negative) ++lb.pos;
      uint32_t n;
      if (t[lb.pos] == '0' && lb.pos + 2 < t.size() && t[lb.pos + 1] == 'x' &&
          is_digit(t[lb.pos + 2])) {
        lb.pos += 2;
        n = Util::read_digits(lb, 16);
      } else {
        n = Util::read_digits(lb, 10);
      }
      // Negating unsigned wraps without overflow: -5 becomes 4294967291, which the cast turns back
      // into -5.
      if (negative) n = 0u - n;
      take(lb, start);
      return Token{Tok::Integer, static_cast<int32_t>(n), {}};
    }
    if (is_letter(c)) {
      ++lb.pos;
      while (lb.pos < t.size() && is_symbol_char(t[lb.pos])) ++lb.pos;
      // The whole run is taken before keywords are looked for, so IFX and END-1 are each one
      // Symbol.
      take(lb, start);
      std::string_view w = std::string_view(t).substr(start, lb.pos - start);
      Tok k = keyword_or_symbol(w);
      return Token{k, 0, k == Tok::Symbol ? std::string(w) : std::string()};
    }
    // Nothing matches here.
    lb.lexeme_start = lb.lexeme_end = start;
    throw Util::Failure("lexing: empty token");
  }
}

const char* token_name(Tok kind) {
  switch (kind) {
    case Tok::Eof: return "EOF";
    case Tok::LParen: return "LPAREN";
    case Tok::RParen: return "RPAREN";
    case Tok::LBracket: return "LBRACKET";
    case Tok::RBracket: return "RBRACKET";
    case Tok::Period: return "PERIOD";
    case Tok::Comma: return "COMMA";
    case Tok::Not: return "NOT";
    case Tok::Hash: return "HASH";
    case Tok::Pipe: return "PIPE";
    case Tok::Integer: return "INTEGER";
    case Tok::String: return "STRING";
    case Tok::TildeString: return "TILDE_STRING";
    case Tok::TransRef: return "TRANS_REF";
    case Tok::Symbol: return "SYMBOL";
    case Tok::If: return "IF";
    case Tok::Then: return "THEN";
    case Tok::End: return "END";
    case Tok::Response: return "RESPONSE";
    case Tok::Anyone: return "ANYONE";
    case Tok::ActionOverride: return "ACTIONOVERRIDE";
  }
  // Reached only by a value outside the enumeration.
  return "?";
}

}  // namespace Baflexer
