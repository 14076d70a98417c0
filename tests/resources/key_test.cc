/*
 * Checks how KEY bytes become an index, how resources are looked up and located in it, and how it
 * is written back. Most tests build their input with key_file() from the shared kResources table,
 * so a changed entry there affects the expected counts, positions and file numbers in several
 * tests. Input goes through load(), which discards the printed messages, except where a test
 * checks those messages itself. Damaged input goes through failure_of(), which turns the exception
 * into text to compare.
 */
#include "resources/key.h"

#include <gtest/gtest.h>

#include "foundation/failure.h"
#include "resources/game_files.h"
#include "support/printed.h"

using namespace TestGame;

namespace {

Key::KeyIndex load(const std::string& bytes) {
  TestSupport::Printed messages;
  try {
    Key::KeyIndex k = Key::load_key("chitin.key", bytes);
    messages.take();
    return k;
  } catch (...) {
    messages.take();
    throw;
  }
}

// Input that loads without error yields "no failure", so a missing check shows up as a text
// mismatch. Exceptions other than Util::Error pass through to the test.
std::string failure_of(const std::string& bytes) {
  try {
    load(bytes);
  } catch (const Util::Error& e) {
    return e.printed();
  }
  return "no failure";
}

// The order matters, as tests index into the loaded list. SWORD appears twice to test duplicates,
// 0x3FF is a type without a named extension, and LOST points at archive 5 although the tests
// supply only two.
const std::vector<KeyRes> kResources = {
    {"SWORD", 1005, locator(0, 3)},   {"sw1h01", 1005, locator(1, 0)},
    {"AR0100", 1003, 0x104000},       {"ODD", 0x3FF, locator(0, 7)},
    {"SWORD", 1005, locator(0, 4)},   {"Mixed", 1008, locator(0, 9)},
    {"LOST", 1005, locator(5, 0)},
};

TEST(KeyTest, LoadsEntriesWithTheirLocatorsAndReportsTheCounts) {
  TestSupport::Printed messages;
  Key::KeyIndex k = Key::load_key("x/chitin.key", key_file({"data\\A.bif", "data:B.bif"}, kResources));
  EXPECT_EQ(messages.take(), "[x/chitin.key] 2 BIFFs, 7 resources\n");
  ASSERT_EQ(k.resources.size(), 7u);
  EXPECT_EQ(k.biffs[0].file_name, "data\\A.bif");
  const Key::ResourceRef& tis = k.resources[2];
  // 0x104000 splits into archive 1 (0x100000), tileset 1 (0x4000) and file 0.
  EXPECT_EQ(tis.biff_index, 1);
  EXPECT_EQ(tis.tileset_index, 1);
  EXPECT_EQ(tis.file_index, 0);
  EXPECT_EQ(Key::all_resource_names(k)[3], "ODD.0x3FF");
  EXPECT_EQ(Key::all_resource_names(k)[1], "sw1h01.ITM");
}

// The file number tells which entry was found: SWORD is stored with files 3 and 4, and 4 must come
// back. "SW1H01" can only match the stored "sw1h01" by ignoring case, and "0x3F" must not match
// the type 0x3FF as a prefix.
TEST(KeyTest, LookupProbesExactThenUpperThenAnyCaseAndTheLaterDuplicateWins) {
  Key::KeyIndex k = load(key_file({"a.bif", "b.bif"}, kResources));
  struct Case {
    const char* name;
    const char* ext;
    int file_index;  // -1: not found
  } cases[] = {
      {"SWORD", "ITM", 4}, {"sword", "itm", 4}, {"sw1h01", "ITM", 0}, {"SW1H01", "ITM", 0},
      {"Sw1H01", "itm", 0}, {"MIXED", "IDS", 9}, {"mixed", "ids", 9}, {"SWORD", "SPL", -1},
      {"ODD", "0x3FF", 7},  {"odd", "0X3ff", 7}, {"ODD", "0x3F", -1}, {"NOPE", "ITM", -1},
  };
  for (const Case& c : cases) {
    const Key::ResourceRef* r = Key::find_key_resource_opt(k, c.name, c.ext);
    if (c.file_index < 0) {
      EXPECT_EQ(r, nullptr) << c.name << "." << c.ext;
      EXPECT_THROW(Key::find_key_resource(k, c.name, c.ext), Util::NotFound);
    } else {
      ASSERT_NE(r, nullptr) << c.name << "." << c.ext;
      EXPECT_EQ(r->file_index, c.file_index) << c.name << "." << c.ext;
    }
  }
  // An exact match wins over an upper-case one.
  Key::KeyIndex both = load(key_file({"a.bif"}, {{"abc", 1005, 1}, {"ABC", 1005, 2}}));
  EXPECT_EQ(Key::find_key_resource(both, "abc", "ITM").file_index, 1);
  // "Abc" has no exact match, so the upper-case probe finds "ABC" before the any-case search could
  // settle on "abc".
  EXPECT_EQ(Key::find_key_resource(both, "Abc", "ITM").file_index, 2);
}

TEST(KeyTest, LocatingGivesSlashedArchivePathsAndFailsCleanlyPastTheArchiveTable) {
  Key::KeyIndex k = load(key_file({"data\\A.bif", "cd2:data\\B.bif"}, kResources));
  Key::Location loc = Key::locate_resource(k, "sw1h01", "ITM");
  // Both the colon after "cd2" and the backslash turn into slashes.
  EXPECT_EQ(loc.archive_path, "cd2/data/B.bif");
  try {
    // LOST is in the index, so the lookup succeeds and the failure comes from its archive number;
    // NOPE below already fails in the lookup.
    Key::locate_resource(k, "LOST", "ITM");
    FAIL();
  } catch (const Util::Failure& e) {
    EXPECT_EQ(e.message(), "resource [LOST.ITM] is in BIFF 5, but the KEY file lists only 2 BIFFs");
  }
  EXPECT_THROW(Key::locate_resource(k, "NOPE", "ITM"), Util::NotFound);
}

TEST(KeyTest, SavingPacksNamesBehindTheArchiveTableAndLoadsBack) {
  Key::KeyIndex k = load(key_file({"data\\A.bif", "B.bif"}, kResources));
  std::string saved = Key::marshal_key(k);
  // The header and two 12-byte archive entries end at 48, where the names start. "data\A.bif"
  // takes 11 bytes with its NUL, so the second name is at 59 and the resource table at 65.
  // key_file() puts the names last, so the saved bytes differ from the input.
  std::string expected = "KEY V1  " + u32(2) + u32(7) + u32(24) + u32(24 + 24 + 11 + 6) +
                         u32(0) + u32(48) + u16(11) + u16(1) + u32(0) + u32(59) + u16(6) + u16(1) +
                         std::string("data\\A.bif\0B.bif\0", 17);
  for (const KeyRes& r : kResources) {
    std::string n = r.name;
    n.resize(8, '\0');
    expected += n + u16(r.type) + u32(r.locator);
  }
  EXPECT_EQ(saved, expected);
  Key::KeyIndex again = load(saved);
  EXPECT_EQ(Key::marshal_key(again), saved);
}

TEST(KeyTest, DamagedFilesFailCleanly) {
  std::string good = key_file({"a.bif"}, {{"X", 1005, 0}});
  // Each case breaks one stage of reading: signature, header, tables, then archive names. The two
  // huge counts describe tables whose byte sizes do not fit in 32 bits, so the bounds check must
  // not wrap. In the last case the tables fit in the 36 bytes, but the name offset is 1000.
  struct Case {
    std::string bytes;
    std::string failure;
  } cases[] = {
      {"", "Failure(\"not a valid KEY file (wrong sig)\")"},
      {"KEY V1", "Failure(\"not a valid KEY file (wrong sig)\")"},
      {"KEY V2  " + good.substr(8), "Failure(\"not a valid KEY file (wrong sig)\")"},
      {good.substr(0, 20), "Failure(\"KEY file [chitin.key] is damaged: the header lies outside the file\")"},
      {good.substr(0, 24) + "abc",
       "Failure(\"KEY file [chitin.key] is damaged: the resource table lies outside the file\")"},
      {"KEY V1  " + u32(1) + u32(0xFFFFFFFF) + u32(24) + u32(24),
       "Failure(\"KEY file [chitin.key] is damaged: the resource table lies outside the file\")"},
      {"KEY V1  " + u32(0x7FFFFFFF) + u32(0) + u32(24) + u32(24),
       "Failure(\"KEY file [chitin.key] is damaged: the BIFF table lies outside the file\")"},
      {"KEY V1  " + u32(1) + u32(0) + u32(24) + u32(24) + u32(0) + u32(1000) + u16(5) + u16(0),
       "Failure(\"KEY file [chitin.key] is damaged: an archive name lies outside the file\")"},
  };
  for (const Case& c : cases) EXPECT_EQ(failure_of(c.bytes), c.failure) << c.bytes.size();
}

TEST(KeyTest, TypeTableBothWays) {
  TestSupport::Printed messages;
  EXPECT_EQ(Key::extension_of_type(1003), "TIS");
  EXPECT_EQ(Key::extension_of_type(1017), "BS");
  // Types without a named extension are written in hex, without padding.
  EXPECT_EQ(Key::extension_of_type(3), "0x3");
  EXPECT_EQ(Key::extension_of_type(0x404), "0x404");
  EXPECT_EQ(Key::type_of_extension("2da"), 1012);
  EXPECT_EQ(Key::type_of_extension("src"), 2051);
  messages.take();
  // The extension is reported in upper case even though it was given in lower case.
  EXPECT_THROW(Key::type_of_extension("txt"), Util::NotFound);
  EXPECT_EQ(messages.take(), "ERROR: unknown resource extension [TXT]\n");
}

}  // namespace
