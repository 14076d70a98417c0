// Tokens of D, TRA, TP2 and install-log text, and the positions the lexer reports.
#include <gtest/gtest.h>

#include <string>

#include "dialogues/dlexer.h"
#include "foundation/parse.h"
#include "support/printed.h"

namespace {

using Dlexer::Tok;

// The tokens of `text` up to the end, each as NAME or NAME(value).
std::string lex_all(const std::string& text) {
  // The buffer keeps the read position, so each call of next_token goes on where the last one
  // stopped; its name is what the reports show in brackets.
  Util::LexBuffer lb(text, "test.d");
  std::string out;
  for (;;) {
    Dlexer::Token t = Dlexer::next_token(lb);
    // Tested before anything is appended, so text holding only blanks and comments gives an empty
    // string.
    if (t.kind == Tok::END_OF_INPUT) break;
    if (!out.empty()) out += ' ';
    out += Dlexer::token_name(t.kind);
    // These kinds carry their value in the number field, sign included: "#-5" becomes
    // STRING_REF(-5).
    if (t.kind == Tok::STRING_REF || t.kind == Tok::TRANS_REF || t.kind == Tok::FORCED_STRING_REF)
      out += "(" + std::to_string(t.number) + ")";
    // The brackets are written even around an empty text, so ~~ gives STRING() and not a bare
    // name.
    if (t.kind == Tok::STRING || t.kind == Tok::SOUND) out += "(" + t.text + ")";
  }
  return out;
}

// The report printed when lexing `text` fails.
std::string lex_error(const std::string& text) {
  TestSupport::Printed messages;
  // Sound tokens before the bad one pass without a trace. An ASSERT form would not compile here,
  // because it returns without a value.
  EXPECT_THROW(lex_all(text), Util::ParseError) << text;
  return messages.take();
}

// The longest operator wins, so "===" is EQUALSEQUALS and then EQUALS. Comments nest: the second
// "(" in the comment row follows the inner close and still yields no LPAREN. A reference ends at
// its last digit, which splits "#12abc" in two.
TEST(DlexerTokens, TokenTable) {
  struct Case {
    const char* text;
    const char* tokens;
  } cases[] = {
      {"", ""},
      {" \r\f\t\n// ( comment\n/* a /* nested */ ( */ X", "STRING(X)"},
      {"( ) + - * / = == > < >= <=",
       "LPAREN RPAREN PLUS MINUS TIMES DIVIDE EQUALS EQUALSEQUALS GT LT GTE LTE"},
      {">==", "GTE EQUALS"},
      {"=>", "EQUALS GT"},
      {"===", "EQUALSEQUALS EQUALS"},
      {"a/b", "STRING(a) DIVIDE STRING(b)"},
      {"a//b\nc", "STRING(a) STRING(c)"},
      {"a//b", "STRING(a)"},
      // Numbers are words; words take _ # . - after their first character.
      {"123 1.2 0x1F X_Y a#1-b.c", "STRING(123) STRING(1.2) STRING(0x1F) STRING(X_Y) STRING(a#1-b.c)"},
      {"-5", "MINUS STRING(5)"},
      {"#-5 #12abc #0", "STRING_REF(-5) STRING_REF(12) STRING(abc) STRING_REF(0)"},
      {"!-1 !7", "FORCED_STRING_REF(-1) FORCED_STRING_REF(7)"},
      {"@12 @0 @-1000", "TRANS_REF(12) TRANS_REF(0) TRANS_REF(-1000)"},
      {"#2147483647 #-2147483648", "STRING_REF(2147483647) STRING_REF(-2147483648)"},
      {"~~ [] \"\"", "STRING() SOUND() STRING()"},
      // No escapes: each kind of quote holds the others.
      {"~a \"b\" [c]~ \"x ~y~\" [S/*x*/]", "STRING(a \"b\" [c]) STRING(x ~y~) SOUND(S/*x*/)"},
      {"~a // b~ ~/* c~", "STRING(a // b) STRING(/* c)"},
      {"~line\nbreak~", "STRING(line\nbreak)"},
      {"~\xe9t\xe9~", "STRING(\xe9t\xe9)"},
      // Keywords are upper case only; quoted they are strings.
      {"BEGIN begin Begin ~BEGIN~", "BEGIN STRING(begin) STRING(Begin) STRING(BEGIN)"},
      {"R_T_T REPLACE_TRIGGER_TEXT r_t_t", "REPLACE_TRIGGER_TEXT REPLACE_TRIGGER_TEXT STRING(r_t_t)"},
      {"CHAIN EXTEND I_C_T A_S_T A_T_T I_S_I R_A_T R_B_B R_S_T",
       "CHAIN3 EXTEND_BOTTOM INTERJECT_COPY_TRANS ADD_STATE_TRIGGER ADD_TRANS_TRIGGER IF_SIZE_IS "
       "REPLACE_ACTION_TEXT REPLACE_BCS_BLOCK REPLACE_STATE_TRIGGER"},
      {"I_C_T2 INTERJECT_COPY_TRANS2 ADD_TRANS_ACTION",
       "INTERJECT_COPY_TRANS2 INTERJECT_COPY_TRANS2 ADD_TRANS_ACTION"},
      {"IF~x~THEN", "IF STRING(x) THEN"},
      {"BEGINX END.", "STRING(BEGINX) STRING(END.)"},
  };
  for (const Case& c : cases) EXPECT_EQ(lex_all(c.text), c.tokens) << "input: " << c.text;
}

TEST(DlexerTokens, KeywordTableHoldsEveryLanguage) {
  // Adding or dropping a keyword fails here until the number is changed too.
  EXPECT_EQ(Dlexer::keyword_count(), 100u);
  // Only words whose token name equals their spelling fit this loop; CHAIN would fail, since its
  // token is named CHAIN3.
  for (const char* word : {"ACTION_IF", "WRITE_SHORT", "APPENDI", "COPY_EXISTING_REGEXP",
                           "AT_INTERACTIVE_UNINSTALL", "SOLVED_JOURNAL", "FLAGS", "USING"}) {
    std::optional<Tok> k = Dlexer::keyword(word);
    // Ends the test before an empty optional is dereferenced below.
    ASSERT_TRUE(k) << word;
    EXPECT_STREQ(Dlexer::token_name(*k), word);
  }
  // The whole word must match: the keyword CHAIN at its start is not enough.
  EXPECT_FALSE(Dlexer::keyword("CHAIN1"));
}

TEST(DlexerErrors, BytesThatStartNoToken) {
  using namespace std::string_literals;
  struct Case {
    // A std::string, not a char pointer, so that the row with a NUL byte keeps its full length.
    std::string text;
    std::string report;
  } cases[] = {
      // A NUL byte is shown as it is, and the report goes on after it.
      {"a \0"s, "\n[test.d] LEXER ERROR at line 1 column 2-2\nNear Text: \0\n\tinvalid character [\0]\n"s},
      // First token of the file: columns from 0.
      {"_X", "\n[test.d] LEXER ERROR at line 1 column 0-0\nNear Text: _\n\tinvalid character [_]\n"},
      // On a later line columns count from 1.
      {"A\n  @-x", "\n[test.d] LEXER ERROR at line 2 column 3-3\nNear Text: @\n\tinvalid character [@]\n"},
      {"~open", "\n[test.d] LEXER ERROR at line 1 column 0-0\nNear Text: ~\n\tinvalid character [~]\n"},
      {"x \"open ~a~", "\n[test.d] LEXER ERROR at line 1 column 2-2\nNear Text: \"\n\tinvalid character [\"]\n"},
      {"[open", "\n[test.d] LEXER ERROR at line 1 column 0-0\nNear Text: [\n\tinvalid character [[]\n"},
      {"# 1", "\n[test.d] LEXER ERROR at line 1 column 0-0\nNear Text: #\n\tinvalid character [#]\n"},
      {"!x", "\n[test.d] LEXER ERROR at line 1 column 0-0\nNear Text: !\n\tinvalid character [!]\n"},
      {"\xe9", "\n[test.d] LEXER ERROR at line 1 column 0-0\nNear Text: \xe9\n\tinvalid character [\xe9]\n"},
      {"a /* c */ ;", "\n[test.d] LEXER ERROR at line 1 column 10-10\nNear Text: ;\n\tinvalid character [;]\n"},
      {"\t{", "\n[test.d] LEXER ERROR at line 1 column 8-8\nNear Text: {\n\tinvalid character [{]\n"},
      {"x /* a /* b */", "\n[test.d] LEXER ERROR at line 1 column 2-13\nNear Text: /* a /* b */\n\tunterminated comment\n"},
      {"x\n /* a\r\nb\nc", "\n[test.d] LEXER ERROR at line 2 column 2-5\nNear Text: /* a\n\tunterminated comment\n"},
      {"#2147483648", "\n[test.d] LEXER ERROR at line 1 column 0-10\nNear Text: #2147483648\n\tnumber too large [#2147483648]\n"},
      {"@99999999999999999999999", "\n[test.d] LEXER ERROR at line 1 column 0-23\nNear Text: @99999999999999999999999\n\tnumber too large [@99999999999999999999999]\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(lex_error(c.text), c.report) << "input: " << c.text;
}

TEST(DlexerPositions, LinesTabsAndMultilineStrings) {
  Util::LexBuffer lb("ab\n\tcd ~x\ny\nzz~ [s\n] ee", "p.d");
  // A reference, so the checks below see the state after the latest call.
  const Util::ParseContext& c = lb.context;
  Dlexer::next_token(lb);  // ab
  EXPECT_EQ(c.line, 1);
  // The column is the one just past the token: two letters counted from 0.
  EXPECT_EQ(c.column, 2);
  Dlexer::next_token(lb);  // cd after a tab on line 2
  EXPECT_EQ(c.line, 2);
  // The line starts at 1, the tab moves to 8 and the two letters to 10.
  EXPECT_EQ(c.column, 10);
  EXPECT_EQ(c.token_width, 2);
  Dlexer::next_token(lb);  // a tilde string over three lines: two line ends
  EXPECT_EQ(c.line, 4);
  // Counting restarts after the last line end, so "zz~" leads from 1 to 4, and the width of 3
  // covers that part alone.
  EXPECT_EQ(c.column, 4);
  EXPECT_EQ(c.token_width, 3);
  Dlexer::next_token(lb);  // a sound name over two lines
  EXPECT_EQ(c.line, 5);
  Dlexer::Token t = Dlexer::next_token(lb);
  EXPECT_EQ(t.text, "ee");
  // The closing bracket leads to 2, the blank to 3 and the word to 5.
  EXPECT_EQ(c.column, 5);
  EXPECT_EQ(lb.lexeme(), "ee");
}

}  // namespace
