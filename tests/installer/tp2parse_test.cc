// TP2 scripts and the install log into the installer's model: every construct, operator
// grouping, integers, and the reports of bad input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogues/dparser.h"
#include "foundation/parse.h"
#include "installer/install_engine.h"
#include "installer/tp2_model.h"
#include "strings/strings.h"
#include "support/cli.h"
#include "support/printed.h"

namespace {

using namespace Tp;

// Parses TP2 script text and install-log text, then compares the resulting model values, or the
// printed report, with ones written out by hand. Script tests go through parse, which keeps the
// console output and passes on any exception; failure_of uses it to get the report of rejected
// text, and actions_of uses it to get the actions of a single component. The expected trees are
// put together with lit, atom, bin and neg, so a grouping mistake shows up as an unequal tree. Log
// tests use parse_log instead and look only at the entries or at the exception. The fixture holds
// no state, so no test depends on another.
struct Tp2ParseTest : ::testing::Test {};

// The model of TP2 text; what was printed goes to `console`.
Tp2File parse(const std::string& text, std::string* console = nullptr) {
  // The capture has to exist before parsing starts, or the report would go to the real console.
  TestSupport::Printed printed;
  try {
    Tp2File f = Util::parse_text_with<Tp2File>(
        "mod.tp2", text, "parsing .tp2 files",
        [](Util::LexBuffer& lb) { return parse_tp2(lb, nullptr); });
    std::string out = printed.take();
    if (console) *console = out;
    return f;
  } catch (...) {
    // Take the output before rethrowing: failure_of reads the string only after the exception has
    // passed through here.
    std::string out = printed.take();
    if (console) *console = out;
    throw;
  }
}

// The report of TP2 text that does not parse.
std::string failure_of(const std::string& text) {
  std::string console;
  // EXPECT_THROW does not end the test, so text that parses after all is recorded as a failure and
  // whatever was printed is still returned.
  EXPECT_THROW(parse(text, &console), std::exception) << text;
  return console;
}

// The actions of one component written after a minimal header.
std::vector<Tp2Action> actions_of(const std::string& actions) {
  Tp2File f = parse("BACKUP ~b~ AUTHOR ~a~ BEGIN ~c~\n" + actions);
  EXPECT_EQ(f.components.size(), 1u);
  // The check above is not fatal, so an empty component list must be handled here instead of
  // indexing into it.
  return f.components.empty() ? std::vector<Tp2Action>{} : f.components[0].actions;
}

Strings::StringSource lit(const std::string& s) { return Strings::local_string(s); }
// An atom keeps its text exactly as written: 0x10 stays "0x10" in the tree and becomes a number
// only when the expression is evaluated.
Tp2Expr atom(const std::string& s) { return Tp2Expr{ExprAtom{s}}; }
// Operands are taken by value and moved into the node, so calls can be nested to spell out a whole
// tree, and a named operand can be used again in other trees.
Tp2Expr bin(ExprOp op, Tp2Expr a, Tp2Expr b) {
  return Tp2Expr{ExprBinary{op, std::move(a), std::move(b)}};
}
Tp2Expr neg(Tp2Expr a) { return Tp2Expr{ExprNot{std::move(a)}}; }

TEST_F(Tp2ParseTest, HeaderAloneHasNoFlagsLanguagesOrComponents) {
  Tp2File f = parse("BACKUP ~mymod/backup~ AUTHOR ~me@example.org~");
  // Paths and names keep their case and slashes.
  EXPECT_EQ(f.backup_dir, "mymod/backup");
  EXPECT_EQ(f.author, "me@example.org");
  EXPECT_TRUE(f.flags.empty());
  EXPECT_TRUE(f.allow_missing.empty());
  EXPECT_TRUE(f.languages.empty());
  EXPECT_TRUE(f.components.empty());
}

TEST_F(Tp2ParseTest, FlagsAllowMissingLanguagesAndComponentsInFileOrder) {
  Tp2File f = parse(
      "// a mod\n"
      "BACKUP ~mymod/backup~\n"
      "AUTHOR ~me~\n"
      "AUTO_TRA ~mymod/%s~\n"
      "MENU_STYLE ~1~\n"
      "ASK_EVERY_COMPONENT\n"
      "ALWAYS PRINT ~hello~ END\n"
      "ALLOW_MISSING ~a.itm~ ~b.cre~\n"
      "LANGUAGE ~English~ ~english~ ~mymod/english/setup.tra~ ~mymod/english/x.tra~\n"
      "LANGUAGE ~Deutsch~ ~german~\n"
      "BEGIN @1\n"
      "  MKDIR ~mymod/out~\n"
      "BEGIN ~Second~ [SND] ~Zweite~\n");
  // Flags share one list in the order written, whatever their kind. ALWAYS carries its own list of
  // actions, closed by END.
  std::vector<Tp2Flag> flags = {AutoTra{"mymod/%s"}, MenuStyle{"1"}, AskEveryComponent{},
                                Always{{Tp2Action{Print{lit("hello")}}}}};
  EXPECT_EQ(f.flags, flags);
  // Names after ALLOW_MISSING are stored in upper case, unlike the other texts in this script.
  EXPECT_EQ(f.allow_missing, (std::vector<std::string>{"A.ITM", "B.CRE"}));
  ASSERT_EQ(f.languages.size(), 2u);
  // The first two texts after LANGUAGE have fields of their own and all that follow form the list
  // of TRA files. The second language gives none and gets an empty list.
  EXPECT_EQ(f.languages[0], (Tp2Language{"English", "english",
                                         {"mymod/english/setup.tra", "mymod/english/x.tra"}}));
  EXPECT_EQ(f.languages[1], (Tp2Language{"Deutsch", "german", {}}));
  ASSERT_EQ(f.components.size(), 2u);
  EXPECT_EQ(f.components[0].name, Strings::tra_ref(1));  // resolved once a language is chosen
  // A component's actions run up to the next BEGIN, so MKDIR belongs to the first one only.
  EXPECT_EQ(f.components[0].actions, (std::vector<Tp2Action>{{Mkdir{{"mymod/out"}}}}));
  // The arguments are a text, its sound, the second text and its sound. The sound [SND] stays with
  // the first text and is not copied to the second when that has none of its own.
  EXPECT_EQ(f.components[1].name, Strings::local_string("Second", "SND", "Zweite", ""));
  EXPECT_TRUE(f.components[1].actions.empty());
}

TEST_F(Tp2ParseTest, EveryAction) {
  // One script holds the actions back to back without separators, so each must also stop at the
  // right token: the lists after COPY, COMPILE and MKDIR end at the next keyword.
  std::vector<Tp2Action> got = actions_of(
      "COPY ~a~ ~b~ ~c~ ~d~ WRITE_BYTE ~0~ ~1~ IF ~x~\n"
      "COPY_EXISTING ~sw1h01.itm~ ~override~ SAY DESC #5 UNLESS ~y~ IF_SIZE_IS ~0x64~\n"
      "COPY_EXISTING_REGEXP ~sw.*~ ~override~ IF_EVAL ~1~\n"
      "COPY_RANDOM ~a.itm~ ~b.itm~ REPLACE ~x~ ~text~\n"
      "RANDOM_SEED ~0x10~\n"
      "COMPILE ~a.d~ ~b.baf~ USING ~%s/a.tra~\n"
      "COMPILE ~c.d~\n"
      "MKDIR ~d1~ ~d2~\n"
      "REQUIRE_FILE ~r~ @2\n"
      "FORBID_FILE ~f~ ~msg~\n"
      "APPEND ~x.2da~ ~row 1~ UNLESS ~row~\n"
      "APPEND_COL ~x.2da~ ~a $ \tb~\n"
      "EXTEND_TOP ~s.bcs~ ~t.baf~ REPLACE_TEXTUALLY ~a~ ~b~ USING ~u.tra~\n"
      "EXTEND_BOTTOM ~s.bcs~ ~t.baf~\n"
      "EXTEND_TOP_REGEXP ~s.*~ ~t.baf~\n"
      "EXTEND_BOTTOM_REGEXP ~s.*~ ~t.baf~ REPLACE_BCS_BLOCK ~o.bcs~ ~n.bcs~\n"
      "AT_EXIT ~VIEW x~ AT_INTERACTIVE_EXIT ~ie~ AT_UNINSTALL ~u~ AT_INTERACTIVE_UNINSTALL ~iu~\n"
      "ADD_MUSIC ~song~ ~music/song.mus~\n"
      "STRING_SET ~12~ ~new~\n"
      "UNINSTALL ~other.tp2~ ~3~\n"
      "FAIL @7\n"
      "PRINT #3\n");
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // The two flags of Copy say whether it is an existing-file copy and whether names are patterns;
  // those of Extend say top or bottom, then pattern or not. IF_SIZE_IS and RANDOM_SEED turn their
  // numbers into integers while parsing (0x64 gives 100, 0x10 gives 16), whereas offsets and
  // values of patches stay expressions. The APPEND_COL text splits at runs of blanks and tabs, and
  // a lone $ stands for an empty cell, so "a $ \tb" gives "a", "", "b".
  std::vector<Tp2Action> want = {
      {Copy{false, false, Pairs{{"a", "b"}, {"c", "d"}},
            {WriteInt{1, atom("0"), atom("1")}}, {IfContains{"x"}}}},
      {Copy{true, false, Pairs{{"sw1h01.itm", "override"}}, {Say{"DESC", Strings::tlk_index(5)}},
            {Unless{"y"}, IfSizeIs{100}}}},
      {Copy{true, true, Pairs{{"sw.*", "override"}}, {}, {IfEval{atom("1")}}}},
      {CopyRandom{{"a.itm", "b.itm"}, {Replace{"x", lit("text")}}}},
      {RandomSeed{16}},
      {Compile{{"a.d", "b.baf"}, {"%s/a.tra"}}},
      {Compile{{"c.d"}, {}}},
      {Mkdir{{"d1", "d2"}}},
      {RequireFile{"r", Strings::tra_ref(2)}},
      {ForbidFile{"f", lit("msg")}},
      {Append{"x.2da", "row 1", {Unless{"row"}}}},
      {AppendCol{"x.2da", {"a", "", "b"}, {}}},
      {Extend{true, false, "s.bcs", "t.baf", {ReplaceTextually{"a", "b"}}, {"u.tra"}}},
      {Extend{false, false, "s.bcs", "t.baf", {}, {}}},
      {Extend{true, true, "s.*", "t.baf", {}, {}}},
      {Extend{false, true, "s.*", "t.baf", {ReplaceBcsBlock{"o.bcs", "n.bcs"}}, {}}},
      {AtExit{"VIEW x"}},
      {AtInteractiveExit{"ie"}},
      {AtUninstall{"u"}},
      {AtInteractiveUninstall{"iu"}},
      {AddMusic{"song", "music/song.mus"}},
      {StringSet{"12", lit("new")}},
      {Uninstall{"other.tp2", 3}},
      {Fail{Strings::tra_ref(7)}},
      {Print{Strings::tlk_index(3)}},
  };
  // Fatal on purpose: the loop below indexes both lists by the same number.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "action " << i;
}

TEST_F(Tp2ParseTest, EveryPatch) {
  // Both forms of a SAY or patch argument appear, bare words such as 0x1cc and texts between
  // tildes.
  std::vector<Tp2Action> got = actions_of(
      "COPY ~a~ ~b~\n"
      "  SAY 0x1cc ~bio~ REPLACE ~99~ ~t~ ~f~\n"
      "  REPLACE_TEXTUALLY ~x~ ~%y%~ REPLACE_BCS_BLOCK ~o~ ~n~\n"
      "  READ_BYTE ~0~ ~b~ READ_SHORT ~1~ ~s~ READ_LONG ~0x10~ ~l~\n"
      "  WRITE_BYTE ~0~ ~1~ WRITE_SHORT ~2~ ~-1~ WRITE_LONG ~0x20~ ~%l%~\n"
      "  WRITE_ASCII ~8~ ~NAME~ INSERT_BYTES ~0~ ~4~ DELETE_BYTES ~8~ ~4~\n");
  // The leading number of ReadInt and WriteInt is the width in bytes: 1 for BYTE, 2 for SHORT, 4
  // for LONG. SAY keeps its location as text, because it may be a name as well as a number. In
  // REPLACE the first text is the pattern, and the two after it are the two halves of one string.
  std::vector<Tp2Patch> want = {
      Say{"0x1cc", lit("bio")},
      Replace{"99", Strings::local_string("t", "", "f", "")},
      ReplaceTextually{"x", "%y%"},
      ReplaceBcsBlock{"o", "n"},
      ReadInt{1, atom("0"), "b"},
      ReadInt{2, atom("1"), "s"},
      ReadInt{4, atom("0x10"), "l"},
      WriteInt{1, atom("0"), atom("1")},
      WriteInt{2, atom("2"), atom("-1")},
      WriteInt{4, atom("0x20"), atom("%l%")},
      WriteAscii{atom("8"), "NAME"},
      InsertBytes{atom("0"), atom("4")},
      DeleteBytes{atom("8"), atom("4")},
  };
  ASSERT_EQ(got.size(), 1u);
  // std::get throws if the action is anything but a Copy, which fails the test without reading a
  // wrong member.
  EXPECT_EQ(std::get<Copy>(got[0].v).patches, want);
}

TEST_F(Tp2ParseTest, AddKitKeepsItsTextsInOrder) {
  // Nearly every argument has a text of its own, so two swapped fields cannot compare equal by
  // accident.
  std::vector<Tp2Action> got = actions_of(
      "ADD_KIT ~MYKIT~ ~t2~ ~t3 x~ ~t4~ ~t5~ ~t6~ ~t7~ ~t8~ ~t9~ ~mymod/mykit.2da~ ~K_F_H~\n"
      "  ~0x00004000 2~ ~MK~ ~1 $ 2~\n"
      "  SAY ~lower~ SAY ~Mixed~ SAY @3\n");
  KitDefinition k;
  k.name = "MYKIT";
  k.clasweap = "t2";
  // A blank inside this text does not split it, in contrast to stweap below.
  k.weapprof = "t3 x";
  k.abclasrq = "t4";
  k.abclsmod = "t5";
  k.abdcdsrq = "t6";
  k.abdcscrq = "t7";
  k.alignmnt = "t8";
  k.dualclas = "t9";
  k.kit_file = "mymod/mykit.2da";
  k.include_in = "K_F_H";
  k.kitlist_tail = "0x00004000 2";
  k.abbreviation = "MK";
  // Split like an APPEND_COL text: "1 $ 2" gives three cells, the middle one empty.
  k.stweap = {"1", "", "2"};
  // The three SAY texts are told apart by position alone: lower, mixed, help.
  k.lower = lit("lower");
  k.mixed = lit("Mixed");
  k.help = Strings::tra_ref(3);
  EXPECT_EQ(got, (std::vector<Tp2Action>{{AddKit{k}}}));
}

TEST_F(Tp2ParseTest, ActionIfWithAndWithoutElse) {
  // The second action spreads its condition over two lines and nests another ACTION_IF, whose own
  // END must not close the outer block.
  std::vector<Tp2Action> got = actions_of(
      "ACTION_IF FILE_EXISTS ~a~ THEN BEGIN PRINT ~yes~ END\n"
      "ACTION_IF NOT FILE_EXISTS_IN_GAME ~x.itm~ AND FILE_SIZE ~f~ ~10~ OR\n"
      "    (FILE_CONTAINS ~f~ ~ab*c~) THEN BEGIN\n"
      "  ACTION_IF FILE_EXISTS ~b~ THEN BEGIN END\n"
      "END ELSE BEGIN PRINT ~no~ END\n");
  Tp2Condition not_in_game{CondNot{Tp2Condition{FileExistsInGame{"x.itm"}}}};
  Tp2Condition size{FileSize{"f", 10}};
  Tp2Condition contains{FileContains{"f", "ab*c"}};
  // NOT covers only the FILE_EXISTS_IN_GAME test, and OR binds tighter than AND. "NOT g AND s OR
  // c" therefore reads as (NOT g) AND (s OR c).
  Tp2Condition cond{CondAnd{not_in_game, Tp2Condition{CondOr{size, contains}}}};
  // An absent ELSE and an empty THEN block both give an empty action list. The ELSE goes to the
  // outer ACTION_IF because the inner one has already ended.
  std::vector<Tp2Action> want = {
      {ActionIf{Tp2Condition{FileExists{"a"}}, {{Print{lit("yes")}}}, {}}},
      {ActionIf{cond, {{ActionIf{Tp2Condition{FileExists{"b"}}, {}, {}}}}, {{Print{lit("no")}}}}},
  };
  EXPECT_EQ(got, want);
}

TEST_F(Tp2ParseTest, ConditionGrouping) {
  auto cond_of = [](const std::string& c) {
    std::vector<Tp2Action> a = actions_of("ACTION_IF " + c + " THEN BEGIN END");
    // Anything but a single action gives a default condition, so that a bad parse is reported by
    // the comparison and not by reading past the list.
    return a.size() == 1 ? std::get<ActionIf>(a[0].v).condition : Tp2Condition{};
  };
  // Texts without blanks need no tildes, so the bare a, b and c below parse as file names.
  Tp2Condition a{FileExists{"a"}}, b{FileExists{"b"}}, c{FileExists{"c"}};
  // OR binds tighter than AND, the reverse of C++: a AND b OR c is a AND (b OR c).
  EXPECT_EQ(cond_of("FILE_EXISTS a AND FILE_EXISTS b OR FILE_EXISTS c"),
            (Tp2Condition{CondAnd{a, Tp2Condition{CondOr{b, c}}}}));
  // The same rule with the operators swapped; reading from left to right alone would explain this
  // result but not the one before.
  EXPECT_EQ(cond_of("FILE_EXISTS a OR FILE_EXISTS b AND FILE_EXISTS c"),
            (Tp2Condition{CondAnd{Tp2Condition{CondOr{a, b}}, c}}));
  EXPECT_EQ(cond_of("NOT FILE_EXISTS a AND FILE_EXISTS b"),
            (Tp2Condition{CondAnd{Tp2Condition{CondNot{a}}, b}}));
  // Equal operators group from the left.
  EXPECT_EQ(cond_of("FILE_EXISTS a AND FILE_EXISTS b AND FILE_EXISTS c"),
            (Tp2Condition{CondAnd{Tp2Condition{CondAnd{a, b}}, c}}));
  // Without the parentheses NOT would take only the first test.
  EXPECT_EQ(cond_of("NOT (FILE_EXISTS a OR FILE_EXISTS b)"),
            (Tp2Condition{CondNot{Tp2Condition{CondOr{a, b}}}}));
}

TEST_F(Tp2ParseTest, ExpressionGrouping) {
  // IF_EVAL takes exactly one expression, so the whole text has to end up in the first condition
  // of the COPY.
  auto expr_of = [](const std::string& e) {
    std::vector<Tp2Action> a = actions_of("COPY ~x~ ~y~ IF_EVAL " + e);
    if (a.size() != 1) return Tp2Expr{};
    return std::get<IfEval>(std::get<Copy>(a[0].v).conditions.at(0)).expr;
  };
  Tp2Expr a = atom("a"), b = atom("b"), c = atom("c"), d = atom("d");
  using O = ExprOp;
  struct Case {
    const char* text;
    Tp2Expr want;
  };
  // Multiplication and division bind tighter than addition and subtraction, but comparisons bind
  // tighter than addition: a + b > c is a + (b > c). Those operators group from the left. An
  // equals sign takes the single operand before it and everything after it, so a + b = c + d is a
  // + (b = (c + d)), and a = b = c nests to the right. NOT takes one operand, yet NOT a = b
  // negates the whole a = b, since the equality starts at that operand.
  const Case cases[] = {
      {"1 + 2 * 3", bin(O::Add, atom("1"), bin(O::Mul, atom("2"), atom("3")))},
      {"1 AND 0 OR 1", bin(O::And, atom("1"), bin(O::Or, atom("0"), atom("1")))},
      {"a OR b AND c", bin(O::And, bin(O::Or, a, b), c)},
      {"a - b - c", bin(O::Sub, bin(O::Sub, a, b), c)},
      {"a / b * c", bin(O::Mul, bin(O::Div, a, b), c)},
      {"a > b > c", bin(O::Greater, bin(O::Greater, a, b), c)},
      {"a + b > c", bin(O::Add, a, bin(O::Greater, b, c))},
      {"a >= b < c <= d", bin(O::LessEqual, bin(O::Less, bin(O::GreaterEqual, a, b), c), d)},
      {"a + b = c + d", bin(O::Add, a, bin(O::Equal, b, bin(O::Add, c, d)))},
      {"a = b = c", bin(O::Equal, a, bin(O::Equal, b, c))},
      {"NOT a = b", neg(bin(O::Equal, a, b))},
      {"a = b AND c", bin(O::Equal, a, bin(O::And, b, c))},
      {"(a + b) = c", bin(O::Equal, bin(O::Add, a, b), c)},
      {"(a = b) AND c", bin(O::And, bin(O::Equal, a, b), c)},
      {"NOT a + b", bin(O::Add, neg(a), b)},
      {"NOT NOT a > b", bin(O::Greater, neg(neg(a)), b)},
  };
  for (const Case& k : cases) EXPECT_EQ(expr_of(k.text), k.want) << k.text;
}

TEST_F(Tp2ParseTest, PatchExpressionsEndWhereTheNextBegins) {
  // Two expressions side by side: the first ends before a token that continues no
  // expression.
  std::vector<Tp2Action> got = actions_of(
      "COPY ~x~ ~y~ WRITE_LONG ~4~ + ~4~ (~1~ + ~2~) WRITE_BYTE ~0~ NOT ~1~");
  // The opening parenthesis cannot continue 4 + 4, so it ends the offset and starts the value 1 +
  // 2. NOT does the same after the offset 0 of the second patch.
  std::vector<Tp2Patch> want = {
      WriteInt{4, bin(ExprOp::Add, atom("4"), atom("4")),
               bin(ExprOp::Add, atom("1"), atom("2"))},
      WriteInt{1, atom("0"), neg(atom("1"))},
  };
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::get<Copy>(got[0].v).patches, want);
}

TEST_F(Tp2ParseTest, Integers) {
  struct Case {
    const char* text;
    int32_t want;
  };
  // Values are signed 32-bit integers. The prefixes 0x, 0B and 0o select base 16, 2 and 8 (0B101
  // is 5, 0o17 is 15) and underscores are ignored. A hexadecimal number may fill all 32 bits, so
  // 0xFFFFFFFF is -1.
  const Case cases[] = {{"16", 16},         {"-5", -5},          {"0x10", 16},
                        {"0B101", 5},       {"0o17", 15},        {"1_000", 1000},
                        {"0xFFFFFFFF", -1}, {"-2147483648", INT32_MIN}};
  for (const Case& k : cases) {
    std::vector<Tp2Action> got = actions_of(std::string("RANDOM_SEED ~") + k.text + "~");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(std::get<RandomSeed>(got[0].v).seed, k.want) << k.text;
  }
}

TEST_F(Tp2ParseTest, ErrorsNameTheFileLineAndColumns) {
  struct Case {
    const char* text;
    const char* report;
  };
  const Case cases[] = {
      {"BACKUP ~b~ AUTHOR ~a~\nBEGIN ~c~\n  RANDOM_SEED ~abc~\n",
       "\n[mod.tp2] PARSE ERROR at line 3 column 15-19\nNear Text: ~abc~\n\tNot An Integer\n"},
      {"BACKUP ~b~ AUTHOR ~a~\nBEGIN ~c~ ACTION_IF FILE_SIZE ~f~ ~1x~ THEN BEGIN END\n",
       "\n[mod.tp2] PARSE ERROR at line 2 column 35-38\nNear Text: ~1x~\n\tNot An Integer\n"},
      {"BACKUP ~b~ AUTHOR ~a~\nBEGIN ~c~\nCOPY ~a~ ~b~ IF_SIZE_IS ~0x1_0000_0000~\n",
       "\n[mod.tp2] PARSE ERROR at line 3 column 25-39\nNear Text: ~0x1_0000_0000~\n"
       "\tNot An Integer\n"},
      {"BACKUP ~b~ AUTHOR ~a~\nBEGIN ~c~\nUNINSTALL ~x.tp2~ ~one~\n",
       "\n[mod.tp2] PARSE ERROR at line 3 column 19-23\nNear Text: ~one~\n\tNot An Integer\n"},
      {"BACKUP ~b~ AUTHOR ~a~\nBEGIN ~c~\n  COPY ~a~\n", 
       "\n[mod.tp2] PARSE ERROR at line 4 column 1-0\nNear Text: \n\tsyntax error\n"},
      {"AUTHOR ~a~ BACKUP ~b~",
       "\n[mod.tp2] PARSE ERROR at line 1 column 0-5\nNear Text: AUTHOR\n\tsyntax error\n"},
      {"BACKUP ~b~ AUTHOR ~a~\nBEGIN ~c~\n  WRITE_BYTE ~0~\n  PRINT ~x~",
       "\n[mod.tp2] PARSE ERROR at line 3 column 3-12\nNear Text: WRITE_BYTE\n"},
  };
  for (const Case& k : cases) {
    std::string report = failure_of(k.text);
    // Only the beginning is compared, so a report may go on after the expected part, as the last
    // case needs: it stops after the offending token.
    EXPECT_EQ(report.substr(0, std::string(k.report).size()), k.report) << k.text;
    EXPECT_NE(report.find("ERROR: parsing [mod.tp2]: Parsing.Parse_error"), std::string::npos)
        << report;
  }
}

TEST_F(Tp2ParseTest, ForcedStringWithoutAGameFails) {
  // The !5 form asks for a string number to be set while parsing, which needs a loaded game; it
  // must end in an error, not in a component without a name.
  std::string report = failure_of("BACKUP ~b~ AUTHOR ~a~ BEGIN !5 ~name~");
  EXPECT_NE(report.find("cannot set strings at this point: no game loaded"), std::string::npos)
      << report;
}

TEST_F(Tp2ParseTest, LiteralTextsAreCollectedForTheTranslationTools) {
  std::vector<Strings::LocalString> seen;
  // Tied to seen, which fills up while the text is parsed, so seen has to outlive it. The parsed
  // file itself is not needed.
  Dparser::LiteralCollection collecting{seen};
  TestSupport::Printed printed;
  Util::parse_text_with<Tp2File>(
      "mod.tp2",
      "BACKUP ~b~ AUTHOR ~a~ BEGIN ~Name~ PRINT ~Hi~ [S] FAIL @1 PRINT ~Name~\n"
      "COPY ~a~ ~b~ SAY ~0~ ~m~ ~f~",
      "parsing .tp2 files",
      [&](Util::LexBuffer& lb) { return parse_tp2_collecting(lb, collecting); });
  // Literals are listed in the order they first appear, and the second ~Name~ adds nothing. The
  // reference @1, the COPY paths and the SAY location are not texts and stay out. A single text
  // fills both halves, sound included, while ~m~ ~f~ keeps two different ones.
  std::vector<Strings::LocalString> want = {
      {"Name", "", "Name", ""}, {"Hi", "S", "Hi", "S"}, {"m", "", "f", ""}};
  EXPECT_EQ(seen, want);
}

// ---- the install log --------------------------------------------------------------------

std::vector<InstallLogEntry> parse_log(const std::string& text) {
  // Whatever the parser prints is taken and dropped on both paths, since the log tests compare
  // entries or expect an exception.
  TestSupport::Printed printed;
  try {
    auto r = Util::parse_text_with<std::vector<InstallLogEntry>>(
        "Zorvu.log", text, "parsing .log files", parse_install_log);
    printed.take();
    return r;
  } catch (...) {
    printed.take();
    throw;
  }
}

TEST_F(Tp2ParseTest, InstallLog) {
  // An empty log is valid and means that nothing is installed.
  EXPECT_TRUE(parse_log("").empty());
  // Comment lines are skipped even if they contain a complete entry, as the uninstalled one does.
  // The last line ends in \r\n, which must not disturb its numbers.
  std::vector<InstallLogEntry> got = parse_log(
      "// Log of Currently Installed Zorvu Mods\n"
      "// The top of the file is the 'oldest' mod\n"
      "// ~TP2_File~ #language_number #component_number\n"
      "~SETUP-MYMOD.TP2~ #0 #0\n"
      "// Recently Uninstalled: ~SETUP-MYMOD.TP2~ #0 #1\n"
      "~mods/Other.tp2~ #1 #12\r\n");
  // The first number is the language and the second the component. Paths keep their case, and
  // entries read from a log count as installed.
  std::vector<InstallLogEntry> want = {
      {"SETUP-MYMOD.TP2", 0, 0, InstallState::Installed},
      {"mods/Other.tp2", 1, 12, InstallState::Installed},
  };
  EXPECT_EQ(got, want);
  // Both numbers are required and both must be written with #. A TP2 script is no log either,
  // although it goes through the same lexer buffer.
  EXPECT_THROW(parse_log("~A.TP2~ #0\n"), std::exception);
  EXPECT_THROW(parse_log("~A.TP2~ #0 @1\n"), std::exception);
  EXPECT_THROW(parse_log("BACKUP ~b~ AUTHOR ~a~\n"), std::exception);
}

// The log the program writes reads back as the installed entries, whatever bytes their
// paths hold: a NUL byte is written too, and a line break in a removed entry's path stays
// inside its comment instead of starting entries of its own.
TEST_F(Tp2ParseTest, InstallLogTextReadsBack) {
  // The length is given because the constructor would otherwise stop at the NUL: A, NUL, B, dot,
  // T, P and 2 make 7 bytes.
  const std::string nul("A\0B.TP2", 7);
  // Each path holds something that could break the format: a NUL byte, a line break followed by a
  // well-formed entry, and the tilde that normally encloses a path.
  const std::vector<InstallLogEntry> log = {
      {nul, 0, 1, InstallState::Installed},
      {"x\n~EVIL.TP2~ #0 #0\n", 0, 2, InstallState::Permanently_Uninstalled},
      {"Q~X.TP2", 2, 3, InstallState::Installed}};
  // The removed entry must not come back, and neither may the ~EVIL.TP2~ line within its path.
  const std::vector<InstallLogEntry> want = {{nul, 0, 1, InstallState::Installed},
                                             {"Q~X.TP2", 2, 3, InstallState::Installed}};
  const std::string text = Tp::install_log_text(log, false);
  EXPECT_EQ(parse_log(text), want) << text;
}

TEST_F(Tp2ParseTest, WholeFilesThroughTheParseDriver) {
  TestSupport::Printed printed;
  TestSupport::TempDir dir;
  dir.write("setup-mod.tp2", "BACKUP ~b~ AUTHOR ~a~ BEGIN ~one~ PRINT ~x~\n");
  // The remaining log tests parse strings; this file also exercises opening and reading from disk.
  dir.write("Zorvu.log", "~SETUP-MOD.TP2~ #0 #0\n");
  std::string tp2 = dir / "setup-mod.tp2";
  std::string log = dir / "Zorvu.log";
  printed.take();
  Tp2File file = read_tp2_file(tp2, nullptr);
  std::vector<InstallLogEntry> entries = read_install_log_file(log);
  printed.take();
  EXPECT_EQ(file.components.size(), 1u);
  EXPECT_EQ(entries.size(), 1u);
  printed.take();
  // A missing file has to end in an exception, not in an empty model.
  EXPECT_THROW(read_tp2_file(dir.path() + "/missing.tp2", nullptr), std::exception);
  printed.take();
}

}  // namespace

namespace {

// The keywords only D files know stay plain words here; translation numbers may be
// negative.
TEST_F(Tp2ParseTest, LaterDialogueKeywordsAreWordsAndReferencesMayBeNegative) {
  // COPY reads its words in pairs, so these four make two source and target pairs. If one were
  // taken for a keyword, the list would end early or the parse would fail.
  std::vector<Tp2Action> got = actions_of("COPY I_C_T2 ADD_TRANS_ACTION INTERJECT_COPY_TRANS2 x\nFAIL @-1000\n");
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  std::vector<Tp2Action> want = {
      {Copy{false, false, Pairs{{"I_C_T2", "ADD_TRANS_ACTION"}, {"INTERJECT_COPY_TRANS2", "x"}}, {}, {}}},
      {Fail{Strings::tra_ref(-1000)}},
  };
  EXPECT_EQ(got, want);
}

}  // namespace
