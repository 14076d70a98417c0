/*
 * Moves a lexer's place in its text forward, reports errors at that place and runs whole parses.
 * The text and the place live in the LexBuffer that the functions share, and a lexeme must be
 * taken before an error is raised, since the report prints the current lexeme and works out its
 * columns from the width last noted. Errors leave as ParseError through report_parse_error, and
 * run_parse reports whatever escapes a parse before passing it on.
 */
#include "foundation/parse.h"

#include <vector>

#include "foundation/files.h"
#include "foundation/format.h"
#include "foundation/integers.h"
#include "foundation/log.h"
#include "foundation/paths.h"

namespace Util {

// For "a\nbc" the line grows by one, the column restarts at 1 and "bc" moves it to 3 with width 2,
// so a report shows columns 1-2. Without a line feed the result is that of note_token.
void note_multiline_token(LexBuffer& lexer) {
  ParseContext& c = lexer.context;
  // Line feeds found with memchr; the part after the last one counts as columns.
  std::string_view rest = lexer.lexeme();
  for (const void* nl; (nl = std::memchr(rest.data(), '\n', rest.size()));) {
    c.line += 1;
    c.column = 1;
    rest.remove_prefix(static_cast<size_t>(static_cast<const char*>(nl) - rest.data()) + 1);
  }
  c.column += static_cast<int>(rest.size());
  c.token_width = static_cast<int>(rest.size());
}

// Drops the first and last byte whatever they are; a text under two bytes gives an empty one.
std::string strip_delimiters(std::string_view s) {
  if (s.size() < 2) return "";
  return std::string(s.substr(1, s.size() - 2));
}

size_t block_comment_end(std::string_view t, size_t start) {
  size_t i = start + 2;
  int depth = 1;
  while (depth > 0) {
    if (i + 1 >= t.size()) return std::string_view::npos;
    if (t[i] == '*' && t[i + 1] == '/') {
      --depth;
      i += 2;
    } else if (t[i] == '/' && t[i + 1] == '*') {
      ++depth;
      i += 2;
    } else {
      ++i;
    }
  }
  return i;
}

void skip_block_comment(LexBuffer& lexer) {
  const std::string& t = lexer.text;
  size_t start = lexer.pos;
  size_t end = block_comment_end(t, start);
  if (end == std::string_view::npos) {
    // Shown where it opens, as far as its first line goes: the rest of the input (which
    // all belongs to the comment) is not worth printing.
    const void* nl = std::memchr(t.data() + start, '\n', t.size() - start);
    end = nl ? static_cast<size_t>(static_cast<const char*>(nl) - t.data()) : t.size();
    if (end > start + 2 && t[end - 1] == '\r') --end;
    take_token(lexer, start, end);
    lexer_error(lexer, "unterminated comment");
  }
  take_multiline_token(lexer, start, end);
}

void report_parse_error(LexBuffer& lexer, const std::string& kind, const std::string& message) {
  ParseContext& c = lexer.context;
  ++c.reports;
  std::string lexeme;
  // Checked because substr throws when the start lies past the text, which would replace the parse
  // error.
  if (lexer.lexeme_start <= lexer.lexeme_end && lexer.lexeme_end <= lexer.text.size())
    lexeme = std::string(lexer.lexeme());
  // The lexeme and the message are copied whole: a NUL byte read from a damaged file
  // must not cut the report short.
  console_and_log(format("\n[%s] %s %s at line %d column %d-%d\nNear Text: ", c.file_name.c_str(),
                         kind.c_str(), c.is_warning ? "WARNING" : "ERROR", c.line,
                         c.column - c.token_width, c.column - 1) +
                  lexeme + "\n\t" + message + "\n");
  throw ParseError();
}

void lexer_error(LexBuffer& lexer, const std::string& message) {
  report_parse_error(lexer, "LEXER", message);
}

void parser_error(LexBuffer& lexer, const std::string& message) {
  report_parse_error(lexer, "PARSE", message);
}

void invalid_character(LexBuffer& lexer, size_t start) {
  take_token(lexer, start, start + 1);
  lexer_error(lexer, "invalid character [" + std::string(1, lexer.text[start]) + "]");
}

long long parse_integer_token(LexBuffer& lexer, std::string_view text) {
  auto v = parse_integer(text);
  if (!v) parser_error(lexer, "Not An Integer");
  return *v;
}

namespace {

void run_parse(const std::string& name, LexBuffer& lexer, const std::string& category,
               const std::function<void(LexBuffer&)>& run) {
  try {
    Stats::Section section(category);
    run(lexer);
    section.done();
  } catch (...) {
    std::string desc = describe_current();
    try {
      // This call always ends in ParseError, caught here so that the `throw` below passes on the
      // original exception.
      report_parse_error(lexer, "", desc);
    } catch (const ParseError&) {
    }
    print_console_and_log("ERROR: parsing [%s]: %s\n", name.c_str(), desc.c_str());
    throw;
  }
  print_log_or_console("[%s] parsed\n", name.c_str());
}

}  // namespace

void parse_file_with_impl(const std::string& file_name, const std::string& category,
                          const std::function<void(LexBuffer&)>& run) {
  // Read before run_parse is entered, so an exception from the read gets no report here.
  std::string text = read_file_quietly(file_name);
  LexBuffer lexer(std::move(text), file_name);
  run_parse(file_name, lexer, category, run);
}

void parse_text_with_impl(const std::string& name, std::string text,
                          const std::string& category,
                          const std::function<void(LexBuffer&)>& run) {
  LexBuffer lexer(std::move(text), name);
  run_parse(name, lexer, category, run);
}

}  // namespace Util
