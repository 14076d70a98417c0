// The text a lexer reads with where it stands (its parse context), the lexer hooks that
// keep that place, the one error-report format, and the driver that parses a whole file
// under a timing category.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/failure.h"
#include "foundation/stats.h"

namespace Util {

// Where a lexer stands in the text it reads, as reports show it.
struct ParseContext {
  int line = 1;
  int column = 0;
  int token_width = 0;
  std::string file_name;
  bool is_warning = false;
  int reports = 0;  // messages reported in this context, those the parse went on after too
};

// The text a lexer reads, where its current lexeme stands, and where it stands for
// reports.  Every hand-written lexer keeps its position here so that reports can show the
// lexeme.
struct LexBuffer {
  explicit LexBuffer(std::string text, std::string file_name = std::string())
      : text(std::move(text)) {
    context.file_name = std::move(file_name);
  }
  std::string text;
  size_t pos = 0;          // next byte to read
  size_t lexeme_start = 0; // current lexeme is text[lexeme_start, lexeme_end)
  size_t lexeme_end = 0;
  ParseContext context;
  std::string_view lexeme() const {
    return std::string_view(text).substr(lexeme_start, lexeme_end - lexeme_start);
  }
  bool at_end() const { return pos >= text.size(); }
  // Makes text[start, end) the current lexeme and moves past it.
  void take(size_t start, size_t end) {
    lexeme_start = start;
    lexeme_end = end;
    pos = end;
  }
};

// Lexer hooks on the lexer's context.
inline void note_newline(LexBuffer& lexer) {
  ParseContext& c = lexer.context;
  c.line += 1;
  c.column = 1;
  c.token_width = 0;
}
inline void note_tab(LexBuffer& lexer) {
  ParseContext& c = lexer.context;
  c.column = c.column - (c.column % 8) + 8;
}
inline void note_token(LexBuffer& lexer) {
  ParseContext& c = lexer.context;
  c.token_width = static_cast<int>(lexer.lexeme_end - lexer.lexeme_start);
  c.column += c.token_width;
}
void note_multiline_token(LexBuffer& lexer);
std::string strip_delimiters(std::string_view s);

// Makes text[start, end) the current lexeme, moves past it and notes it as a token on one
// line.
inline void take_token(LexBuffer& lexer, size_t start, size_t end) {
  lexer.take(start, end);
  note_token(lexer);
}

// The same for a lexeme that may hold line feeds.
inline void take_multiline_token(LexBuffer& lexer, size_t start, size_t end) {
  lexer.take(start, end);
  note_multiline_token(lexer);
}

// Skips the nested comment whose "/*" is at lexer.pos; its bytes count as columns so that
// later tokens on its last line are placed right.  A comment never closed is a lexer error
// reported at its "/*", with the rest of that line as the lexeme.
void skip_block_comment(LexBuffer& lexer);
// Where the nested comment whose "/*" is at text[start] ends (just past its "*/"); npos
// when it is never closed.
size_t block_comment_end(std::string_view text, size_t start);

// What the hand-written lexers skip between tokens: a run of spaces, carriage returns and
// form feeds, a tab, a line feed, a "//" comment up to its line feed, or a "/*" comment
// (comments nest).  Skips the one starting at lexer.pos and keeps the lexer's line and
// column; false, reading nothing, when none starts there.
inline bool skip_separator(LexBuffer& lexer) {
  const std::string& t = lexer.text;
  size_t start = lexer.pos;
  if (start >= t.size()) return false;
  switch (t[start]) {
    case ' ':
    case '\r':
    case '\f': {
      size_t end = start + 1;
      while (end < t.size() && (t[end] == ' ' || t[end] == '\r' || t[end] == '\f')) ++end;
      take_token(lexer, start, end);
      return true;
    }
    case '\t':
      lexer.take(start, start + 1);
      note_tab(lexer);
      return true;
    case '\n':
      lexer.take(start, start + 1);
      note_newline(lexer);
      return true;
    case '/':
      if (start + 1 >= t.size()) return false;
      if (t[start + 1] == '*') {
        skip_block_comment(lexer);
        return true;
      }
      if (t[start + 1] == '/') {
        // The line feed is a separator of its own.
        const void* nl = std::memchr(t.data() + start, '\n', t.size() - start);
        take_token(lexer, start, nl ? static_cast<const char*>(nl) - t.data() : t.size());
        return true;
      }
      return false;
    default:
      return false;
  }
}

// The digits 0-9 at lexer.pos read in `base`, modulo 2^32; moves past them.
inline uint32_t read_digits(LexBuffer& lexer, uint32_t base) {
  const std::string& t = lexer.text;
  uint32_t value = 0;
  while (lexer.pos < t.size() && t[lexer.pos] >= '0' && t[lexer.pos] <= '9') {
    value = value * base + static_cast<uint32_t>(t[lexer.pos] - '0');
    ++lexer.pos;
  }
  return value;
}

// An optional "-" and the decimal digits after it at lexer.pos, modulo 2^32; moves past
// them.
inline uint32_t read_signed_decimal(LexBuffer& lexer) {
  bool negative = lexer.pos < lexer.text.size() && lexer.text[lexer.pos] == '-';
  if (negative) ++lexer.pos;
  uint32_t value = read_digits(lexer, 10);
  return negative ? 0u - value : value;
}

// Reports `message` where `lexer` stands, in the one format, and raises the parse failure.
[[noreturn]] void report_parse_error(LexBuffer& lexer, const std::string& kind,
                                     const std::string& message);
[[noreturn]] void lexer_error(LexBuffer& lexer, const std::string& message);
[[noreturn]] void parser_error(LexBuffer& lexer, const std::string& message);
// Reports the byte at `start` as "invalid character [c]", with that byte as the lexeme.
[[noreturn]] void invalid_character(LexBuffer& lexer, size_t start);
long long parse_integer_token(LexBuffer& lexer, std::string_view text);

// Reads `file_name` (text) into a lexer named after it, runs `parse` timed as `category`,
// and reports any failure in the one format before letting it propagate.
template <typename T>
T parse_file_with(const std::string& file_name, const std::string& category,
                  const std::function<T(LexBuffer&)>& parse);

// Non-template core of parse_file_with: `run` parses and stores its result.
void parse_file_with_impl(const std::string& file_name, const std::string& category,
                          const std::function<void(LexBuffer&)>& run);

// Same, for text already in memory (the name is only shown in reports).
void parse_text_with_impl(const std::string& name, std::string text,
                          const std::string& category,
                          const std::function<void(LexBuffer&)>& run);

template <typename T>
T parse_file_with(const std::string& file_name, const std::string& category,
                  const std::function<T(LexBuffer&)>& parse) {
  std::optional<T> result;
  parse_file_with_impl(file_name, category, [&](LexBuffer& lb) { result.emplace(parse(lb)); });
  return std::move(*result);
}

template <typename T>
T parse_text_with(const std::string& name, std::string text, const std::string& category,
                  const std::function<T(LexBuffer&)>& parse) {
  std::optional<T> result;
  parse_text_with_impl(name, std::move(text), category,
                       [&](LexBuffer& lb) { result.emplace(parse(lb)); });
  return std::move(*result);
}

}  // namespace Util
