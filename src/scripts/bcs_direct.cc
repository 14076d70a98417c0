// A direct reader of well-formed BCS text: one pass over the bytes, no parse context, no
// parser stack.  It takes the same tokens as the BCS lexer and the same sentences as the
// grammar, and gives up (returning nothing) at the first thing the grammar would report,
// warn about or refuse; the grammar then reads the text again and says what it says.
#include <cstring>
#include <iterator>
#include <vector>

#include "scripts/bcs.h"

namespace Bcs {

namespace {

enum class Tok : uint8_t {
  SC, CR, CO, TR, RS, RE, AC, OB,
  Lparen, Rparen, Lbracket, Rbracket, Period, Not,
  Integer, String, Eof, Bad
};

constexpr uint16_t pair(char a, char b) {
  return static_cast<uint16_t>(static_cast<unsigned char>(a) << 8 | static_cast<unsigned char>(b));
}

// Byte classes of the lexer: letters start keywords, word characters continue them.
struct Classes {
  bool letter[256] = {};
  bool word[256] = {};
  constexpr Classes() {
    for (int c = 0; c < 256; ++c) {
      letter[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
      word[c] = letter[c] || (c >= '0' && c <= '9') || c == '_' || c == '#' || c == '.' ||
                c == '-';
    }
  }
};
constexpr Classes classes;

class Reader {
 public:
  explicit Reader(std::string_view text)
      : p_(text.data()), end_(text.data() + text.size()) {
    advance();
  }

  // The whole script; false where the grammar would not read it silently.
  bool script(Script& out) {
    if (tok_ == Tok::Eof) return true;
    if (!take(Tok::SC)) return false;
    while (tok_ == Tok::CR) {
      if (!block(out.blocks.emplace_back())) return false;
    }
    return take(Tok::SC) && tok_ == Tok::Eof;
  }

 private:
  const char* p_;
  const char* end_;
  Tok tok_ = Tok::Eof;
  int32_t number_ = 0;
  std::string_view text_;
  // The triggers of the block and the actions of the response being read, moved into lists
  // of their exact size when complete.
  std::vector<Trigger> triggers_;
  std::vector<Action> actions_;

  template <typename T>
  static void take_all(std::vector<T>& scratch, std::vector<T>& to) {
    to.assign(std::make_move_iterator(scratch.begin()), std::make_move_iterator(scratch.end()));
    scratch.clear();
  }

  bool take(Tok t) {
    if (tok_ != t) return false;
    advance();
    return true;
  }

  bool integer(int32_t& v) {
    if (tok_ != Tok::Integer) return false;
    v = number_;
    advance();
    return true;
  }

  bool string(std::string_view& s) {
    if (tok_ != Tok::String) return false;
    s = text_;
    advance();
    return true;
  }

  // Skips what lies between tokens; false at a comment that is never closed.
  bool skip_separators() {
    for (;;) {
      if (p_ >= end_) return true;
      switch (*p_) {
        case ' ': case '\r': case '\f': case '\t': case '\n':
          ++p_;
          continue;
        case '/':
          if (p_ + 1 >= end_) return true;
          if (p_[1] == '/') {
            const void* nl = std::memchr(p_, '\n', static_cast<size_t>(end_ - p_));
            p_ = nl ? static_cast<const char*>(nl) : end_;
            continue;
          }
          if (p_[1] == '*') {
            const char* i = p_ + 2;
            int depth = 1;
            while (depth > 0) {
              if (i + 1 >= end_) return false;
              if (i[0] == '*' && i[1] == '/') {
                --depth;
                i += 2;
              } else if (i[0] == '/' && i[1] == '*') {
                ++depth;
                i += 2;
              } else {
                ++i;
              }
            }
            p_ = i;
            continue;
          }
          return true;
        default:
          return true;
      }
    }
  }

  // The next token.  Most of a script is numbers between blanks and line feeds: those
  // are read here, the rest by `scan`.
  void advance() {
    const char* p = p_;
    while (p < end_ && (*p == ' ' || *p == '\n')) ++p;
    p_ = p;
    if (p < end_ && static_cast<unsigned char>(*p - '0') < 10) {
      uint32_t v = 0;
      do v = v * 10 + static_cast<uint32_t>(*p++ - '0');
      while (p < end_ && static_cast<unsigned char>(*p - '0') < 10);
      p_ = p;
      number_ = static_cast<int32_t>(v);
      tok_ = Tok::Integer;
      return;
    }
    scan();
  }

  void scan() {
    if (!skip_separators()) {
      tok_ = Tok::Bad;
      return;
    }
    if (p_ >= end_) {
      tok_ = Tok::Eof;
      return;
    }
    const unsigned char c = static_cast<unsigned char>(*p_);
    switch (c) {
      case '(': ++p_; tok_ = Tok::Lparen; return;
      case ')': ++p_; tok_ = Tok::Rparen; return;
      case '[': ++p_; tok_ = Tok::Lbracket; return;
      case ']': ++p_; tok_ = Tok::Rbracket; return;
      case '.': ++p_; tok_ = Tok::Period; return;
      case '!': ++p_; tok_ = Tok::Not; return;
      default: break;
    }
    const bool minus = c == '-' && p_ + 1 < end_ && p_[1] >= '0' && p_[1] <= '9';
    if ((c >= '0' && c <= '9') || minus) {
      if (minus) ++p_;
      uint32_t v = 0;
      while (p_ < end_ && *p_ >= '0' && *p_ <= '9') v = v * 10 + static_cast<uint32_t>(*p_++ - '0');
      number_ = static_cast<int32_t>(minus ? 0u - v : v);
      tok_ = Tok::Integer;
      return;
    }
    if (c == '"' || c == '~') {
      const void* close = std::memchr(p_ + 1, c, static_cast<size_t>(end_ - p_ - 1));
      if (!close) {
        tok_ = Tok::Bad;
        return;
      }
      const char* q = static_cast<const char*>(close);
      text_ = std::string_view(p_ + 1, static_cast<size_t>(q - p_ - 1));
      p_ = q + 1;
      tok_ = Tok::String;
      return;
    }
    tok_ = Tok::Bad;
    if (!classes.letter[c]) return;
    // A keyword is exactly two letters with no word character after them.
    if (end_ - p_ < 2 || !classes.letter[static_cast<unsigned char>(p_[1])] ||
        (end_ - p_ > 2 && classes.word[static_cast<unsigned char>(p_[2])]))
      return;
    switch (pair(p_[0], p_[1])) {
      case pair('S', 'C'): tok_ = Tok::SC; break;
      case pair('C', 'R'): tok_ = Tok::CR; break;
      case pair('C', 'O'): tok_ = Tok::CO; break;
      case pair('T', 'R'): tok_ = Tok::TR; break;
      case pair('R', 'S'): tok_ = Tok::RS; break;
      case pair('R', 'E'): tok_ = Tok::RE; break;
      case pair('A', 'C'): tok_ = Tok::AC; break;
      case pair('O', 'B'): tok_ = Tok::OB; break;
      default: return;
    }
    p_ += 2;
  }

  bool block(ConditionResponse& cr) {
    advance();  // CR
    if (!take(Tok::CO)) return false;
    while (tok_ == Tok::TR) {
      if (!trigger(triggers_.emplace_back())) return false;
    }
    take_all(triggers_, cr.triggers);
    if (!take(Tok::CO) || !take(Tok::RS)) return false;
    while (tok_ == Tok::RE) {
      Response& r = cr.responses.emplace_back();
      advance();  // RE
      if (!integer(r.weight)) return false;
      while (tok_ == Tok::AC) {
        if (!action(actions_.emplace_back())) return false;
      }
      take_all(actions_, r.actions);
      if (!take(Tok::RE)) return false;
    }
    return take(Tok::RS) && take(Tok::CR);
  }

  bool trigger(Trigger& t) {
    advance();  // TR
    if (!integer(t.id) || !integer(t.param1)) return false;
    if (tok_ == Tok::Integer) {
      int32_t flags = 0;
      std::string_view s1, s2;
      if (!integer(flags) || !integer(t.param2) || !integer(t.param3) || !string(s1) ||
          !string(s2))
        return false;
      t.negated = flags == 1;
      t.string1 = s1;
      t.string2 = s2;
    }
    return object(t.object) && take(Tok::TR);
  }

  bool action(Action& a) {
    advance();  // AC
    if (!integer(a.id) || !object(a.actor) || !object(a.object1) || !object(a.object2) ||
        !integer(a.param1) || !integer(a.point.x) || !integer(a.point.y) ||
        !integer(a.param2))
      return false;
    // A missing fifth number is read with a warning: left to the grammar.
    if (!integer(a.param3)) return false;
    std::string_view s1, s2;
    if (string(s1)) {
      a.string1 = s1;
      if (string(s2)) a.string2 = s2;
      else a.string2 = a.object2.name;
    } else {
      a.string1 = a.object1.name;
      a.string2 = a.object2.name;
    }
    return take(Tok::AC);
  }

  // OB, 12 or 13 numbers, an optional rectangle, the name, the trailing numbers (two at
  // least after 13), OB.
  bool object(ScriptObject& o) {
    if (!take(Tok::OB)) return false;
    int32_t n[13];
    int count = 0;
    while (tok_ == Tok::Integer) {
      if (count == 13) return false;
      n[count++] = number_;
      advance();
    }
    if (count != 12 && count != 13) return false;
    if (take(Tok::Lbracket)) {
      if (!integer(o.rect.a) || !take(Tok::Period) || !integer(o.rect.b) ||
          !take(Tok::Period) || !integer(o.rect.c) || !take(Tok::Period) ||
          !integer(o.rect.d) || !take(Tok::Rbracket))
        return false;
    }
    std::string_view name;
    if (!string(name)) return false;
    int trailing = 0;
    int32_t after[2] = {0, 0};
    while (tok_ == Tok::Integer) {
      if (trailing < 2) after[trailing] = number_;
      ++trailing;
      advance();
    }
    if (!take(Tok::OB)) return false;
    if (count == 12) {
      o.ea = n[0]; o.general = n[1]; o.race = n[2]; o.class_id = n[3]; o.specific = n[4];
      o.gender = n[5]; o.alignment = n[6];
      for (int i = 0; i < 5; ++i) o.identifiers[i] = n[7 + i];
    } else {
      if (trailing < 2) return false;
      o.ea = n[0]; o.general = n[1]; o.race = n[2]; o.subrace = n[3]; o.specific = n[4];
      o.gender = n[5]; o.alignment = n[6]; o.class_id = n[7];
      for (int i = 0; i < 5; ++i) o.identifiers[i] = n[8 + i];
      o.extra1 = after[0];
      o.extra2 = after[1];
    }
    o.name = name;
    return true;
  }
};

}  // namespace

std::optional<Script> read_well_formed_bcs(std::string_view text) {
  Script script;
  Reader reader(text);
  if (!reader.script(script)) return std::nullopt;
  return script;
}

}  // namespace Bcs
