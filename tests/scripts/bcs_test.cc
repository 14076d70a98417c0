/*
 * Checks that BCS text is read into a Bcs::Script and written back, with objects in the
 * twelve-number form of a game without SUBRACE.IDS or the thirteen-number form of a game with it.
 * Well-formed text goes through read_bcs, and then its fields or the text from bcs_text are
 * compared. Malformed text goes through report_of, which hands back the console report of the
 * failed read. One test runs the direct reader and the grammar over the same texts and compares
 * their results.
 */
#include "scripts/bcs.h"

#include <gtest/gtest.h>

#include <optional>

#include "foundation/failure.h"
#include "script_game.h"
#include "support/printed.h"

namespace {

using ScriptTest::bcs_text;
using ScriptTest::read_bcs;

// Returns what reading `text` printed. The read must throw; if it does not, the test is marked
// failed but the output is still returned, so the caller's own comparison runs too.
std::string report_of(const std::string& text) {
  TestSupport::Printed messages;
  messages.take();
  bool failed = false;
  try {
    read_bcs(text);
  } catch (const std::exception&) {
    failed = true;
  }
  std::string out = messages.take();
  EXPECT_TRUE(failed) << text;
  return out;
}

// The twelve numbers are seven target fields and five identifiers, followed by the name. The
// thirteen-number form adds a subrace, a rectangle before the name and two numbers after it.
const char* const empty12 = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n";
const char* const empty13 = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 0 [-1.-1.-1.-1] \"\" 0 0 OB\n";

// One block with a trigger and an action, in the text print_bcs writes for a game
// without SUBRACE.IDS.
const std::string script12 =
    "SC\nCR\nCO\n"
    "TR\n16396 0 1 0 0 \"Var\" \"GLOBAL\" OB\n2 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\nTR\n"
    "TR\n31 2 0 -5 7 \"\" \"\" OB\n255 4 1 202 1 2 3 17 2 0 0 0 \"Imoen\"OB\nTR\n"
    "CO\nRS\nRE\n100"
    "AC\n7OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\nOB\n0 0 0 0 0 0 0 1 0 0 0 0 \"\"OB\n" +
    std::string(empty12) + "3 10 -20 4 5\"MONST\" \"\" AC\n"
    "RE\nRS\nCR\nSC\n";

TEST(BcsTest, EmptyScripts) {
  EXPECT_TRUE(read_bcs("").blocks.empty());
  EXPECT_TRUE(read_bcs("SC\nSC\n").blocks.empty());
  EXPECT_TRUE(read_bcs(" /* a /* nested */ comment */ SC // done\nSC").blocks.empty());
  EXPECT_EQ(bcs_text(false, Bcs::Script{}), "SC\nSC\n");
  EXPECT_EQ(bcs_text(true, Bcs::Script{}), "SC\nSC\n");
}

TEST(BcsTest, ReadsTwelveNumberFormAndWritesItBackExactly) {
  Bcs::Script s = read_bcs(script12);
  ASSERT_EQ(s.blocks.size(), 1u);
  const auto& cr = s.blocks[0];
  // Stops the test on a wrong count, before the code below indexes the second trigger.
  ASSERT_EQ(cr.triggers.size(), 2u);
  EXPECT_EQ(cr.triggers[0].id, 16396);
  EXPECT_TRUE(cr.triggers[0].negated);
  EXPECT_EQ(cr.triggers[0].string1, "Var");
  EXPECT_EQ(cr.triggers[0].string2, "GLOBAL");
  EXPECT_EQ(cr.triggers[0].object.ea, 2);
  const auto& t = cr.triggers[1];
  // A trigger's numbers are id, param1, flags, param2, param3, so 31 2 0 -5 7 gives param1 2, no
  // negation, param2 -5 and param3 7.
  EXPECT_EQ(t.param1, 2);
  EXPECT_EQ(t.param2, -5);
  EXPECT_EQ(t.param3, 7);
  EXPECT_EQ(t.object.class_id, 202);
  EXPECT_EQ(t.object.alignment, 3);
  EXPECT_EQ(t.object.identifiers[0], 17);
  EXPECT_EQ(t.object.identifiers[1], 2);
  EXPECT_EQ(t.object.name, "Imoen");
  // The twelve-number form has no rectangle, so the reader fills in the empty one.
  EXPECT_EQ(t.object.rect, Bcs::empty_rect());
  ASSERT_EQ(cr.responses.size(), 1u);
  EXPECT_EQ(cr.responses[0].weight, 100);
  // Three objects come first: the actor, object1 and object2. Then 3 10 -20 4 5 is param1, the two
  // coordinates of the point, param2 and param3.
  const auto& a = cr.responses[0].actions.at(0);
  EXPECT_EQ(a.id, 7);
  EXPECT_EQ(a.object1.identifiers[0], 1);
  EXPECT_EQ(a.param1, 3);
  EXPECT_EQ(a.point, (Bcs::Point{10, -20}));
  EXPECT_EQ(a.param2, 4);
  EXPECT_EQ(a.param3, 5);
  EXPECT_EQ(a.string1, "MONST");
  EXPECT_EQ(bcs_text(false, s), script12);
}

TEST(BcsTest, ThirteenNumberFormRoundTripsWithSubraceAndClass) {
  const std::string text =
      "SC\nCR\nCO\nTR\n1 0 0 0 0 \"\" \"\" "
      "OB\n255 4 1 3 9 2 17 7 1 2 0 0 0 [10.20.30.40] \"Viconia\" 5 6 OB\nTR\n"
      "CO\nRS\nRE\n80RE\nRS\nCR\nSC\n";
  Bcs::Script s = read_bcs(text);
  const Bcs::ScriptObject& o = s.blocks.at(0).triggers.at(0).object;
  // Here the fourth number is the subrace and the class comes eighth, after the alignment. In the
  // twelve-number form the class is fourth, which is why 255 4 1 3 9 2 17 7 becomes 255 4 1 7 9 2
  // 17 at the end of this test.
  EXPECT_EQ(o.subrace, 3);
  EXPECT_EQ(o.specific, 9);
  EXPECT_EQ(o.alignment, 17);
  EXPECT_EQ(o.class_id, 7);
  EXPECT_EQ(o.identifiers[0], 1);
  EXPECT_EQ(o.rect, (Bcs::Rect{10, 20, 30, 40}));
  EXPECT_EQ(o.extra1, 5);
  EXPECT_EQ(o.extra2, 6);
  EXPECT_EQ(bcs_text(true, s), text);
  // Written for a game without SUBRACE.IDS: subrace, rectangle and trailing numbers go.
  EXPECT_NE(bcs_text(false, s).find("OB\n255 4 1 7 9 2 17 1 2 0 0 0 \"Viconia\"OB\n"),
            std::string::npos);
}

TEST(BcsTest, TwelveNumberObjectWrittenInThirteenNumberForm) {
  // The class 5 moves from fourth to eighth place, leaving 0 as the subrace. The short trigger is
  // written with its omitted numbers and strings filled in, and the object gains the empty
  // rectangle and two zeros.
  Bcs::Script s = read_bcs("SC\nCR\nCO\nTR\n1 0 OB\n0 0 0 5 0 0 0 0 0 0 0 0 \"\"OB\nTR\n"
                           "CO\nRS\nRS\nCR\nSC\n");
  EXPECT_EQ(bcs_text(true, s),
            "SC\nCR\nCO\nTR\n1 0 0 0 0 \"\" \"\" "
            "OB\n0 0 0 0 0 0 0 5 0 0 0 0 0 [-1.-1.-1.-1] \"\" 0 0 OB\nTR\nCO\nRS\nRS\nCR\nSC\n");
}

TEST(BcsTest, ShortTriggersFlagsAndDelimiters) {
  // The first trigger goes from param1 straight to its object, so its other fields take their
  // defaults.
  Bcs::Script s = read_bcs(
      "SC CR CO TR 16 0 " + std::string(empty12) + " TR "
      "TR 5 1 2 0 0 ~tilde~ \"two\nlines\" " + empty12 + " TR CO RS RS CR SC");
  const auto& ts = s.blocks.at(0).triggers;
  ASSERT_EQ(ts.size(), 2u);
  EXPECT_EQ(ts[0], (Bcs::Trigger{16, false, 0, 0, "", "", Bcs::empty_object(), 0}));
  EXPECT_FALSE(ts[1].negated);  // only a flag of 1 negates
  EXPECT_EQ(ts[1].string1, "tilde");
  EXPECT_EQ(ts[1].string2, "two\nlines");
  // Flags 2 and the tildes are not kept: the writer puts 0 for a trigger that is not negated and
  // encloses its strings in double quotes.
  std::string back = bcs_text(false, s);
  EXPECT_NE(back.find("TR\n5 1 0 0 0 \"tilde\" \"two\nlines\" OB"), std::string::npos) << back;
}

TEST(BcsTest, ActionWithoutStringsOrFifthNumber) {
  TestSupport::Printed messages;
  std::string named1 = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"first\"OB\n";
  std::string named2 = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"second\"OB\n";
  messages.take();
  // Four numbers instead of five: 1 is param1, 2 and 3 are the point, 4 is param2, and param3 is
  // missing. The read still succeeds, with param3 0, although the message it prints is headed
  // PARSE ERROR.
  Bcs::Script s = read_bcs("SC CR CO CO RS RE 1 AC 9" + std::string(empty12) + named1 +
                           named2 + "1 2 3 4 AC RE RS CR SC");
  std::string out = messages.take();
  EXPECT_NE(out.find("\tnon-optional ACTION parameter omitted, defaulting to 0\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("PARSE ERROR at line"), std::string::npos) << out;
  const Bcs::Action& a = s.blocks.at(0).responses.at(0).actions.at(0);
  EXPECT_EQ(a.param2, 4);
  EXPECT_EQ(a.param3, 0);
  // With no strings after the numbers, the names of the second and third objects become string1
  // and string2.
  EXPECT_EQ(a.string1, "first");
  EXPECT_EQ(a.string2, "second");
}

TEST(BcsTest, RejectsMalformedText) {
  // `report` is a fragment sought in the output, not the whole message. The rows separate lexer
  // failures from grammar failures: $ is an invalid character, while ( and ! get past the lexer
  // and end in a syntax error.
  struct Case {
    std::string text;
    const char* report;
  } cases[] = {
      {"SC CR CO TR 1 0 OB 0 0 0 0 0 0 0 0 0 0 0 \"\" OB TR CO RS RS CR SC",
       "OB list has 11 entries"},
      {"SC CR CO TR 1 0 OB 0 0 0 0 0 0 0 0 0 0 0 0 0 0 \"\" OB TR CO RS RS CR SC",
       "OB list has 14 entries"},
      {"SC XY SC", "invalid keyword [XY]"},
      {"SC sc SC", "invalid keyword [sc]"},
      {"SC $ SC", "invalid character [$]"},
      {"SC \"open SC", "invalid character [\"]"},
      {"SC /* open", "unterminated comment"},
      {"SC ( SC", "syntax error"},
      {"SC ! SC", "syntax error"},
      {"SC CR SC", "syntax error"},
      {"SC SC SC", "syntax error"},
  };
  for (const auto& c : cases)
    EXPECT_NE(report_of(c.text).find(c.report), std::string::npos) << c.text;
}

TEST(BcsTest, ReportsPositionOfTheOffendingToken) {
  EXPECT_EQ(report_of("SC\n  XY"),
            "\n[test.bcs] LEXER ERROR at line 2 column 3-4\nNear Text: XY\n\t"
            "invalid keyword [XY]\n");
  EXPECT_EQ(report_of("SC\nCR /* open\nCO\nCR\nSC\n"),
            "\n[test.bcs] LEXER ERROR at line 2 column 4-10\nNear Text: /* open\n\t"
            "unterminated comment\n");
  // The tab counts up to column 8, and the two earlier SC words with their spaces take six more,
  // so the third SC covers 14-15.
  EXPECT_EQ(report_of("\tSC SC SC"),
            "\n[test.bcs] PARSE ERROR at line 1 column 14-15\nNear Text: SC\n\tsyntax error\n");
}

TEST(BcsTest, TextReadThroughTheParseDriverReportsEveryFailure) {
  TestSupport::Printed messages;
  messages.take();
  // Thirteen numbers call for two more after the name, but a single 5 follows. The output must
  // hold both a report with the position and a closing line that names the text and the failure.
  EXPECT_THROW(Bcs::read_bcs_text("short.bcs", "SC CR CO TR 1 0 OB 0 0 0 0 0 0 0 0 0 0 0 0 0 "
                                               "\"\" 5 OB TR CO RS RS CR SC"),
               Util::Failure);
  std::string out = messages.take();
  EXPECT_NE(out.find("\n[short.bcs]  ERROR at line 1"), std::string::npos) << out;
  EXPECT_NE(out.find("ERROR: parsing [short.bcs]: Failure(\"OB list of 13 entries needs two "
                     "numbers after its name, found 1\")\n"),
            std::string::npos)
      << out;
}

// The direct reader takes what the grammar reads without a word, giving the same script,
// and gives up on everything the grammar reports or warns about.
TEST(BcsTest, DirectReaderAgreesWithTheGrammar) {
  const std::string o12 = empty12, o13 = empty13;
  const std::string named = "OB 1 2 3 4 5 6 7 8 9 10 11 12 \"N\" OB ";
  // Mixes object forms within one action: twelve numbers, twelve with a name, then thirteen.
  // `tail` varies the integers and strings that follow them.
  auto action = [&](const std::string& tail) {
    return "SC CR CO CO RS RE 5 AC 7" + o12 + named + o13 + tail + " AC RE RS CR SC";
  };
  // The text with a NUL in it is built with an explicit length of 7, because conversion from a
  // plain literal would stop at the NUL.
  const std::string texts[] = {
      "", " \t\r\f\n// only a comment", "SC/**/SC", "SC /* a /* b */ c */ SC // x",
      script12, "SC CR CO TR 1 2" + o12 + "TR CO RS RS CR SC",
      "SC CR CO TR -1 4294967295 1 -2 3 ~a~ \"b\nc\" " + o13 + "TR CO RS RS CR SC",
      "SC CR CO TR 1 2 3 0 0 \"\" \"\"OB 0 0 0 0 0 0 0 0 0 0 0 0 0 \"\" 7 8 9 OB TR CO RS RS CR SC",
      "SC CR CO TR 1 2OB 0 0 0 0 0 0 0 0 0 0 0 0 [1.-2.3.4]\"x\" 5 OB TR CO RS RS CR SC",
      action("1 2 3 4 5"), action("1 2 3 4 5 \"one\""), action("1 2 3 4 5 \"one\" ~two~"),
      "SC CR CO CO RS RE 1 RE RE 2 RE RS CR CR CO CO RS RS CR SC",
      // Refused, reported or warned about by the grammar.
      action("1 2 3 4"), action("1 2 3 4 \"s\""), action("1 2 3 4 5 \"a\" \"b\" \"c\""),
      "SC CR CO TR 1 2 OB 0 0 0 0 0 0 0 0 0 0 0 \"\" OB TR CO RS RS CR SC",
      "SC CR CO TR 1 2 OB 0 0 0 0 0 0 0 0 0 0 0 0 0 0 \"\" OB TR CO RS RS CR SC",
      "SC CR CO TR 1 2 OB 0 0 0 0 0 0 0 0 0 0 0 0 0 \"\" 1 OB TR CO RS RS CR SC",
      "SC CR CO TR 1 2 3 4 5 \"\"" + o12 + "TR CO RS RS CR SC",
      "SC CR CO TR 1 2 OB 0 0 0 0 0 0 0 0 0 0 0 0 [1.2.3] \"\" OB TR CO RS RS CR SC",
      "SC SC SC", "SC", "SCSC", "SC. SC", "sc sc", "SC /* open", "SC / SC", "SC - SC",
      "SC \"open SC", "SC ~open\" SC", std::string("SC \0 SC", 7), "SC ( SC", "SC ! SC",
      "SC CR CO CO RS RS CR SC TR", "SC CR CO CO RS RE RE RS CR SC",
  };
  for (const std::string& text : texts) {
    std::optional<Bcs::Script> direct = Bcs::read_well_formed_bcs(text);
    TestSupport::Printed messages;
    // Stays empty when the grammar throws, which is how a refusal is told from a script below.
    std::optional<Bcs::Script> grammar;
    try {
      Util::LexBuffer lexer(text, "test.bcs");
      grammar = Bcs::parse_bcs_with_grammar(lexer);
    } catch (const std::exception&) {
    }
    const bool said_something = !messages.take().empty();
    // A script that came with a message counts as refused. With the tail 1 2 3 4 the grammar
    // returns an action with param3 0 but prints a warning, so the direct reader must return
    // nothing.
    EXPECT_EQ(direct.has_value(), grammar && !said_something) << text;
    if (direct && grammar) {
      EXPECT_TRUE(*direct == *grammar) << text;
    }
  }
}

TEST(BcsTest, NumbersWrapAtThirtyTwoBits) {
  // 4294967297 is 2^32 + 1 and wraps to 1; -2147483649 is one below the smallest int32 and wraps
  // to 2147483647.
  Bcs::Script s = read_bcs("SC CR CO TR 4294967297 -2147483649 " + std::string(empty12) +
                           " TR CO RS RS CR SC");
  EXPECT_EQ(s.blocks.at(0).triggers.at(0).id, 1);
  EXPECT_EQ(s.blocks.at(0).triggers.at(0).param1, 2147483647);
}

TEST(BcsTest, ScopedVariables) {
  EXPECT_TRUE(Bcs::has_scoped_variable(16399));
  EXPECT_TRUE(Bcs::has_scoped_variable(30));
  EXPECT_FALSE(Bcs::has_scoped_variable(16400));
  EXPECT_FALSE(Bcs::has_scoped_variable(31));
  using P = std::pair<std::string, std::string>;
  // The first six characters are the scope and the rest is the name, returned as name, then scope.
  // A string of six characters or fewer is taken whole as the scope.
  EXPECT_EQ(Bcs::split_scope("GLOBALmyvar"), (P{"myvar", "GLOBAL"}));
  EXPECT_EQ(Bcs::split_scope("LOCALS"), (P{"", "LOCALS"}));
  EXPECT_EQ(Bcs::split_scope("AB"), (P{"", "AB"}));
}

}  // namespace
