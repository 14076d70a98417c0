/*
 * Plays the part of a lexer by hand: the tests move a LexBuffer's position, note newlines, tabs
 * and tokens, then raise an error and compare the printed report with the place the buffer's
 * context should have reached. A newline or tab has to be noted before the token that follows it,
 * since line and column build up as the notes come in. The later cases run a callback of this kind
 * through the file and text wrappers, and check integer tokens.
 */
#include "foundation/parse.h"

#include <gtest/gtest.h>

#include "foundation/backup.h"
#include "foundation/failure.h"
#include "foundation/log.h"
#include "support/cli.h"
#include "support/printed.h"

namespace {

struct ParseContextTest : ::testing::Test {
  TestSupport::Printed printed;
};

// Lexes one token of `width` bytes at the buffer's position.
void token(Util::LexBuffer& lb, size_t width) {
  lb.lexeme_start = lb.pos;
  lb.lexeme_end = lb.pos + width;
  lb.pos += width;
  Util::note_token(lb);
}

// The nested Printed catches what f prints, so the result holds this one report; an f that returns
// without throwing ParseError fails the test.
std::string report_of(const std::function<void()>& f) {
  TestSupport::Printed printed;
  EXPECT_THROW(f(), Util::ParseError);
  return printed.take();
}

TEST_F(ParseContextTest, ErrorColumnsOnFirstAndLaterLines) {
  Util::LexBuffer lb("@@ x\n@@", "f.baf");
  token(lb, 2);
  EXPECT_EQ(report_of([&] { Util::lexer_error(lb, "invalid character"); }),
            "\n[f.baf] LEXER ERROR at line 1 column 0-1\nNear Text: @@\n\tinvalid character\n");
  // Offset 5 is the first byte after "@@ x\n". Columns start at 0 on the first line but at 1 after
  // a newline, so the same two-byte token is 0-1 above and 1-2 here.
  lb.pos = 5;
  Util::note_newline(lb);
  token(lb, 2);
  EXPECT_EQ(report_of([&] { Util::parser_error(lb, "syntax error"); }),
            "\n[f.baf] PARSE ERROR at line 2 column 1-2\nNear Text: @@\n\tsyntax error\n");
  EXPECT_EQ(lb.context.reports, 2);
}

TEST_F(ParseContextTest, TabsAndMultilineTokens) {
  Util::LexBuffer lb("~ab\ncde~", "t");
  const Util::ParseContext& c = lb.context;
  Util::note_newline(lb);  // column 1
  // A tab moves to the next multiple of 8, and by a full 8 when already on one: 1 to 8, then 8 to
  // 16.
  Util::note_tab(lb);
  EXPECT_EQ(c.column, 8);
  Util::note_tab(lb);
  EXPECT_EQ(c.column, 16);
  // The bounds are set by hand because token() would count the lexeme as lying on one line. The
  // four bytes after its newline, "cde~", give the width, and the column becomes 1 + 4 = 5.
  lb.lexeme_start = 0;
  lb.lexeme_end = lb.text.size();
  int line = c.line;
  Util::note_multiline_token(lb);
  EXPECT_EQ(c.line, line + 1);
  EXPECT_EQ(c.column, 1 + 4);
  EXPECT_EQ(c.token_width, 4);
  EXPECT_EQ(Util::strip_delimiters("~abc~"), "abc");
}

// A text read inside another (a trigger list inside a D file) has a lexer of its own: its
// reports show its own place and leave the outer lexer's as it was.
TEST_F(ParseContextTest, EachLexerKeepsItsOwnPlace) {
  Util::LexBuffer outer("xx ~Foo(~", "a.d");
  token(outer, 3);
  token(outer, 6);
  Util::LexBuffer inner("Foo(", "trigger list");
  // The flag turns ERROR into WARNING in the heading, yet parser_error still throws.
  inner.context.is_warning = true;
  token(inner, 3);
  EXPECT_EQ(report_of([&] { Util::parser_error(inner, "syntax error"); }),
            "\n[trigger list] PARSE WARNING at line 1 column 0-2\nNear Text: Foo\n\tsyntax error\n");
  EXPECT_EQ(outer.context.column, 9);
  EXPECT_EQ(outer.context.reports, 0);
  EXPECT_EQ(report_of([&] { Util::parser_error(outer, "syntax error"); }),
            "\n[a.d] PARSE ERROR at line 1 column 3-8\nNear Text: ~Foo(~\n\tsyntax error\n");
}

TEST_F(ParseContextTest, ParseFileWithReportsTwice) {
  TestSupport::TempDir dir;
  dir.write("bad.baf", "IF\n  !!\n");
  std::string name = dir / "bad.baf";
  printed.take();
  EXPECT_THROW(Util::parse_file_with<int>(name, "parsing .baf files",
                                          [](Util::LexBuffer& lb) -> int {
                                            // Offset 5 skips "IF\n" and two blanks. The blanks are
                                            // not noted, so the token is reported at 1-2.
                                            lb.pos = 5;
                                            Util::note_newline(lb);
                                            token(lb, 2);
                                            Util::parser_error(lb, "syntax error");
                                          }),
               Util::ParseError);
  std::string out = printed.take();
  // The first report is parser_error's own. The wrapper then prints a second for the same place,
  // with the exception's name as message, adds the closing ERROR line and lets the ParseError
  // through.
  EXPECT_EQ(out, "\n[" + name + "] PARSE ERROR at line 2 column 1-2\nNear Text: !!\n\tsyntax error\n"
                 "\n[" + name + "]  ERROR at line 2 column 1-2\nNear Text: !!\n\tParsing.Parse_error\n"
                 "ERROR: parsing [" + name + "]: Parsing.Parse_error\n");

  printed.take();
  int v = Util::parse_text_with<int>("ok.baf", "IF", "parsing .baf files",
                                     [](Util::LexBuffer& lb) { return int(lb.text.size()); });
  EXPECT_EQ(v, 2);
  EXPECT_EQ(printed.take(), "[ok.baf] parsed\n");
}

TEST_F(ParseContextTest, IntegerTokens) {
  Util::LexBuffer lb("12abc", "n");
  EXPECT_EQ(Util::parse_integer_token(lb, "42"), 42);
  EXPECT_EQ(Util::parse_integer_token(lb, "-7"), -7);
  EXPECT_EQ(Util::parse_integer_token(lb, "0x1F"), 31);
  token(lb, 5);
  // The value is read from the string argument; the buffer supplies the place for the report.
  EXPECT_NE(report_of([&] { Util::parse_integer_token(lb, "12abc"); }).find("\tNot An Integer\n"),
            std::string::npos);
}

}  // namespace
