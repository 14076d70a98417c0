// Byte patches between two files and string-table differences.
#include "tools/compare.h"

#include <gtest/gtest.h>

#include "foundation/failure.h"
#include "support/cli.h"
#include "support/printed.h"

namespace {

struct Compared {
  std::string text, printed;
};

// Both files are written to a temporary directory whose path changes between runs, so each mention
// of it is replaced by D before the texts are compared.
Compared compare_files(const std::string& a, const std::string& b) {
  TestSupport::Printed messages;
  TestSupport::TempDir d;
  d.write("a.bin", a);
  d.write("b.bin", b);
  Util::TextOutput out;
  messages.take();
  Compare::compare_files(d / "a.bin", d / "b.bin", out);
  std::string printed = messages.take();
  // The temporary directory shows as D.
  auto plain = [&](std::string s) {
    // The search starts again from the front after each replacement. It ends because "D" can't
    // contain the directory's path.
    for (size_t at; (at = s.find(d.path())) != std::string::npos;) s.replace(at, d.path().size(), "D");
    return s;
  };
  return {plain(out.text), plain(printed)};
}

TEST(CompareFiles, WriteBytePatches) {
  const std::string header = "\t// patches to turn [D/a.bin] into [D/b.bin]\n";
  // The explicit length of 7 is needed because the first text holds a zero byte, which would
  // otherwise end the string after "abc".
  Compared c = compare_files(std::string("abc\0de\xe9", 7), std::string("aBc\nde\x01", 7));
  EXPECT_EQ(c.text, header +
                        "\tWRITE_BYTE 1 66 // 0x42 == 'B'\n"
                        "\tWRITE_BYTE 3 10 // 0xa == '.'\n"
                        "\tWRITE_BYTE 6 1 // 0x1 == '.'\n");
  EXPECT_EQ(compare_files("same", "same").text, header);
  // The byte 0xE9 is shown as itself in the trailing note, while the control characters above show
  // as a dot.
  EXPECT_EQ(compare_files("x", "\xe9").text, header + "\tWRITE_BYTE 0 233 // 0xe9 == '\xe9'\n");

  // Files of different sizes are not compared at all: even the header line is missing and only the
  // message tells why.
  c = compare_files("short", "longer");
  EXPECT_EQ(c.text, "");
  EXPECT_TRUE(c.printed.ends_with("[D/a.bin] is 5 bytes while [D/b.bin] is 6 bytes\n")) << c.printed;
}

TEST(CompareFiles, AMissingFileFails) {
  Util::TextOutput out;
  // This calls the tool directly because the helper above would create both files. Nothing, not
  // even the header, may be written before the failure.
  EXPECT_THROW(Compare::compare_files("/nonexistent/a", "/nonexistent/b", out), Util::SysError);
  EXPECT_EQ(out.text, "");
}

// Pairs give the text first and the sound second, the reverse of their order in an entry. The
// numeric fields stay 0.
Tlk::Entries table(const std::vector<std::pair<std::string, std::string>>& texts) {
  Tlk::Entries e;
  for (const auto& [text, sound] : texts) e.push_back({0, sound, 0, 0, text});
  return e;
}

TEST(CompareTlks, ChangedTextsInTheRange) {
  TestSupport::Printed messages;
  Tlk::Entries a, b;
  for (int i = 0; i < 14; ++i) {
    a.push_back({0, "", 0, 0, "text " + std::to_string(i)});
    b.push_back(a.back());
  }
  b[9].text = "nine";
  b[11] = {0, "SND11", 0, 0, "eleven"};
  b[12].sound_name = "NEW";  // a changed sound alone is no change
  b[13].text = "thirteen";
  struct Case {
    // A missing bound leaves that side open, and both bounds are inclusive: 10 to 12 finds only
    // 11, while -5 to 9 still finds 9. With the bounds reversed there are no changes, but both
    // headings are written.
    std::optional<long long> first, last;
    std::vector<int> changed;
  } cases[] = {
      {10, 12, {11}},
      {std::nullopt, std::nullopt, {9, 11, 13}},
      {12, std::nullopt, {13}},
      {-5, 9, {9}},
      {11, 999, {11, 13}},  // kept within the tables
      {13, 2, {}},
  };
  for (const Case& c : cases) {
    Util::TextOutput out;
    messages.take();
    Compare::compare_tlk_entries("a.tlk", a, "b.tlk", b, c.first, c.last, out);
    EXPECT_EQ(messages.take(), "");
    std::string tp2 = "// TP2 File\n", tra = "\n// TRA File\n";
    for (int i : c.changed) {
      // Each changed string gets its own number plus 1000000 as its TRA number, so string 11
      // becomes @1000011 in both parts.
      tp2 += "\tSTRING_SET " + std::to_string(i) + " @" + std::to_string(1000000 + i) + "\n";
      tra += "@" + std::to_string(1000000 + i) + " = ~" + b[i].text + "~ [" + b[i].sound_name + "]\n";
    }
    EXPECT_EQ(out.text, tp2 + tra) << c.first.value_or(-99) << " " << c.last.value_or(-99);
  }
}

// The TRA part reads back: a new text with a tilde goes between double quotes; one with
// both delimiters cannot be a TRA text, so its change is left out with a warning (a string
// number would name the old text).
TEST(CompareTlks, NewTextsHoldingDelimiters) {
  TestSupport::Printed messages;
  Tlk::Entries a = table({{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}});
  // String 3 has a plain text but a sound name holding a closing bracket, which would end the name
  // early. Like string 2, it must be missing from both the TP2 and the TRA part, so that no
  // STRING_SET refers to an undefined number.
  Tlk::Entries b = table({{"a ~1~", "S"}, {"b \"2\"", ""}, {"~ and \"", ""}, {"e", "S]"}});
  Util::TextOutput out;
  messages.take();
  Compare::compare_tlk_entries("a.tlk", a, "b.tlk", b, std::nullopt, std::nullopt, out);
  EXPECT_EQ(messages.take(),
            "WARNING: string 2 of b.tlk cannot be a TRA text (it holds both ~ and \", or its "
            "sound name a ]): its change is left out\n"
            "WARNING: string 3 of b.tlk cannot be a TRA text (it holds both ~ and \", or its "
            "sound name a ]): its change is left out\n");
  EXPECT_EQ(out.text,
            "// TP2 File\n\tSTRING_SET 0 @1000000\n\tSTRING_SET 1 @1000001\n"
            "\n// TRA File\n@1000000 = \"a ~1~\" [S]\n@1000001 = ~b \"2\"~ []\n");
}

TEST(CompareTlks, TablesOfDifferentLengthsWarnAndCompareTheCommonEntries) {
  TestSupport::Printed messages;
  Tlk::Entries a = table({{"a", ""}, {"b", ""}}), b = table({{"a", ""}, {"B", "S"}, {"c", ""}});
  Util::TextOutput out;
  messages.take();
  // The requested end of 5 is cut to the two entries both tables have, so "c" at index 2 is not
  // reported as a change.
  Compare::compare_tlk_entries("a.tlk", a, "b.tlk", b, std::nullopt, 5, out);
  EXPECT_EQ(messages.take(),
            "WARNING: a.tlk has 2 entries, b.tlk has 3 entries\n");
  EXPECT_EQ(out.text, "// TP2 File\n\tSTRING_SET 1 @1000001\n\n// TRA File\n@1000001 = ~B~ [S]\n");

  Util::TextOutput empty;
  messages.take();
  Compare::compare_tlk_entries("a.tlk", {}, "b.tlk", b, std::nullopt, std::nullopt, empty);
  // Discards the output unchecked, since this case is only about the headings written for an empty
  // table.
  messages.take();
  EXPECT_EQ(empty.text, "// TP2 File\n\n// TRA File\n");
}

}  // namespace
