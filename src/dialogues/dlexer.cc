/*
 * Turns the text of a LexBuffer into tokens, and writes strings in the form the lexer reads back.
 * next_token_view does the reading: it skips separators, picks the kind of token from its first
 * byte, and leaves delimited texts and numbers to helpers that move the buffer past what they
 * took. Bare words are looked up in a keyword table built on first use, and a word not found there
 * becomes a STRING. next_token runs the same routine and copies the text, so its result does not
 * depend on the buffer.
 */
#include "dialogues/dlexer.h"

#include <array>
#include <cstring>

namespace Dlexer {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_word_char(char c) {
  return is_letter(c) || is_digit(c) || c == '_' || c == '#' || c == '.' || c == '-';
}

// The keyword spellings in an open-addressing table: a word is looked up at every bare
// word of the input, so the lookup is one short hash of its length and its ends, and
// mostly one comparison.
struct KeywordTable {
  struct Slot {
    std::string_view word;  // empty: free
    Tok kind = Tok::END_OF_INPUT;
  };
  static constexpr size_t slot_count = 1024;  // a power of two, well above the spellings
  std::array<Slot, slot_count> slots{};
  size_t count = 0;

  // The word must not be empty, since its first and last bytes are read. "IF" gives 2*131 + 73*31
  // + 70*7 + 70 = 3085, and the mask makes slot 3085 & 1023 = 13 the first one tried.
  static size_t hash(std::string_view w) {
    const size_t n = w.size();
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(w[i]); };
    return n * 131u + byte(0) * 31u + byte(n - 1) * 7u + byte(n / 2);
  }
  static bool same(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  // Linear probing: a taken slot sends the word on to the next, wrapping from 1023 to 0. A
  // spelling added twice keeps its first token and is counted once. Slots hold views, so the words
  // must outlive the table, as string literals do.
  void add(std::string_view w, Tok kind) {
    size_t i = hash(w) & (slot_count - 1);
    while (!slots[i].word.empty()) {
      if (same(slots[i].word, w)) return;
      i = (i + 1) & (slot_count - 1);
    }
    slots[i] = Slot{w, kind};
    ++count;
  }
  // `w` is not empty.
  std::optional<Tok> find(std::string_view w) const {
    // The search for an unknown word ends at a free slot, so the table must never be full.
    for (size_t i = hash(w) & (slot_count - 1);; i = (i + 1) & (slot_count - 1)) {
      const Slot& s = slots[i];
      if (s.word.empty()) return std::nullopt;
      if (same(s.word, w)) return s.kind;
    }
  }
};

const KeywordTable& keyword_table() {
  static const KeywordTable table = [] {
    KeywordTable t;
#define DLEXER_KEYWORD_ENTRY(name) t.add(#name, Tok::name);
    DLEXER_KEYWORDS(DLEXER_KEYWORD_ENTRY)
    DLEXER_D_KEYWORDS(DLEXER_KEYWORD_ENTRY)
#undef DLEXER_KEYWORD_ENTRY
    t.add("A_S_T", Tok::ADD_STATE_TRIGGER);
    t.add("A_T_T", Tok::ADD_TRANS_TRIGGER);
    // A further spelling for a token that is already in the table: CHAIN and CHAIN3 read as the
    // same token.
    t.add("CHAIN", Tok::CHAIN3);
    t.add("EXTEND", Tok::EXTEND_BOTTOM);
    t.add("I_C_T", Tok::INTERJECT_COPY_TRANS);
    t.add("I_C_T2", Tok::INTERJECT_COPY_TRANS2);
    t.add("I_S_I", Tok::IF_SIZE_IS);
    t.add("R_A_T", Tok::REPLACE_ACTION_TEXT);
    t.add("R_B_B", Tok::REPLACE_BCS_BLOCK);
    t.add("R_S_T", Tok::REPLACE_STATE_TRIGGER);
    t.add("R_T_T", Tok::REPLACE_TRIGGER_TEXT);
    return t;
  }();
  return table;
}

// A text between `close`-delimiters starting at lb.pos, or nothing when it is never
// closed.
bool delimited(Util::LexBuffer& lb, char close, TokenView& out) {
  const std::string& t = lb.text;
  size_t start = lb.pos;
  // The search starts after the opening delimiter, which may be the same character as the closing
  // one. For ~ab~ at position 0, the closing tilde is at 3, the text is bytes 1 and 2, and the
  // token taken ends at 4.
  const void* end = std::memchr(t.data() + start + 1, close, t.size() - start - 1);
  if (!end) return false;
  size_t stop = static_cast<const char*>(end) - t.data();
  out.text = std::string_view(t.data() + start + 1, stop - start - 1);
  Util::take_multiline_token(lb, start, stop + 1);
  return true;
}

// "#", "!" or "@" then the number at lb.pos + 1, with an optional minus first.  Returns
// false, reading nothing, when no digit follows.
bool reference(Util::LexBuffer& lb, TokenView& out) {
  const std::string& t = lb.text;
  size_t start = lb.pos;
  size_t i = start + 1;
  bool negative = false;
  if (i < t.size() && t[i] == '-') {
    negative = true;
    ++i;
  }
  if (i >= t.size() || !is_digit(t[i])) return false;
  long long value = 0;
  bool too_big = false;
  // A negative number is gathered without its sign and may go one further: @-2147483648 fits,
  // #2147483648 does not.
  const long long limit = negative ? -smallest_translation_number : largest_reference_number;
  for (; i < t.size() && is_digit(t[i]); ++i) {
    value = value * 10 + (t[i] - '0');
    if (value > limit) {
      too_big = true;
      // Holding the value at the limit keeps a long run of digits from overflowing it, while the
      // loop still consumes them all.
      value = limit;
    }
  }
  // Taken before the error is raised, because the message quotes the lexeme.
  Util::take_token(lb, start, i);
  if (too_big) Util::lexer_error(lb, "number too large [" + std::string(lb.lexeme()) + "]");
  out.number = static_cast<int32_t>(negative ? -value : value);
  return true;
}

}  // namespace

std::optional<Tok> keyword(std::string_view word) {
  // Every spelling starts with a capital letter.
  if (word.empty() || word[0] < 'A' || word[0] > 'Z') return std::nullopt;
  // The test above also keeps empty words away from the hash.
  return keyword_table().find(word);
}

size_t keyword_count() { return keyword_table().count; }

std::string owned_text(std::string_view text) {
  std::string s;
  // Reserved before the assignment, which fits in that capacity and leaves the spare byte unused.
  s.reserve(text.size() + 1);
  s.assign(text);
  return s;
}

TokenView next_token_view(Util::LexBuffer& lb) {
  const std::string& t = lb.text;
  TokenView tok;
  // The context stays the same while one token is read.
  const Util::ParseContext& here = lb.context;
  for (;;) {
    if (lb.pos >= t.size()) {
      // The end is an empty lexeme, and tok still has its default kind, END_OF_INPUT. Asking again
      // gives the same answer.
      lb.lexeme_start = lb.lexeme_end = lb.pos;
      return tok;
    }
    if (Util::skip_separator(lb)) continue;
    size_t start = lb.pos;
    char c = t[start];
    // Noted before the token is taken, since taking it moves the context on.
    tok.start_line = here.line;
    tok.start_column = here.column;
    char next = start + 1 < t.size() ? t[start + 1] : '\0';
    auto symbol = [&](Tok kind, size_t width) {
      Util::take_token(lb, start, start + width);
      tok.kind = kind;
    };
    switch (c) {
      case '/': symbol(Tok::DIVIDE, 1); return tok;
      case '(': symbol(Tok::LPAREN, 1); return tok;
      case ')': symbol(Tok::RPAREN, 1); return tok;
      case '+': symbol(Tok::PLUS, 1); return tok;
      // A minus is a token only where a token starts: -5 gives MINUS and then the word 5, but 5-3
      // is a single word.
      case '-': symbol(Tok::MINUS, 1); return tok;
      case '*': symbol(Tok::TIMES, 1); return tok;
      case '=':
        next == '=' ? symbol(Tok::EQUALSEQUALS, 2) : symbol(Tok::EQUALS, 1);
        return tok;
      case '>':
        next == '=' ? symbol(Tok::GTE, 2) : symbol(Tok::GT, 1);
        return tok;
      case '<':
        next == '=' ? symbol(Tok::LTE, 2) : symbol(Tok::LT, 1);
        return tok;
      case '[':
        // An unclosed text is reported at its opening delimiter. The error ends the parse, so the
        // lines after it see a complete token.
        if (!delimited(lb, ']', tok)) Util::invalid_character(lb, start);
        tok.kind = Tok::SOUND;
        return tok;
      case '~':
      case '"':
        if (!delimited(lb, c, tok)) Util::invalid_character(lb, start);
        tok.kind = Tok::STRING;
        // Quoted texts skip the keyword lookup: ~IF~ is a STRING, while a bare IF is a keyword.
        tok.quoted = true;
        return tok;
      case '#':
        if (!reference(lb, tok)) Util::invalid_character(lb, start);
        tok.kind = Tok::STRING_REF;
        return tok;
      case '!':
        if (!reference(lb, tok)) Util::invalid_character(lb, start);
        tok.kind = Tok::FORCED_STRING_REF;
        return tok;
      case '@':
        if (!reference(lb, tok)) Util::invalid_character(lb, start);
        tok.kind = Tok::TRANS_REF;
        return tok;
      default:
        break;
    }
    // Stricter than is_word_char: '_' and '.' may continue a word but not start one.
    if (!is_letter(c) && !is_digit(c)) Util::invalid_character(lb, start);
    size_t i = start + 1;
    while (i < t.size() && is_word_char(t[i])) ++i;
    Util::take_token(lb, start, i);
    std::string_view word(t.data() + start, i - start);
    if (std::optional<Tok> k = keyword(word)) {
      tok.kind = *k;
    } else {
      tok.kind = Tok::STRING;
      tok.text = word;
    }
    return tok;
  }
}

Token next_token(Util::LexBuffer& lb) {
  const TokenView v = next_token_view(lb);
  Token tok;
  tok.kind = v.kind;
  tok.number = v.number;
  // Delimited texts get the spare byte; bare words, and the empty text of other tokens, are copied
  // plainly.
  if (v.quoted || v.kind == Tok::SOUND)
    tok.text = owned_text(v.text);
  else
    tok.text.assign(v.text);
  tok.quoted = v.quoted;
  tok.start_line = v.start_line;
  tok.start_column = v.start_column;
  return tok;
}

// Abbreviations have no name of their own: what was read from A_S_T is named ADD_STATE_TRIGGER.
// "?" answers a value that is no enumerator.
const char* token_name(Tok kind) {
  switch (kind) {
    case Tok::END_OF_INPUT: return "EOF";
    case Tok::STRING: return "STRING";
    case Tok::SOUND: return "SOUND";
    case Tok::STRING_REF: return "STRING_REF";
    case Tok::TRANS_REF: return "TRANS_REF";
    case Tok::FORCED_STRING_REF: return "FORCED_STRING_REF";
#define DLEXER_NAME_CASE(name) \
  case Tok::name:              \
    return #name;
      DLEXER_SYMBOLS(DLEXER_NAME_CASE)
      DLEXER_KEYWORDS(DLEXER_NAME_CASE)
      DLEXER_D_KEYWORDS(DLEXER_NAME_CASE)
#undef DLEXER_NAME_CASE
  }
  return "?";
}

std::optional<std::string> quoted_string(std::string_view text) {
  char delimiter = '~';
  if (text.find('~') != std::string_view::npos) {
    // The choice of delimiter hangs on the tilde alone: a text with just double quotes still goes
    // between tildes.
    if (text.find('"') != std::string_view::npos) return std::nullopt;
    delimiter = '"';
  }
  std::string s;
  s.reserve(text.size() + 2);
  s += delimiter;
  s += text;
  s += delimiter;
  return s;
}

std::optional<std::string> quoted_string(std::string_view text, std::string_view sound) {
  std::optional<std::string> s = quoted_string(text);
  // A text that cannot be quoted gives nothing, with or without a sound. Hi with the sound SND1
  // becomes ~Hi~ [SND1].
  if (!s || sound.empty()) return s;
  if (sound.find(']') != std::string_view::npos) return std::nullopt;
  *s += " [";
  *s += sound;
  *s += ']';
  return s;
}

}  // namespace Dlexer
