#include "resources/ids.h"

#include <gtest/gtest.h>

#include <chrono>

#include "foundation/failure.h"
#include "resources/load_settings.h"
#include "scripts/script_game.h"
#include "support/cli.h"
#include "support/printed.h"

namespace {

using Ids::ArgKind;
using Ids::IdsEntry;
using Ids::Variant;

std::vector<IdsEntry> parse(const std::string& body, Variant v = Variant::Signatures) {
  return Ids::parse_ids_text("TEST", "IDS V1.0\n" + body, v);
}

// The report of a text that fails to parse, and that it failed.
std::string report_of(const std::string& body, Variant v = Variant::Signatures) {
  TestSupport::Printed messages;
  bool failed = false;
  try {
    parse(body, v);
  } catch (const Util::ParseError&) {
    failed = true;
  }
  std::string out = messages.take();
  EXPECT_TRUE(failed) << body;
  return out;
}

TEST(IdsTest, ReadsNumbersInEveryWrittenForm) {
  struct Case {
    const char* text;
    int32_t number;
    const char* name;
  } cases[] = {
      {"0x4000 A", 16384, "A"},  {"16384 A", 16384, "A"},     {"-1 A", -1, "A"},
      {"0xFFFFFFFF A", -1, "A"}, {"0xffffffff A", -1, "A"},   {"4294967297 A", 1, "A"},
      {"-0x10", 0, "x10"},       {"0xG", 0, "xG"},            {"12abc", 12, "abc"},
  };
  for (const auto& c : cases) {
    auto entries = parse(c.text);
    ASSERT_EQ(entries.size(), 1u) << c.text;
    EXPECT_EQ(entries[0].number, c.number) << c.text;
    EXPECT_EQ(entries[0].name, c.name) << c.text;
  }
}

TEST(IdsTest, ReadsSignatures) {
  auto e = parse("7 Act(S:Label*,I:Amount*Units)\n8 Zero(0:Who*)\n9 Loose(I:Amount Units)\n");
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].number, 7);
  EXPECT_EQ(e[0].name, "Act");
  ASSERT_EQ(e[0].params.size(), 2u);
  EXPECT_EQ(e[0].params[0].kind, ArgKind::String);
  EXPECT_EQ(e[0].params[0].name, "Label");
  EXPECT_EQ(e[0].params[0].ids_file, "");
  EXPECT_EQ(e[0].params[1].kind, ArgKind::Integer);
  EXPECT_EQ(e[0].params[1].name, "Amount");
  EXPECT_EQ(e[0].params[1].ids_file, "Units");
  // A digit in the kind's place means Object.
  ASSERT_EQ(e[1].params.size(), 1u);
  EXPECT_EQ(e[1].params[0].kind, ArgKind::Object);
  // Without a star the words run on into one name, with no IDS file.
  ASSERT_EQ(e[2].params.size(), 1u);
  EXPECT_EQ(e[2].params[0].name, "Amount Units");
  EXPECT_EQ(e[2].params[0].ids_file, "");
}

TEST(IdsTest, ParameterAfterAStarNeedsItsComma) {
  // After a star the next words are the IDS file, so "I" is taken as one and the colon
  // after it is out of place.
  std::string out = report_of("10 NoComma(S:A*I:B*)\n");
  EXPECT_NE(out.find("PARSE ERROR"), std::string::npos) << out;
  EXPECT_NE(out.find("syntax error"), std::string::npos) << out;
}

TEST(IdsTest, NamesKeepInnerBlanksAndEndAtTabsAndComments) {
  // '/' is a name character, so a comment ends a name only after a character that is not.
  auto e = parse("2 Foo Bar   \r\n3 Foo\tBar\n4 Foo\t/*x*/Bar\n5 Foo//c\n6 Foo\t//c\n"
                 "7 Don't.Stop-1/2#\n");
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(e[0].name, "Foo Bar");
  EXPECT_EQ(e[1].name, "FooBar");
  EXPECT_EQ(e[2].name, "FooBar");
  EXPECT_EQ(e[3].name, "Foo//c");
  EXPECT_EQ(e[4].name, "Foo");
  EXPECT_EQ(e[5].name, "Don't.Stop-1/2#");
}

// A name made of very many words, and a file of very many entries, take time in
// proportion to their length.
TEST(IdsTest, LongNamesAndFilesReadInLinearTime) {
  const int n = 300000, words_n = 1000000;
  std::string words = "1 ", entries;
  for (int i = 0; i < words_n; ++i) words += "ab\t";
  for (int i = 0; i < n; ++i) entries += std::to_string(i) + " N(I:X*Y)\n";
  auto start = std::chrono::steady_clock::now();
  auto e = parse(words + "\n" + entries);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
  ASSERT_EQ(e.size(), n + 1u);
  EXPECT_EQ(e[0].name.size(), 2u * words_n);
  EXPECT_EQ(e[n].number, n - 1);
  ASSERT_EQ(e[n].params.size(), 1u);
  EXPECT_EQ(e[n].params[0].ids_file, "Y");
}

TEST(IdsTest, VariantsDifferInParenthesesCommasAndBang) {
  auto plain = parse("1 A(B)\n2 X,Y\n", Variant::PlainNames);
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0].name, "A(B)");
  EXPECT_TRUE(plain[0].params.empty());
  EXPECT_EQ(plain[1].name, "X,Y");

  auto sig = parse("1 A(O:B)\n2 Not!Me\n", Variant::Signatures);
  EXPECT_EQ(sig[0].name, "A");
  EXPECT_EQ(sig[0].params.size(), 1u);
  EXPECT_EQ(sig[1].name, "Not!Me");

  EXPECT_NE(report_of("1 A(B)\n").find("syntax error"), std::string::npos);
  EXPECT_NE(report_of("2 Not!Me\n", Variant::PlainNames).find("invalid character [!]"),
            std::string::npos);
}

TEST(IdsTest, ChoosesTheVariantByFileAndGame) {
  EXPECT_EQ(Ids::variant_for("ACTION", true), Variant::Signatures);
  EXPECT_EQ(Ids::variant_for("TRIGGER", true), Variant::Signatures);
  EXPECT_EQ(Ids::variant_for("EA", true), Variant::PlainNames);
  EXPECT_EQ(Ids::variant_for("EA", false), Variant::Signatures);
}

TEST(IdsTest, FirstLineIsNeverParsed) {
  auto e = Ids::parse_ids_text("T", "5 FIRST\r\n6 SECOND\r\n", Variant::Signatures);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].name, "SECOND");
  // A leading name (such as a count line's word) is allowed before the entries, and a
  // line holding only a number is an entry with no name.
  e = parse("IDS\n12\n1 ONE\n");
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].number, 12);
  EXPECT_EQ(e[0].name, "");
  EXPECT_THROW(Ids::parse_ids_text("T", "1 ONLY", Variant::Signatures), Util::NotFound);
}

TEST(IdsTest, ReportsErrorsWithPositionsInTheOneFormat) {
  // The header line is dropped but its line feed is kept: errors on the second line of
  // the file count columns from 1.
  EXPECT_EQ(report_of("$"),
            "\n[TEST] LEXER ERROR at line 2 column 1-1\nNear Text: $\n\tinvalid character [$]\n");
  EXPECT_EQ(report_of("1 A(X:B)"),
            "\n[TEST] PARSE ERROR at line 2 column 8-8\nNear Text: )\n\tunknown argument type "
            "[X]\n");
  EXPECT_EQ(report_of("1 A\t/* open /* nested */ still open\n2 B\n3 C\n"),
            "\n[TEST] LEXER ERROR at line 2 column 8-38\nNear Text: /* open /* nested */ still "
            "open\n\tunterminated comment\n");
  EXPECT_NE(report_of("1 lower(o:B)").find("unknown argument type [o]"), std::string::npos);
}

// Tables belong to the game that read them: another game of the same directory (a test's,
// a tool's) reads its own files.
TEST(IdsTest, EachGameKeepsItsOwnTables) {
  Load::Game a = ScriptTest::make_game(false, {{"EA", "2 PC\n"}});
  Load::Game b = ScriptTest::make_game(false, {{"EA", "2 ALLY\n"}});
  ASSERT_EQ(a.game_dir, b.game_dir);
  EXPECT_EQ(Bcs::ids_name_of_number(a, "EA", 2), "PC");
  EXPECT_EQ(Bcs::ids_name_of_number(b, "EA", 2), "ALLY");
  Load::Game moved = std::move(a);
  EXPECT_EQ(Bcs::ids_name_of_number(moved, "EA", 2), "PC");
}

TEST(IdsTest, LookupsPreferTheLastDefinitionAndTheExactCase) {
  Load::Game game = ScriptTest::make_game(
      false, {{"T", "5 A\n5 B\n1 FOO\n2 Foo\n3 other\n0x4000 Big\n"}});
  EXPECT_EQ(Bcs::ids_entry_of_number(game, "T", 5).name, "B");
  auto all = Bcs::ids_entries_of_number(game, "T", 5);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]->name, "B");
  EXPECT_EQ(all[1]->name, "A");
  EXPECT_TRUE(Bcs::ids_entries_of_number(game, "T", 6).empty());
  EXPECT_THROW(Bcs::ids_entry_of_number(game, "T", 6), Util::NotFound);

  EXPECT_EQ(Bcs::ids_number_of_name(game, "T", "FOO"), 1);
  EXPECT_EQ(Bcs::ids_number_of_name(game, "T", "Foo"), 2);
  EXPECT_EQ(Bcs::ids_number_of_name(game, "T", "foo"), 2);
  EXPECT_EQ(Bcs::ids_number_of_name(game, "T", "OTHER"), 3);
  EXPECT_THROW(Bcs::ids_number_of_name(game, "T", "none"), Util::NotFound);

  EXPECT_EQ(Bcs::ids_name_of_number(game, "t", 16384), "Big");  // file name upper-cased
  EXPECT_EQ(Bcs::ids_name_of_number(game, "T", -1), "-1");
  EXPECT_EQ(Bcs::ids_name_of_number(game, "T", 16385), "16385");
}

TEST(IdsTest, LoadsEachTableOnceThroughTheResourceLookup) {
  TestSupport::Printed messages;
  TestSupport::TempDir dir;
  dir.write("EA.IDS", "IDS V1.0\r\n255 ENEMY\r\n");
  dir.write("BROKEN.IDS", "IDS V1.0\r\n1 $\r\n");
  dir.write("NOLINE.IDS", "1 ONLY");
  Load::Settings searching;
  searching.search_dirs = {dir.path()};
  Load::Game game = Load::empty_game(searching);

  messages.take();
  EXPECT_EQ(Bcs::ids_name_of_number(game, "EA", 255), "ENEMY");
  EXPECT_EQ(Bcs::ids_name_of_number(game, "EA", 2), "2");
  EXPECT_EQ(messages.take(), "[EA.IDS] parsed\n");

  // A table that fails to parse is not kept: asking again reports again.
  for (int i = 0; i < 2; ++i) {
    messages.take();
    EXPECT_THROW(Bcs::load_ids(game, "BROKEN"), Util::ParseError);
    EXPECT_NE(messages.take().find(
                  "[BROKEN] LEXER ERROR at line 2 column 3-3\nNear Text: $\n"),
              std::string::npos);
  }
  // A file without a line break has no entries to find; a missing file fails the lookup.
  EXPECT_EQ(Bcs::ids_name_of_number(game, "NOLINE", 1), "1");
  messages.take();
  EXPECT_THROW(Bcs::load_ids(game, "MISSING"), Util::Failure);
  messages.take();
}

TEST(IdsTest, KindNames) {
  EXPECT_STREQ(Ids::arg_kind_name(ArgKind::Object), "object");
  EXPECT_STREQ(Ids::arg_kind_name(ArgKind::Action), "action");
  EXPECT_STREQ(Ids::arg_kind_name(ArgKind::Point), "point");
  EXPECT_STREQ(Ids::arg_kind_name(ArgKind::String), "string");
  EXPECT_STREQ(Ids::arg_kind_name(ArgKind::Integer), "integer");
}

}  // namespace
