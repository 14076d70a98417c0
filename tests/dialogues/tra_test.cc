// Translation files: their pairs, loading them into the current translations, and the
// command line's TRA inputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogues/dparser.h"
#include "driver/compilers.h"
#include "foundation/parse.h"
#include "resources/game_files.h"
#include "scripts/baf_test_game.h"
#include "strings/strings.h"
#include "support/cli.h"
#include "support/printed.h"

namespace {

using Strings::TranslationPair;

// gtest builds a new fixture object for each test, so translations loaded in one test do not reach
// the next.
struct TraTest : ::testing::Test {
  // Each test's strings: one empty translation table and no queue.
  Strings::RunStrings strings;
};

// Reads the text as a file named test.tra and returns its pairs without adding them to any
// translations. The console text is stored even when the parse throws, so a test can check both
// the exception and the report.
std::vector<TranslationPair> parse(const std::string& text, std::string* console = nullptr) {
  TestSupport::Printed messages;
  std::vector<TranslationPair> pairs;
  try {
    pairs = Util::parse_text_with<std::vector<TranslationPair>>(
        "test.tra", text, "parsing .tra files",
        [](Util::LexBuffer& lb) { return Dparser::parse_tra(lb, nullptr); });
  } catch (...) {
    std::string out = messages.take();
    if (console) *console = out;
    throw;
  }
  std::string out = messages.take();
  if (console) *console = out;
  return pairs;
}

TEST_F(TraTest, PairsInFileOrderWithReferencesKept) {
  // Even while strings are resolved at once, @N on the right stays a reference: it may
  // name a translation of the same file.
  BafTest::Game g;
  // The number 1 is given twice and both pairs are returned; which one counts is settled later,
  // when translations are looked up. A double quote between tildes is an ordinary character of the
  // text.
  std::vector<TranslationPair> got = parse(
      "// header\n"
      "@1 = ~a~ @1 = ~b~\n"
      "@2 = #5\n"
      "@3 = @1 /* later */\n"
      "@4 = ~him~ [SND1] \"her\" [SND2]\n"
      "@5 = ~\"quoted\"~ [X]\n");
  std::vector<TranslationPair> want = {
      {1, Strings::local_string("a")},
      {1, Strings::local_string("b")},
      {2, Strings::tlk_index(5)},
      {3, Strings::tra_ref(1)},
      {4, Strings::local_string("him", "SND1", "her", "SND2")},
      {5, Strings::local_string("\"quoted\"", "X")},
  };
  EXPECT_EQ(got, want);
  // Reading literals must not queue them as new strings, even though a game is present.
  EXPECT_TRUE(g.strings().queue.empty());
  EXPECT_TRUE(parse("").empty());
  EXPECT_TRUE(parse("  // nothing but a comment").empty());
}

TEST_F(TraTest, SyntaxErrorsAreReportedWhereTheyAre) {
  struct Case {
    const char* text;
    const char* header;
  } cases[] = {
            // A word after a text is its female form; what follows it is the error.
      {"@1 = ~a~\nb = ~c~", "[test.tra] PARSE ERROR at line 2 column 3-3\nNear Text: =\n"},
      {"@1 = ~a~\n  ) = ~b~", "[test.tra] PARSE ERROR at line 2 column 3-3\nNear Text: )\n"},
      {"@1 ~a~", "[test.tra] PARSE ERROR at line 1 column 3-5\nNear Text: ~a~\n"},
      {"@1 =", "[test.tra] PARSE ERROR at line 1 column 3-3\nNear Text: \n"},
      {"@1 = BEGIN", "[test.tra] PARSE ERROR at line 1 column 5-9\nNear Text: BEGIN\n"},
      {"@1 = ~a", "[test.tra] LEXER ERROR at line 1 column 5-5\nNear Text: ~\n"},
  };
  for (const Case& c : cases) {
    std::string console;
    EXPECT_THROW(parse(c.text, &console), Util::ParseError) << c.text;
    // A report opens with a newline, so index 1 means that this header comes first.
    EXPECT_EQ(console.find(c.header), 1u) << console;
    EXPECT_NE(console.find("ERROR: parsing [test.tra]: Parsing.Parse_error\n"), std::string::npos);
  }
}

TEST_F(TraTest, LoadingAddsToTheCurrentTranslations) {
  TestSupport::Printed messages;
  TestSupport::TempDir dir;
  dir.write("a.tra", "@1 = ~first~ @2 = ~two~ @1 = ~again~");
  dir.write("b.tra", "@2 = ~override~");
  dir.write("empty.tra", "");
  messages.take();
  Load::Game game;
  const Strings::Resolver resolving{game, strings};
  // A missing file and an empty one are both passed over without a message or an exception.
  Main::load_tra_file(dir / "missing.tra", resolving);
  Main::load_tra_file(dir / "empty.tra", resolving);
  EXPECT_EQ(messages.take(), "");
  EXPECT_TRUE(Strings::current_translation_pairs(strings).empty());

  messages.take();
  Main::load_tra_file(dir / "a.tra", resolving);
  Main::load_tra_file(dir / "b.tra", resolving);
  std::string out = messages.take();
  // The number reported is that of the pairs in the file, not of distinct numbers: a.tra defines
  // @1 twice and counts 3.
  EXPECT_NE(out.find("[" + dir / "a.tra" + "] has 3 translation strings\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("[" + dir / "b.tra" + "] has 1 translation strings\n"), std::string::npos)
      << out;
  // The latest definition wins, within one file (the second @1 of a.tra) and across files (@2 of
  // b.tra, loaded after a.tra).
  EXPECT_EQ(Strings::find_translation(strings, 1), Strings::local_string("again"));
  EXPECT_EQ(Strings::find_translation(strings, 2), Strings::local_string("override"));
  // Overridden pairs stay in the list, so 3 from a.tra and 1 from b.tra make 4.
  EXPECT_EQ(Strings::current_translation_pairs(strings).size(), 4u);

  // A broken file adds nothing and fails.
  dir.write("bad.tra", "@7 = ~x~ @8 ~y~");
  messages.take();
  EXPECT_THROW(Main::load_tra_file(dir / "bad.tra", resolving), Util::ParseError);
  messages.take();
  // @7 was read before the fault at @8, yet it is absent, since pairs are added only once the
  // whole file has parsed.
  EXPECT_FALSE(Strings::find_translation(strings, 7));
}

// Runs the program itself in a directory with a small key file and a string table of two entries,
// and checks its output and the report it writes.
TEST(TraCli, TranslationInputsFeedTheTranslationTest) {
  TestSupport::TempDir dir;
  dir.write("CHITIN.KEY", TestGame::key_file({}, {}));
  dir.write("dialog.tlk", TestGame::tlk_file({{"zero"}, {"one", "SND"}}));
  // ~one~ [SND] agrees with entry 1 in both text and sound, so @1 can be found as #1, and @3
  // reaches the same entry through @1. No entry holds the text of @2.
  dir.write("a.tra", "@1 = ~one~ [SND]\n@2 = ~new text~\n@3 = @1\n");
  // A reference to a pair defined earlier in the same file resolves through it.
  dir.write("b.TRA", "@4 = #0\n@5 = @4\n");
  TestSupport::RunOptions o;
  o.cwd = dir.path();
  auto r = TestSupport::run_zorvu({"--transin", "a.tra", "b.TRA", "--testtrans", "--textout",
                                   "report.txt"},
                                  o);
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("[a.tra] has 3 translation strings\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[b.TRA] has 2 translation strings\n"), std::string::npos) << r.out;
  std::string report = dir.read("report.txt");
  for (const char* line : {"@1 is #1\n", "@3 is #1\n", "@4 is #0\n", "@5 is #0\n"})
    EXPECT_NE(report.find(line), std::string::npos) << report;
  // @2 matches no entry of the table, so the report has no line for it.
  EXPECT_EQ(report.find("@2 is"), std::string::npos) << report;

  // The second line lacks its equals sign, so the error is at ~b~, columns 4-6. Only the printed
  // messages are checked here, not the exit status.
  dir.write("bad.tra", "@1 = ~a~\n@2 ~b~\n");
  r = TestSupport::run_zorvu({"--transin", "bad.tra"}, o);
  EXPECT_NE(r.out.find("[bad.tra] PARSE ERROR at line 2 column 4-6\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("ERROR: parsing [bad.tra]: Parsing.Parse_error\n"), std::string::npos)
      << r.out;
}

}  // namespace
