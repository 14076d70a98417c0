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
  void SetUp() override {
    Util::reset_parse_contexts();
  }
  void TearDown() override { Util::reset_parse_contexts(); }
};

// Lexes one token of `width` bytes at the buffer's position.
void token(Util::LexBuffer& lb, size_t width) {
  lb.lexeme_start = lb.pos;
  lb.lexeme_end = lb.pos + width;
  lb.pos += width;
  Util::note_token(lb);
}

std::string report_of(const std::function<void()>& f) {
  TestSupport::Printed printed;
  EXPECT_THROW(f(), Util::ParseError);
  return printed.take();
}

TEST_F(ParseContextTest, ErrorColumnsOnFirstAndLaterLines) {
  Util::LexBuffer lb("@@ x\n@@");
  Util::ParseContextGuard g("f.baf", &lb);
  token(lb, 2);
  EXPECT_EQ(report_of([] { Util::lexer_error("invalid character"); }),
            "\n[f.baf] LEXER ERROR at line 1 column 0-1\nNear Text: @@\n\tinvalid character\n");
  lb.pos = 5;
  Util::note_newline();
  token(lb, 2);
  EXPECT_EQ(report_of([] { Util::parser_error("syntax error"); }),
            "\n[f.baf] PARSE ERROR at line 2 column 1-2\nNear Text: @@\n\tsyntax error\n");
}

TEST_F(ParseContextTest, TabsAndMultilineTokens) {
  Util::LexBuffer lb("~ab\ncde~");
  Util::ParseContextGuard g("t", &lb);
  Util::note_newline();  // column 1
  Util::note_tab();
  EXPECT_EQ(Util::current_parse_context().column, 8);
  Util::note_tab();
  EXPECT_EQ(Util::current_parse_context().column, 16);
  lb.lexeme_start = 0;
  lb.lexeme_end = lb.text.size();
  int line = Util::current_parse_context().line;
  Util::note_multiline_token(lb);
  const auto& c = Util::current_parse_context();
  EXPECT_EQ(c.line, line + 1);
  EXPECT_EQ(c.column, 1 + 4);
  EXPECT_EQ(c.token_width, 4);
  EXPECT_EQ(Util::strip_delimiters("~abc~"), "abc");
}

TEST_F(ParseContextTest, EmbeddedContextContinuesAtTheTokenAndWarns) {
  Util::LexBuffer outer("xx ~Foo(~");
  Util::ParseContextGuard g("a.d", &outer);
  token(outer, 3);
  token(outer, 6);  // the string token: columns 3-8
  {
    auto inner = Util::push_embedded_context("trigger list", "Foo(");
    Util::ParseContextGuard pop_inner;
    token(*inner, 3);
    EXPECT_EQ(report_of([] { Util::parser_error("syntax error"); }),
              "\n[trigger list] PARSE WARNING at line 1 column 3-5\nNear Text: Foo\n\tsyntax error\n");
  }
  EXPECT_EQ(Util::parse_context_depth(), 1u);
}

TEST_F(ParseContextTest, ReportWithoutContextFails) {
  printed.take();
  EXPECT_THROW(Util::parser_error("x"), Util::Failure);
  EXPECT_EQ(printed.take(), "ERROR: no current parsing context\n");
}

TEST_F(ParseContextTest, ParseFileWithReportsTwiceAndRestoresTheStack) {
  TestSupport::TempDir dir;
  dir.write("bad.baf", "IF\n  !!\n");
  std::string name = dir / "bad.baf";
  printed.take();
  EXPECT_THROW(Util::parse_file_with<int>(name, "parsing .baf files",
                                          [](Util::LexBuffer& lb) -> int {
                                            lb.pos = 5;
                                            Util::note_newline();
                                            token(lb, 2);
                                            Util::parser_error("syntax error");
                                          }),
               Util::ParseError);
  std::string out = printed.take();
  EXPECT_EQ(out, "\n[" + name + "] PARSE ERROR at line 2 column 1-2\nNear Text: !!\n\tsyntax error\n"
                 "\n[" + name + "]  ERROR at line 2 column 1-2\nNear Text: !!\n\tParsing.Parse_error\n"
                 "ERROR: parsing [" + name + "]: Parsing.Parse_error\n");
  EXPECT_EQ(Util::parse_context_depth(), 0u);

  printed.take();
  int v = Util::parse_text_with<int>("ok.baf", "IF", "parsing .baf files",
                                     [](Util::LexBuffer& lb) { return int(lb.text.size()); });
  EXPECT_EQ(v, 2);
  EXPECT_EQ(printed.take(), "[ok.baf] parsed\n");
}

TEST_F(ParseContextTest, IntegerTokens) {
  Util::LexBuffer lb("12abc");
  Util::ParseContextGuard g("n", &lb);
  EXPECT_EQ(Util::parse_integer_token("42"), 42);
  EXPECT_EQ(Util::parse_integer_token("-7"), -7);
  EXPECT_EQ(Util::parse_integer_token("0x1F"), 31);
  token(lb, 5);
  EXPECT_NE(report_of([] { Util::parse_integer_token("12abc"); }).find("\tNot An Integer\n"),
            std::string::npos);
}

}  // namespace
