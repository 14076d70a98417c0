// --automate, --list-eff and the comparisons as a user meets them, on a small game built here.
#include <gtest/gtest.h>

#include "resources/game_files.h"
#include "support/cli.h"
#include "tools/tool_files.h"

using namespace TestGame;
using namespace ToolFiles;
using TestSupport::contains;
using TestSupport::RunOptions;
using TestSupport::run_zorvu;
using TestSupport::TempDir;

namespace {

// A game with three resources in an archive, four strings and one spell in the override directory.
// The archive is listed as data\Items.bif but stored as data/items.bif, so opening it depends on
// the separator and letter case being handled.
struct ToolsGame {
  TempDir dir;
  ToolsGame() {
    Item sword;
    sword.name1 = 2;
    sword.effects = {{12}, {139, 3}, {101, 0, 25}};
    dir.write("CHITIN.KEY", key_file({"data\\Items.bif"}, {{"SWORD", 1005, locator(0, 0)},
                                                          {"POISON", 1016, locator(0, 1)},
                                                          {"BADEFF", 1016, locator(0, 2)}}));
    // The order here must match the second number of each locator above: 0 is the sword, 1 the
    // poison effect and 2 a file whose signature is not the accepted one.
    dir.write("data/items.bif",
              plain_biff({sword.bytes(), eff_file(25, 2, 5, 1), "EFF V1.0 is older"}));
    dir.write("dialog.tlk", tlk_file({{"zero"}, {"one"}, {"Sword"}, {"It hurts!", "HURT"}}));
    Item bow;
    bow.signature = "SPL V1  ";
    // Opcode 320 is past the named effects, so this spell can be read but its effect can't be
    // listed.
    bow.effects = {{320}};
    dir.write("override/STRANGE.SPL", bow.bytes());
  }
  TestSupport::RunResult run(const std::vector<std::string>& args) {
    RunOptions o;
    o.cwd = dir.path();
    return run_zorvu(args, o);
  }
};

TEST(ToolsCli, AutomateWritesTp2Text) {
  ToolsGame g;
  Item item;
  item.name1 = 2;
  // String 1 equals the minimum used in the first run and gets no NAME2 line: a number has to be
  // above the minimum to be listed.
  item.name2 = 1;
  item.effects = {{139, 3}};
  g.dir.write("mymod/SWORD2.ITM", item.bytes());
  g.dir.write("mymod/README.TXT", "hello");
  g.dir.write("more/AR0100.ARE", area(false, 0x100, {3}));
  auto r = g.run({"--automate", "mymod", "--automate", "more", "--automate-min", "1",
                  "--textout", "made.tp2"});
  // The directory named last is handled first. The region's string is at 0x100 + 100 = 0x164, and
  // the item's effect string at 0x72 + 4 = 0x76, four bytes into its only block.
  EXPECT_EQ(g.dir.read("made.tp2"),
            "\nCOPY ~more/AR0100.ARE~              ~override/AR0100.ARE~         \n"
            "  SAY 0x164 ~It hurts!~ [HURT] \n"
            "\nCOPY ~mymod/SWORD2.ITM~             ~override/SWORD2.ITM~         \n"
            "  SAY NAME1 ~Sword~ \n"
            "  SAY 0x76 ~It hurts!~ [HURT] \n");
  EXPECT_TRUE(contains(r.out, "Not automating [mymod/README.TXT]\n")) << r.out;

  // With the default minimum a small game's strings are all too old to be listed.
  r = g.run({"--automate", "mymod"});
  // Without `--textout` the TP2 text goes to standard output, after the message about the skipped
  // file. The item still gets its COPY line though it has nothing to say.
  EXPECT_TRUE(r.out.ends_with("Not automating [mymod/README.TXT]\n"
                              "\nCOPY ~mymod/SWORD2.ITM~             ~override/SWORD2.ITM~         \n"))
      << r.out;
}

TEST(ToolsCli, AutomateOfAMissingDirectoryEndsTheRun) {
  ToolsGame g;
  auto r = g.run({"--automate", "nowhere", "--string", "1"});
  EXPECT_TRUE(contains(r.out, "\nERROR: Sys_error(\"nowhere: No such file or directory\")\n")) << r.out;
  EXPECT_FALSE(contains(r.out, "String #1")) << r.out;
  // The run ends with status 3, and the `--string` request that came with it is not carried out.
  EXPECT_EQ(r.status, 3);
}

TEST(ToolsCli, EffectsOfItemsSpellsAndEffectFiles) {
  ToolsGame g;
  g.dir.write("override/TWO.EFF", eff_file(139, 0, 2, 0));
  // The file right after `--list-eff` is listed before the one named ahead of the option. Names
  // are found whatever their letter case, in the override directory or the archive, and each
  // heading repeats the name as typed.
  auto r = g.run({"two.eff", "--list-eff", "sword.itm", "Poison.EFF", "--textout", "effects.txt"});
  EXPECT_EQ(g.dir.read("effects.txt"),
            "[sword.itm] has effects:\n"
            "\tDamage\n"
            "\tDisplay string ~It hurts!~ [HURT] #3\n"
            "\tImmunity to effect (Poison)\n"
            "[two.eff] has effects:\n"
            "\tDisplay string ~Sword~ #2\n"
            "[Poison.EFF] has effects:\n"
            "\tPoison\n");
  EXPECT_FALSE(contains(r.out, "ERROR")) << r.out;
}

TEST(ToolsCli, AFailedEffectListingEndsTheRun) {
  ToolsGame g;
  // POISON.EFF is valid and comes second in each case, so its missing heading proves that the
  // first file ended the run.
  struct Case {
    std::vector<std::string> args;
    std::string listed, message;
  } cases[] = {
      {{"BADEFF.EFF", "POISON.EFF"}, "[BADEFF.EFF] has effects:\n",
       "\nERROR: Failure(\"not a valid EFF v2.0 file (wrong sig)\")\n"},
      {{"STRANGE.SPL", "POISON.EFF"}, "[STRANGE.SPL] has effects:\n",
       "\nERROR: Failure(\"unknown effect opcode 320\")\n"},
      {{"NOSUCH.ITM", "POISON.EFF"}, "",
       "Resource [NOSUCH.ITM] not found in KEY file:\n\t[./chitin.key]\n\n"
       "ERROR: Failure(\"resource [NOSUCH.ITM] not found\")\n"},
  };
  for (const Case& c : cases) {
    auto r = g.run(c.args);
    EXPECT_TRUE(contains(r.out, c.listed + c.message)) << r.out;
    EXPECT_FALSE(contains(r.out, "POISON.EFF] has")) << r.out;
  }
  // A damaged item is only a warning: it has no effects.
  g.dir.write("override/CUT.ITM", "ITM V1  short");
  // No option is given here: file names alone are enough to ask for their effects.
  auto r = g.run({"CUT.ITM", "POISON.EFF"});
  EXPECT_TRUE(contains(r.out, "[CUT.ITM] has effects:\noops\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "[POISON.EFF] has effects:\n\tPoison\n")) << r.out;
}

TEST(ToolsCli, ComparisonsOfFilesAndStringTables) {
  ToolsGame g;
  g.dir.write("old.bin", "abcd");
  g.dir.write("new.bin", "abXd");
  std::vector<Str> a, b;
  for (int i = 0; i < 14; ++i) a.push_back({"text " + std::to_string(i)});
  b = a;
  b[11] = {"eleven", "SND11"};
  b[13] = {"thirteen"};
  g.dir.write("a.tlk", tlk_file(a));
  g.dir.write("b.tlk", tlk_file(b));
  // The byte patches come first in the output although the string-table options are given first.
  // String 13 also differs but lies outside the range 10 to 12.
  auto r = g.run({"--tlkcmp-from", "a.tlk", "--tlkcmp-to", "b.tlk", "--min", "10", "--max", "12",
                  "--cmp-from", "old.bin", "--cmp-to", "new.bin", "--textout", "diff.txt"});
  EXPECT_EQ(g.dir.read("diff.txt"),
            "\t// patches to turn [old.bin] into [new.bin]\n"
            "\tWRITE_BYTE 2 88 // 0x58 == 'X'\n"
            "// TP2 File\n"
            "\tSTRING_SET 11 @1000011\n"
            "\n// TRA File\n"
            "@1000011 = ~eleven~ [SND11]\n");
  EXPECT_FALSE(contains(r.out, "ERROR")) << r.out;

  // A difference in size does not stop the run, so the table comparison is still tried. Its
  // missing file is what ends the run before `--string` is handled.
  r = g.run({"--cmp-from", "old.bin", "--cmp-to", "a.tlk", "--tlkcmp-from", "a.tlk",
             "--tlkcmp-to", "missing.tlk", "--string", "1"});
  EXPECT_TRUE(contains(r.out, "[old.bin] is 4 bytes while [a.tlk] is "));
  EXPECT_FALSE(contains(r.out, "// patches")) << r.out;
  EXPECT_TRUE(contains(r.out, "\nERROR: Sys_error(\"missing.tlk: No such file or directory\")\n")) << r.out;
  EXPECT_FALSE(contains(r.out, "String #1")) << r.out;
}

}  // namespace
