// The game-data options as a user meets them, on a game directory built here.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "resources/game_files.h"
#include "support/cli.h"

using namespace TestGame;
using TestSupport::contains;
using TestSupport::RunOptions;
using TestSupport::run_zorvu;
using TestSupport::TempDir;

namespace {

// Builds a small game directory in a temporary place: a key, two archives and a male and a female
// string table. The key writes data\Items.bif while the disk holds DATA/Items.BIF, so a run works
// only if file lookups ignore case and accept either separator. Tests here make their own CliGame,
// so what one writes into the directory can't reach another.
struct CliGame {
  TempDir dir;
  CliGame() {
    // A locator pairs an archive's place in the first list with an entry's place inside that
    // archive: locator(1, 0) is the first entry of DATA\packed.bif. Type 0x3FF has no known
    // extension, which is why ODD is later listed as ODD.0x3FF.
    dir.write("CHITIN.KEY", key_file({"data\\Items.bif", "DATA\\packed.bif"},
                                     {{"SWORD", 1005, locator(0, 0)},
                                      {"sw1h01", 1005, locator(0, 1)},
                                      {"SECRET", 1008, locator(1, 0)},
                                      {"ODD", 0x3FF, locator(1, 1)}}));
    dir.write("DATA/Items.BIF", plain_biff({"sword bytes", "lower-case item"}));
    dir.write("DATA/packed.bif", compressed_biff(plain_biff({"\xff\xff" + std::string("\xc1\xec"), "odd"}), 16));
    dir.write("Dialog.tlk", tlk_file({{"Hello"}, {"World", "SND"}, {"hello again"}}));
    // The three entries cover the ways a pair of tables can differ: the same text at 0, another
    // text at 1, and an empty female text at 2, which is shown as if there were one text for both.
    dir.write("dialogF.tlk", tlk_file({{"Hello"}, {"Welt"}, {""}}));
  }
  // The program runs with the game directory as its current directory, so relative names in the
  // arguments and in the expected messages start there.
  TestSupport::RunResult run(const std::vector<std::string>& args) {
    RunOptions o;
    o.cwd = dir.path();
    return run_zorvu(args, o);
  }
};

TEST(ResourcesCli, StringsAreShownByNumberRangeAndPattern) {
  CliGame g;
  // The numbers come out in the reverse of the order given, 7 then 1 then 0, followed by the
  // search. HELLO matches entries 0 and 2 because the search ignores case.
  auto r = g.run({"--string", "0", "--string", "1", "--string", "7", "--strfind", "HELLO"});
  EXPECT_TRUE(contains(r.out, "String #7 is <Invalid Strref 7>\n"
                         "String #1 is ~World~ [SND] (MALE)\nString #1 is ~Welt~ (FEMALE)\n"
                         "String #0 is ~Hello~\n"
                         "String #0 is ~Hello~\nString #2 is ~hello again~\n"))
      << r.out;
  // Once both bounds are given the range decides what is shown: entries 1 and 2 appear, and the 0
  // asked for by --string does not.
  r = g.run({"--string", "0", "--min", "1", "--max", "2"});
  EXPECT_TRUE(contains(r.out, "(FEMALE)\nString #2 is ~hello again~\n")) << r.out;
  EXPECT_FALSE(contains(r.out, "String #0")) << r.out;
  // A lower bound with neither --max nor --string selects nothing.
  r = g.run({"--min", "1"});
  EXPECT_FALSE(contains(r.out, "String #")) << r.out;
}

// The files on disk are CHITIN.KEY and Dialog.tlk; every message names them as the
// lookups spell them, the log's loading lines included.
TEST(ResourcesCli, GameFilesAreNamedAsTheLookupsSpellThem) {
  CliGame g;
  auto r = g.run({"--log", "run.log", "--string", "0"});
  const std::string log = g.dir.read("run.log");
  EXPECT_TRUE(contains(log, "[./chitin.key] loaded, ")) << log;
  EXPECT_TRUE(contains(log, "[./chitin.key] 2 BIFFs, 4 resources\n")) << log;
  EXPECT_TRUE(contains(log, "[./dialog.tlk] loaded, ")) << log;
  EXPECT_TRUE(contains(log, "[./dialogf.tlk] loaded, ")) << log;
  EXPECT_FALSE(contains(log, "CHITIN.KEY]") || contains(log, "Dialog.tlk]")) << log;
}

TEST(ResourcesCli, ListingsOfArchivesAndResources) {
  CliGame g;
  // --biff finds its archive in any case, but the listing prints the key's own spelling. Resource
  // names are right-aligned to twelve characters, so SWORD.ITM gets three spaces of padding after
  // the separating one.
  auto r = g.run({"--list-biffs", "--list-files", "--biff", "data\\items.BIF"});
  EXPECT_TRUE(contains(r.out, "[data\\Items.bif]\t        0 bytes,   1 locations\n"
                         "[DATA\\packed.bif]\t        0 bytes,   1 locations\n"
                         "SWORD.ITM\nsw1h01.ITM\nSECRET.IDS\nODD.0x3FF\n"
                         "[data\\Items.bif] contains    SWORD.ITM at index 0\n"
                         "[data\\Items.bif] contains   sw1h01.ITM at index 1\n"))
      << r.out;
  // The pattern is looked for in the contents, not in the names, and without regard to case: CASE
  // matches "lower-case item" but not "sword bytes".
  r = g.run({"--biff-type", "itm", "--biff-str", "CASE"});
  EXPECT_TRUE(contains(r.out, "  sw1h01.ITM in [data\\Items.bif] matches\n")) << r.out;
  EXPECT_FALSE(contains(r.out, "SWORD.ITM in")) << r.out;
  // One of the pair without the other gives a warning instead of a search.
  r = g.run({"--biff-type", "itm"});
  EXPECT_TRUE(contains(r.out, "WARNING: Please specify both --biff-type EXT and --biff-str STRING\n"));
}

TEST(ResourcesCli, BiffGetExtractsWhateverTheCaseAndDecryptsTables) {
  CliGame g;
  ASSERT_EQ(mkdir((g.dir / "out").c_str(), 0777), 0);
  // The arguments are patterns: sw.* takes both SWORD and sw1h01, and secret.ids finds SECRET.IDS.
  // A name that matches nothing is reported without stopping the others.
  auto r = g.run({"--out", "out", "--biff-get", "sw.*", "--biff-get", "secret.ids",
                  "--biff-get", "NOPE.ITM"});
  EXPECT_EQ(g.dir.read("out/sw1h01.ITM"), "lower-case item");
  // The stored bytes are the two-byte mark, then 0xc1 and 0xec. Extraction drops the mark and XORs
  // the rest with the first key bytes: 0xc1 ^ 0x88 is 'I' and 0xec ^ 0xa8 is 'D'.
  EXPECT_EQ(g.dir.read("out/SECRET.IDS"), std::string(1, char(0xc1 ^ 0x88)) + char(0xec ^ 0xa8));
  EXPECT_TRUE(contains(r.out, "[out/sw1h01.ITM] created from [./data/Items.bif]\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "[out/SECRET.IDS] created from [./DATA/packed.bif]\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "[NOPE.ITM] --biff-get error: Not_found\n")) << r.out;
  EXPECT_FALSE(g.dir.exists("out/NOPE.ITM"));
}

// Two names that differ only in case are one file on disk: the second is written over
// the first, and its message names the file as it is there.
TEST(ResourcesCli, BiffGetNamesTheFileItWrote) {
  CliGame g;
  g.dir.write("CHITIN.KEY", key_file({"data\\Items.bif"}, {{"SWORD", 1005, locator(0, 0)},
                                                            {"sword", 1005, locator(0, 1)}}));
  // Writing a placeholder file also creates the output directory that --out names.
  g.dir.write("out/.keep", "");
  auto r = g.run({"--out", "out", "--biff-get", "SWORD"});
  // The same line is expected twice, once for each resource; the second must not say sword.ITM,
  // since no such file comes into being.
  EXPECT_TRUE(contains(r.out, "[out/SWORD.ITM] created from [./data/Items.bif]\n"
                              "[out/SWORD.ITM] created from [./data/Items.bif]\n"))
      << r.out;
  EXPECT_FALSE(contains(r.out, "[out/sword.ITM]")) << r.out;
  EXPECT_FALSE(g.dir.exists("out/sword.ITM"));
}

// Whatever a damaged KEY calls its resources, --biff-get writes inside the output
// directory: names that climb out of it, by either separator or through a link there,
// are refused and the others are extracted.
TEST(ResourcesCli, BiffGetWritesOnlyInsideTheOutputDirectory) {
  CliGame g;
  // From out/deep, the first name would land at x.ITM in the game directory and the second, with a
  // backslash, at out/y.ITM. Both places lie inside the temporary directory, so the test can look
  // for them there.
  g.dir.write("CHITIN.KEY", key_file({"data\\Items.bif"}, {{"../../x", 1005, locator(0, 0)},
                                                            {"..\\y", 1005, locator(0, 0)},
                                                            {"LINK", 1005, locator(0, 0)},
                                                            {"ok", 1005, locator(0, 1)}}));
  g.dir.write("victim", "precious");
  g.dir.write("out/deep/.keep", "");
  // The link's target is relative to out/deep, so it leads to the victim file two levels up.
  // Writing through it would replace "precious".
  ASSERT_EQ(symlink("../../victim", (g.dir / "out/deep/LINK.ITM").c_str()), 0);
  auto r = g.run({"--out", "out/deep", "--biff-get", ".*"});
  EXPECT_EQ(g.dir.read("out/deep/ok.ITM"), "lower-case item") << r.out;
  EXPECT_FALSE(g.dir.exists("x.ITM"));
  EXPECT_FALSE(g.dir.exists("out/y.ITM"));
  EXPECT_EQ(g.dir.read("victim"), "precious");
  // A refusal is reported twice: as an ERROR line with the path, and as the failure of --biff-get
  // for that resource.
  for (const char* name : {"../../x.ITM", "..\\y.ITM", "LINK.ITM"}) {
    std::string path = std::string("out/deep/") + name;
    EXPECT_TRUE(contains(r.out, "ERROR: refusing to write [" + path + "]: it lies at ["))
        << name << "\n" << r.out;
    EXPECT_TRUE(contains(r.out, "[" + std::string(name) + "] --biff-get error: Failure(\"destination "
                         "outside the output directory: out/deep/"))
        << name << "\n" << r.out;
  }
}

TEST(ResourcesCli, MakeBiffWritesIntoTheDataDirectoryAndExtendsTheKey) {
  CliGame g;
  // Two of the four files go in, 7 + 5120 = 5127 bytes. The text file has an unknown type and is
  // named in a warning; the empty item is left out of the count.
  g.dir.write("mymod/A.ITM", "an item");
  g.dir.write("mymod/B.tis", std::string(5120, 't'));
  g.dir.write("mymod/README.TXT", "read me");
  g.dir.write("mymod/EMPTY.ITM", "");
  auto r = g.run({"--make-biff", "mymod"});
  EXPECT_TRUE(contains(r.out, "WARNING: Not including [mymod/README.TXT]: unknown resource type\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "[data\\mymod.bif] will contain 2 resources totalling 5127 bytes\n")) << r.out;
  // The key's name data\mymod.bif must become a file in the existing DATA directory, not a file
  // with a backslash in its name.
  ASSERT_TRUE(g.dir.exists("DATA/mymod.bif")) << r.out;
  EXPECT_FALSE(g.dir.exists("data\\mymod.bif"));
  // The header takes 20 bytes, the item's record 16 and the tile set's 20, so the item starts at
  // 56 and the tiles at 56 + 7 = 63. Any change to a record's size moves both offsets.
  EXPECT_EQ(g.dir.read("DATA/mymod.bif"),
            "BIFFV1  " + u32(1) + u32(1) + u32(20) + u32(1) + u32(56) + u32(7) + u16(1005) + u16(0) +
                u32(1) + u32(63) + u32(1) + u32(5120) + u16(1003) + u16(0) + "an item" +
                std::string(5120, 't'));
  // A second run reads the key as the first one left it. The size is now the real one: 63 + 5120 =
  // 5183.
  r = g.run({"--list-biffs", "--biff", "data\\mymod.bif"});
  EXPECT_TRUE(contains(r.out, "[data\\mymod.bif]\t     5183 bytes,   1 locations\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "[data\\mymod.bif] contains        A.ITM at index 0\n"
                         "[data\\mymod.bif] contains        B.TIS at index 1\n"))
      << r.out;
}

TEST(ResourcesCli, NewStringsAreAppendedOnlyWithTlkout) {
  CliGame g;
  const std::string before = g.dir.read("Dialog.tlk");
  // "World" counts as new although entry 1 has that text, because that entry also has a sound and
  // another female text.
  auto r = g.run({"--strapp", "Brand new", "--strapp", "World"});
  EXPECT_TRUE(contains(r.out, "You did not specify '--tlkout dialog.tlk', so 2 strings were not saved.\n"))
      << r.out;
  r = g.run({"--tlkout", "Dialog.tlk"});
  EXPECT_EQ(g.dir.read("Dialog.tlk"), before);  // nothing changed, nothing written
  // "Hello" matches entry 0 in both tables and is reused, so just the 9 characters of "Brand new"
  // are added and the table grows from 3 to 4 entries.
  r = g.run({"--strapp", "Brand new", "--strapp", "Hello", "--tlkout", "Dialog.tlk",
             "--ftlkout", "dialogF.tlk"});
  EXPECT_TRUE(contains(r.out, "9 characters, 1 entries added to DIALOG.TLK\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "[Dialog.tlk] created, 4 string entries\n")) << r.out;
  r = g.run({"--string", "3"});
  EXPECT_TRUE(contains(r.out, "String #3 is ~Brand new~\n")) << r.out;
  // The table written is named as it is on disk, however --tlkout spells it.
  r = g.run({"--strapp", "Newer", "--tlkout", "DIALOG.TLK"});
  EXPECT_TRUE(contains(r.out, "[Dialog.tlk] created, 5 string entries\n")) << r.out;
  EXPECT_FALSE(g.dir.exists("DIALOG.TLK"));
}

TEST(ResourcesCli, AReadOnlyTlkoutStopsTheRunAndKeepsTheTable) {
  CliGame g;
  const std::string before = g.dir.read("Dialog.tlk");
  ASSERT_EQ(chmod((g.dir / "Dialog.tlk").c_str(), 0444), 0);
  RunOptions o;
  o.cwd = g.dir.path();
  // The newline answers the "Press ENTER" prompt that the failing run ends with.
  o.input = "\n";
  auto r = run_zorvu({"--strapp", "x", "--tlkout", "Dialog.tlk"}, o);
  EXPECT_EQ(r.status, 3);
  EXPECT_TRUE(contains(r.out, "\nERROR: The file [Dialog.tlk] cannot be written to.\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "\nPress ENTER to exit.\n")) << r.out;
  EXPECT_EQ(g.dir.read("Dialog.tlk"), before);
}

TEST(ResourcesCli, TlkmergeOverwritesOnlyExistingEntries) {
  CliGame g;
  // Five entries meet a table of three: A, B and C replace the old texts, while D and E have no
  // entry to replace and are dropped.
  g.dir.write("override/merge.tlk", tlk_file({{"A"}, {"B"}, {"C"}, {"D"}, {"E"}}));
  auto r = g.run({"--tlkmerge", "merge.tlk", "--tlkout", "Dialog.tlk"});
  EXPECT_TRUE(contains(r.out, "[Dialog.tlk] created, 3 string entries\n")) << r.out;
  r = g.run({"--string", "2", "--string", "3"});
  EXPECT_TRUE(contains(r.out, "String #3 is <Invalid Strref 3>\nString #2 is ~C~\n")) << r.out;
}

}  // namespace
