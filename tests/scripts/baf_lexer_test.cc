// Tokens of BAF source, and where the lexer leaves the parse position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/parse.h"
#include "scripts/baflexer.h"
#include "support/printed.h"

namespace {

using Baflexer::Tok;

// The tokens of `text` up to the end, each as NAME or NAME(value).
std::string lex_all(const std::string& text) {
  Util::LexBuffer lb(text, "test.baf");
  std::string out;
  for (;;) {
    Baflexer::Token t = Baflexer::next_token(lb);
    if (t.kind == Tok::Eof) break;
    if (!out.empty()) out += ' ';
    out += Baflexer::token_name(t.kind);
    if (t.kind == Tok::Integer || t.kind == Tok::TransRef) out += "(" + std::to_string(t.number) + ")";
    if (t.kind == Tok::Symbol || t.kind == Tok::String || t.kind == Tok::TildeString)
      out += "(" + t.text + ")";
  }
  return out;
}

TEST(BafLexer, TokenTable) {
  struct Case {
    const char* text;
    const char* tokens;
  } cases[] = {
      {"", ""},
      {"  \r\f\t\n// comment ( \n/* a /* nested */ b */", ""},
      {"()[].,!#", "LPAREN RPAREN LBRACKET RBRACKET PERIOD COMMA NOT HASH"},
      {"12 -7 0 -0", "INTEGER(12) INTEGER(-7) INTEGER(0) INTEGER(0)"},
      // Hexadecimal takes decimal digits only.
      {"0x10 -0x10 0x1F", "INTEGER(16) INTEGER(-16) INTEGER(1) SYMBOL(F)"},
      {"0x", "INTEGER(0) SYMBOL(x)"},
      {"-0xz", "INTEGER(0) SYMBOL(xz)"},
      // Modulo 2^32.
      {"4294967297 2147483648 0x80000000", "INTEGER(1) INTEGER(-2147483648) INTEGER(-2147483648)"},
      {"12abc", "INTEGER(12) SYMBOL(abc)"},
      {"\"a ~b~\n c\" ~x \"y\"~ \"\" ~~",
       "STRING(a ~b~\n c) TILDE_STRING(x \"y\") STRING() TILDE_STRING()"},
      {"@12 @0 @-1000", "TRANS_REF(12) TRANS_REF(0) TRANS_REF(-1000)"},
      {"A|B | C", "SYMBOL(A) PIPE SYMBOL(B) PIPE SYMBOL(C)"},
      {"IF THEN END RESPONSE ANYONE ActionOverride",
       "IF THEN END RESPONSE ANYONE ACTIONOVERRIDE"},
      // Keywords are case-sensitive.
      {"if Then actionoverride Anyone", "SYMBOL(if) SYMBOL(Then) SYMBOL(actionoverride) SYMBOL(Anyone)"},
      {"A_b#1-2 A.B IFX", "SYMBOL(A_b#1-2) SYMBOL(A) PERIOD SYMBOL(B) SYMBOL(IFX)"},
      {"RESPONSE#100", "SYMBOL(RESPONSE#100)"},
      {"RESPONSE #100", "RESPONSE HASH INTEGER(100)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lex_all(c.text), c.tokens) << "input: " << c.text;
  }
}

TEST(BafLexer, NoEscapesInStrings) {
  // A backslash is an ordinary character: the string ends at the next quote and the
  // rest cannot be lexed.
  EXPECT_EQ(lex_all("\"a\\\" b"), "STRING(a\\) SYMBOL(b)");
}

TEST(BafLexer, CharactersThatStartNoTokenFail) {
  for (const char* text : {"$", "A % B", "@x", "@", "@-", "@-x", "-", "-x", "\"open", "~open", "\xe9", "{", ":",
                           ";", "/", "*", "\\"}) {
    try {
      lex_all(text);
      ADD_FAILURE() << "no failure for " << text;
    } catch (const Util::Failure& e) {
      EXPECT_EQ(e.message(), "lexing: empty token") << text;
    }
  }
}

// A comment left open is reported at its "/*", showing the rest of that line only (not
// the rest of the text, however long).
TEST(BafLexer, UnterminatedCommentIsReportedAtItsOpening) {
  TestSupport::Printed messages;
  const std::string lines = std::string(1000, '\n') + "END";
  const std::string cases[][2] = {
      {"/* never closed", "line 1 column 0-14\nNear Text: /* never closed"},
      {"IF\n  /* /* inner */ outer\r\nTHEN" + lines, "line 2 column 3-22\nNear Text: /* /* inner */ outer"},
      {"/*/", "line 1 column 0-2\nNear Text: /*/"},
  };
  for (const auto& [text, where] : cases) {
    messages.take();
    EXPECT_THROW(lex_all(text), Util::ParseError) << text;
    EXPECT_EQ(messages.take(),
              "\n[test.baf] LEXER ERROR at " + where + "\n\tunterminated comment\n");
  }
}

TEST(BafLexer, PositionsFollowLinesTabsAndStrings) {
  Util::LexBuffer lb("ab\n\tcd \"x\ny\" ee", "p.baf");
  const Util::ParseContext& c = lb.context;
  Baflexer::next_token(lb);  // ab
  EXPECT_EQ(c.line, 1);
  EXPECT_EQ(c.column, 2);
  Baflexer::next_token(lb);  // cd after a tab on line 2
  EXPECT_EQ(c.line, 2);
  EXPECT_EQ(c.column, 10);
  EXPECT_EQ(c.token_width, 2);
  Baflexer::next_token(lb);  // a string spanning two lines
  EXPECT_EQ(c.line, 3);
  EXPECT_EQ(c.column, 3);
  Baflexer::Token t = Baflexer::next_token(lb);
  EXPECT_EQ(t.text, "ee");
  EXPECT_EQ(c.column, 6);
  EXPECT_EQ(lb.lexeme(), "ee");
}

}  // namespace
