/*
 * Exercises string tables in memory: parsing and writing the binary form, display, lookup through
 * the text index, and changes to a loaded game. Small builders turn lists of texts into file
 * bytes, load them and index the result, so most tests start from a Load::Game and call the Tlk
 * functions on it. Console output is captured and compared along with the results. Captured text
 * stays until it is taken, so tests empty it before the step whose messages they check. The last
 * two tests load from disk and compare with loading from memory or check how long texts live.
 */
#include "resources/tlk.h"

#include <gtest/gtest.h>

#include "foundation/failure.h"
#include "resources/game_files.h"
#include "resources/load.h"
#include "support/cli.h"
#include "support/printed.h"

using namespace TestGame;

namespace {

// Loads a table and hands its messages to the caller instead of the console. A failing load also
// stores its messages before the exception goes on, which lets the damaged-table test check both.
Tlk::Entries load_quietly(const std::string& bytes, std::string* printed = nullptr) {
  TestSupport::Printed messages;
  try {
    Tlk::Entries t = Tlk::load_tlk("dialog.tlk", bytes);
    std::string out = messages.take();
    if (printed) *printed = out;
    return t;
  } catch (...) {
    std::string out = messages.take();
    if (printed) *printed = out;
    throw;
  }
}

// Builds a loaded game from texts. Without a female list dialogf stays empty, which the lookups
// treat as a game with one table.
Load::Game game_with(const std::vector<Str>& main, const std::vector<Str>* female = nullptr) {
  Load::Game g;
  g.dialog = load_quietly(tlk_file(main));
  g.dialog_path = "dialog.tlk";
  if (female) {
    g.dialogf = load_quietly(tlk_file(*female));
    g.dialogf_path = "dialogf.tlk";
  }
  // The index has to be built after both tables are in place, because find() below searches
  // through it.
  Tlk::rebuild_text_index(g);
  return g;
}

// Passes a null female table when the game has none; the result is the entry number, or nullopt
// when no entry matches.
std::optional<int> find(const Load::Game& g, const Tlk::LocalString& p) {
  return Tlk::find_tlk_string(p, g.dialog, g.dialogf ? &*g.dialogf : nullptr, g.text_index);
}

// Gives the male and the female side the same text and sound, as a string written once has.
Tlk::LocalString both(const std::string& text, const std::string& sound = "") {
  return {text, sound, text, sound};
}

TEST(TlkTest, ReadsAndWritesTablesByteForByteApartFromLanguageAndSharing) {
  std::string printed;
  // Language 7, and entries 0 and 2 share one text in the file.
  std::string file = "TLK V1  " + u16(7) + u32(3) + u32(18 + 78);
  // A record is 26 bytes: flags (2), sound name (8), two numbers, text offset and text length (4
  // each). With the 18-byte header, three records put the texts at 18 + 78. The second number is
  // written as unsigned but must read back as -2.
  std::string rec0 = u16(5) + std::string("SND1\0\0\0\0", 8) + u32(3) + u32(uint32_t(-2)) + u32(0) + u32(5);
  std::string rec1 = u16(0) + std::string(8, '\0') + u32(0) + u32(0) + u32(0) + u32(0);
  // Eight letters fill the sound field with no closing zero, so the reader must stop at the
  // field's width.
  std::string rec2 = u16(1) + std::string("LONGNAME", 8) + u32(0) + u32(0) + u32(0) + u32(5);
  file += rec0 + rec1 + rec2 + "Hello";
  Tlk::Entries t = load_quietly(file, &printed);
  EXPECT_EQ(printed, "[dialog.tlk] 3 string entries\n");
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[0], (Tlk::TlkEntry{5, "SND1", 3, -2, "Hello"}));
  EXPECT_EQ(t[2].sound_name, "LONGNAME");
  EXPECT_EQ(t[2].text, "Hello");
  // Each text offset is the text bytes written so far, even for an empty text.
  std::string expected = "TLK V1  " + u16(0) + u32(3) + u32(18 + 78) + rec0 +
                         rec1.substr(0, 18) + u32(5) + u32(0) + rec2.substr(0, 18) + u32(5) +
                         u32(5) + "HelloHello";
  // Writing sets the language to 0 and stores the shared text twice: entry 2 now points at offset
  // 5, after the first "Hello".
  EXPECT_EQ(Tlk::marshal_tlk(t), expected);
  EXPECT_EQ(Tlk::marshal_tlk({}), "TLK V1  " + u16(0) + u32(0) + u32(18));
  EXPECT_TRUE(load_quietly(Tlk::marshal_tlk({})).empty());
}

TEST(TlkTest, DamagedTablesFailOrLoseOnlyTheBrokenText) {
  std::string printed;
  std::string good = tlk_file({{"abc"}, {"defg"}});
  // The second text runs past the end: reported, emptied, the table still loads.
  std::string cut = good.substr(0, good.size() - 2);
  // Two records end at 18 + 52 = 70, and the cut file has 75 bytes. The second text would span 70
  // + 3 to 77, so the message lists the text start, offset, length and file size.
  Tlk::Entries t = load_quietly(cut, &printed);
  EXPECT_EQ(t[0].text, "abc");
  EXPECT_EQ(t[1].text, "");
  EXPECT_EQ(printed, "[dialog.tlk] error with string entry 1: 70 + 3 4 75\n"
                     "[dialog.tlk] 2 string entries\n");

  // Bytes to load, the failure they must give and what is printed on the way. A wrong signature
  // fails without output, while later failures first name the file.
  struct Case {
    std::string bytes;
    std::string failure;
    std::string printed;
  } cases[] = {
      {"", "Failure(\"not a valid TLK file (wrong sig)\")", ""},
      {"TLK V2  " + good.substr(8), "Failure(\"not a valid TLK file (wrong sig)\")", ""},
      {good.substr(0, 12), "Failure(\"TLK header lies outside the file\")",
       "ERROR unmarshaling TLK file [dialog.tlk]"},
      {good.substr(0, 40), "Failure(\"TLK entry records (2) lie outside the file\")",
       "ERROR unmarshaling TLK file [dialog.tlk]"},
      {"TLK V1  " + u16(0) + u32(uint32_t(-5)) + u32(18), "Failure(\"negative TLK entry count -5\")",
       "ERROR unmarshaling TLK file [dialog.tlk]"},
      {"TLK V1  " + u16(0) + u32(0x7FFFFFFF) + u32(18),
       "Failure(\"TLK entry records (2147483647) lie outside the file\")",
       "ERROR unmarshaling TLK file [dialog.tlk]"},
  };
  for (const Case& c : cases) {
    // Starting from "no failure" makes a load that wrongly succeeds show up as a mismatch.
    std::string got = "no failure";
    try {
      load_quietly(c.bytes, &printed);
    } catch (const Util::Error& e) {
      got = e.printed();
    }
    EXPECT_EQ(got, c.failure);
    EXPECT_EQ(printed, c.printed);
  }
}

TEST(TlkTest, DisplayForms) {
  Tlk::Entries t = load_quietly(tlk_file({{"Hello", "HELLO1"}, {"Hi\r\nthere\n"}}));
  EXPECT_EQ(Tlk::tlk_display(t, 0), "~Hello~ [HELLO1]");
  EXPECT_EQ(Tlk::tlk_display(t, 1), "~Hi\r\nthere\n~");
  // The one-line form drops carriage returns and line feeds without putting a space in their
  // place.
  EXPECT_EQ(Tlk::tlk_display_one_line(t, 1), "~Hithere~");
  EXPECT_EQ(Tlk::tlk_display(t, -1), "<Invalid Strref -1>");
  EXPECT_EQ(Tlk::tlk_display(t, 2), "<Invalid Strref 2>");
  EXPECT_EQ(Tlk::tlk_display_optional(nullptr, 0), "");
  EXPECT_EQ(Tlk::tlk_display_optional(&t, 0), "~Hello~ [HELLO1]");
}

TEST(TlkTest, FindingPrefersTheHighestNumberWhoseTextSoundAndFemaleEntryMatch) {
  std::vector<Str> main(1000, Str{"filler"});
  main[5] = {"Same", "S1"};
  main[900] = {"Same", "S2"};
  main[901] = {"Other"};
  Load::Game g = game_with(main);
  EXPECT_EQ(find(g, both("Same", "S2")), 900);
  EXPECT_EQ(find(g, both("Same", "S1")), 5);
  // Many entries hold the same text, and the last of them wins.
  EXPECT_EQ(find(g, both("filler")), 999);
  EXPECT_EQ(find(g, both("same", "S1")), std::nullopt);
  // An empty sound is not a wildcard: both entries with this text have a sound, so neither
  // matches.
  EXPECT_EQ(find(g, both("Same", "")), std::nullopt);

  std::vector<Str> female = main;
  female[900] = {"Sama", "S2"};
  female.resize(950);  // a female table shorter than the main one
  Load::Game gf = game_with(main, &female);
  // The male side fits entry 900, but its female text is "Sama"; the next line supplies both and
  // finds it.
  EXPECT_EQ(find(gf, both("Same", "S2")), std::nullopt);
  EXPECT_EQ(find(gf, {"Same", "S2", "Sama", "S2"}), 900);
  EXPECT_EQ(find(gf, both("filler")), 949);  // entries past the female table cannot match
}

TEST(TlkTest, AppendingAddsEntriesInOrderAndReindexes) {
  TestSupport::Printed messages;
  Load::Game g = game_with(std::vector<Str>(1000, Str{"x"}));
  messages.take();
  Tlk::append_tlk_strings(g, {both("one", "S"), both("two"), both("three")});
  // The characters are those of the new texts, 3 + 3 + 5 = 11.
  EXPECT_EQ(messages.take(), "11 characters, 3 entries added to DIALOG.TLK\n");
  ASSERT_EQ(g.dialog.size(), 1003u);
  // New entries get flags 7 and zeros for the two numbers.
  EXPECT_EQ(g.dialog[1000], (Tlk::TlkEntry{7, "S", 0, 0, "one"}));
  EXPECT_EQ(find(g, both("one", "S")), 1000);
  EXPECT_EQ(find(g, both("three")), 1002);
  EXPECT_TRUE(g.dialog_modified);
  EXPECT_FALSE(g.dialogf_modified);
}

TEST(TlkTest, ReplacingChecksTheRangeAndLeavesTheIndexAsItWas) {
  TestSupport::Printed messages;
  Load::Game g = game_with({{"a"}, {"b"}, {"c"}});
  Tlk::TlkEntry e{7, "", 0, 0, "new"};
  Tlk::replace_tlk_string(g, 2, e, e);
  EXPECT_EQ(g.dialog[2].text, "new");
  EXPECT_TRUE(g.dialog_modified);
  EXPECT_EQ(find(g, both("new")), std::nullopt);  // not indexed under its new text
  EXPECT_EQ(find(g, both("c")), std::nullopt);    // nor found under its old one
  messages.take();
  // The table has three entries, so 3 is one past the last and is refused like a negative number,
  // before anything is changed.
  EXPECT_THROW(Tlk::replace_tlk_string(g, 3, e, e), Util::Failure);
  EXPECT_THROW(Tlk::replace_tlk_string(g, -1, e, e), Util::Failure);
  EXPECT_EQ(messages.take(),
            "SET_STRING 3 out of range 0 -- 3\nSET_STRING -1 out of range 0 -- 3\n");
}

TEST(TlkTest, AShortFemaleTableIsFilledFromTheMainOneBeforeItIsChanged) {
  TestSupport::Printed messages;
  std::vector<Str> female = {{"fa"}};
  Load::Game g = game_with({{"a"}, {"b"}, {"c"}}, &female);
  messages.take();
  // Entries 1 and 2 are copied from the main table first, so that the new string gets number 3 in
  // both tables.
  Tlk::append_tlk_strings(g, {{"m", "", "f", ""}});
  std::string out = messages.take();
  EXPECT_NE(out.find("WARNING: [dialogf.tlk] has 1 string entries but [dialog.tlk] has 3"),
            std::string::npos);
  ASSERT_EQ(g.dialogf->size(), 4u);
  EXPECT_EQ((*g.dialogf)[0].text, "fa");
  EXPECT_EQ((*g.dialogf)[2].text, "c");
  EXPECT_EQ((*g.dialogf)[3].text, "f");
  EXPECT_TRUE(g.dialogf_modified);

  Load::Game h = game_with({{"a"}, {"b"}, {"c"}}, &female);
  Tlk::TlkEntry m{7, "", 0, 0, "M"}, f{7, "", 0, 0, "F"};
  messages.take();
  // Replacement fills the gap in the same way: the female table grows from 1 to 3 entries, and
  // entry 2 then takes the female text.
  Tlk::replace_tlk_string(h, 2, m, f);
  messages.take();
  EXPECT_EQ((*h.dialogf)[2].text, "F");
  EXPECT_EQ(h.dialogf->size(), 3u);
}

}  // namespace

namespace {

TEST(TlkTest, ReadingFromDiskGivesWhatReadingTheWholeFileGives) {
  TestSupport::Printed messages;
  // Texts out of file order, one longer than the reading window, one outside the file.
  std::vector<Str> entries;
  // Lengths run from 500 to 1199 bytes, and one entry in three has a sound.
  for (int i = 0; i < 3000; ++i) entries.push_back({pattern_bytes(500 + i % 700, i), i % 3 ? "" : "SND"});
  entries[1500].text = pattern_bytes(1500000, 5);
  std::string file = tlk_file(entries);
  // Swap the text offsets of entries 10 and 2000 (their lengths go with them).
  for (int k = 0; k < 8; ++k) std::swap(file[18 + 26 * 10 + 18 + k], file[18 + 26 * 2000 + 18 + k]);
  // Entry 7 is 507 bytes long, so this offset plus the length no longer fits a signed 32-bit
  // number; the range check must still reject it and leave the text empty.
  file.replace(18 + 26 * 7 + 18, 4, u32(0x7FFFFFF0));
  TestSupport::TempDir dir;
  dir.write("dialog.tlk", file);
  std::string whole_printed, disk_printed;
  Tlk::Entries whole = load_quietly(file, &whole_printed);
  messages.take();
  Tlk::Entries disk = Tlk::load_tlk_file("dialog.tlk", dir / "dialog.tlk");
  disk_printed = messages.take();
  // Texts and messages must both agree, whichever way the file was read.
  EXPECT_TRUE(whole == disk);
  EXPECT_EQ(disk_printed, whole_printed);
  EXPECT_EQ(disk[7].text, "");
  EXPECT_EQ(disk[1500].text.size(), 1500000u);
}

}  // namespace

namespace {

// The texts of a table read from disk lie in one block the table keeps: texts shared by
// several entries read alike, and an entry copied out of the table outlives it.
TEST(TlkTest, TextsReadFromDiskMayBeSharedAndCopiesOutliveTheTable) {
  TestSupport::Printed messages;
  std::vector<Str> entries = {{"the first text, long enough", ""}, {"second", "S"}, {"third one", ""}};
  std::string file = tlk_file(entries);
  file.replace(18 + 26 * 2 + 18, 8, file.substr(18 + 18, 8));  // entry 2 shares entry 0's text
  TestSupport::TempDir dir;
  dir.write("dialog.tlk", file);
  Tlk::TlkEntry first, shared;
  {
    messages.take();
    Tlk::Entries disk = Tlk::load_tlk_file("dialog.tlk", dir / "dialog.tlk");
    messages.take();
    EXPECT_EQ(disk[2].text, "the first text, long enough");
    first = disk[0];
    shared = disk[2];
    // Emptying the original leaves the copy as the table's remaining holder, and its texts must
    // still be readable.
    Tlk::Entries copy = disk;
    disk = Tlk::Entries();
    EXPECT_EQ(copy[0].text, "the first text, long enough");
  }
  EXPECT_EQ(first.text, "the first text, long enough");
  EXPECT_EQ(shared.text, first.text);
}

}  // namespace
