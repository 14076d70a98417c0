// The parse-context stack shared by every lexer and grammar, its lexer hooks, the one
// error-report format, and the driver that parses a whole file under a timing category.
#pragma once

#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/failure.h"
#include "foundation/stats.h"

namespace Util {

// The text a lexer reads and where its current lexeme stands.  Every hand-written lexer
// keeps its position here so that reports can show the lexeme.
struct LexBuffer {
  explicit LexBuffer(std::string text) : text(std::move(text)) {}
  std::string text;
  size_t pos = 0;          // next byte to read
  size_t lexeme_start = 0; // current lexeme is text[lexeme_start, lexeme_end)
  size_t lexeme_end = 0;
  std::string_view lexeme() const {
    return std::string_view(text).substr(lexeme_start, lexeme_end - lexeme_start);
  }
  bool at_end() const { return pos >= text.size(); }
};

struct ParseContext {
  int line = 1;
  int column = 0;
  int token_width = 0;
  std::string file_name;
  LexBuffer* lexer = nullptr;
  bool is_warning = false;
};

void push_parse_context(const std::string& file_name, LexBuffer* lexer);
void pop_parse_context();
ParseContext& current_parse_context();
size_t parse_context_depth();
// A lexer over `text` positioned where the current token stands; pushes a WARNING
// context named `name`.  The caller pops it.
std::unique_ptr<LexBuffer> push_embedded_context(const std::string& name, std::string text);

// Pops the context on scope exit.
struct ParseContextGuard {
  ParseContextGuard(const std::string& file_name, LexBuffer* lexer) {
    push_parse_context(file_name, lexer);
  }
  ParseContextGuard() = default;  // for a context pushed by push_embedded_context
  ~ParseContextGuard() { pop_parse_context(); }
  ParseContextGuard(const ParseContextGuard&) = delete;
  ParseContextGuard& operator=(const ParseContextGuard&) = delete;
};

// Lexer hooks on the current context.
void note_newline();
void note_tab();
void note_token(LexBuffer& lexer);
void note_multiline_token(LexBuffer& lexer);
std::string strip_delimiters(std::string_view s);

[[noreturn]] void report_parse_error(const std::string& kind, const std::string& message);
[[noreturn]] void lexer_error(const std::string& message);
[[noreturn]] void parser_error(const std::string& message);
long long parse_integer_token(std::string_view text);

// Reads `file_name` (text), pushes its context, runs `parse` timed as `category`, and
// reports any failure in the one format before letting it propagate.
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

void reset_parse_contexts();

}  // namespace Util
