// BCS arguments printed as BAF by the program, in small games with and without
// SUBRACE.IDS whose tables and scripts live in the override directory.
#include <gtest/gtest.h>

#include "resources/game_files.h"
#include "support/cli.h"

using TestSupport::run_zorvu;
using TestSupport::TempDir;

namespace {

constexpr int kIds = 0x3F0;

// The empty object as a game without SUBRACE.IDS writes it: twelve zeros and an empty name. The
// constant after it is the same object for a game with that table: thirteen zeros, a bracketed
// group, the name and two more numbers. A script has to use the form that fits its game.
const std::string empty12 = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"\"OB\n";
const std::string empty13 = "OB\n0 0 0 0 0 0 0 0 0 0 0 0 0 [-1.-1.-1.-1] \"\" 0 0 OB\n";

// One condition block with a single response of weight 100. The arguments are whole TR and AC
// sections ending in a newline, because the next tag follows them directly. Empty actions still
// leave a response, printed as RESPONSE #100 alone.
std::string block(const std::string& triggers, const std::string& actions) {
  return "CR\nCO\n" + triggers + "CO\nRS\nRE\n100" + actions + "RE\nRS\nCR\n";
}

// A game directory: chitin.key (listing SUBRACE.IDS when asked), dialog.tlk, and the
// IDS tables in override/.
void make_game(const TempDir& dir, bool subrace) {
  std::vector<TestGame::KeyRes> res;
  if (subrace) res.push_back({"SUBRACE", kIds, TestGame::locator(0, 0)});
  dir.write("chitin.key", TestGame::key_file({}, res));
  // String 1 has a line break inside. The expected BAF shows it joined as ~Ogrechief~, so that the
  // trailing comment stays on one line.
  dir.write("dialog.tlk", TestGame::tlk_file({{"zero"}, {"Ogre\r\nchief", "OGRE01"}}));
  // The tables number triggers in hexadecimal, the scripts below in decimal: 0x4009 is 16393,
  // 0x4089 is 16521 and 0x4004 is 16388.
  dir.write("override/TRIGGER.IDS",
            "IDS V1.0\r\n0x4009 Dead(S:Name*)\r\n0x0002 See(O:Object*)\r\n"
            "0x4089 OR(I:OrCount*)\r\n0x4004 True()\r\n");
  dir.write("override/ACTION.IDS",
            "IDS V1.0\r\n3 Attack(O:Target*)\r\n7 CreateCreature(S:NewObject*,P:Location*,"
            "I:Face*)\r\n40 DisplayString(O:Object*,I:StrRef*)\r\n");
  dir.write("override/OBJECT.IDS", "IDS V1.0\r\n1 Myself\r\n");
  dir.write("override/EA.IDS", "IDS V1.0\r\n255 ENEMY\r\n");
  // Only a game with SUBRACE.IDS reads plain names with parentheses in them.
  dir.write("override/CLASS.IDS", subrace ? "IDS V1.0\r\n1 MAGE(ALL)\r\n"
                                          : "IDS V1.0\r\n1 MAGE_ALL\r\n");
  if (subrace) dir.write("override/SUBRACE.IDS", "IDS V1.0\r\n1 DROW\r\n");
  // A creature whose name is string 1.
  dir.write("override/OGRE.CRE", "CRE V1.0" + TestGame::u32(0) + TestGame::u32(1));
}

// An object with nothing set but class 1. With SUBRACE.IDS the class is the eighth number and
// prints in fifth place, [0.0.0.0.MAGE(ALL)]; without it, it is the fourth number and prints
// fourth, [0.0.0.MAGE_ALL].
std::string object_with_class(bool subrace) {
  return subrace ? "OB\n0 0 0 0 0 0 0 1 0 0 0 0 0 [-1.-1.-1.-1] \"\" 0 0 OB\n"
                 : "OB\n0 0 0 1 0 0 0 0 0 0 0 0 \"\"OB\n";
}

std::string named(bool subrace, const std::string& name) {
  return subrace ? "OB\n0 0 0 0 0 0 0 0 0 0 0 0 0 [-1.-1.-1.-1] \"" + name + "\" 0 0 OB\n"
                 : "OB\n0 0 0 0 0 0 0 0 0 0 0 0 \"" + name + "\"OB\n";
}

// The first number after a trigger's id is its integer argument (16521 1 prints OR(1)) and the
// second negates it (16393 0 1 prints !Dead). Each action carries three objects, and DisplayString
// takes its target from the second. After them, 0 10 20 gives CreateCreature face 0 and point
// [10.20], while the leading 1 of DisplayString is its string number.
std::string sample_script(bool subrace) {
  const std::string& e = subrace ? empty13 : empty12;
  return "SC\n" +
         block("TR\n16521 1 0 0 0 \"\" \"\" " + e + "TR\n" + "TR\n16393 0 1 0 0 \"OGRE\" \"\" " +
                   e + "TR\n" + "TR\n2 0 0 0 0 \"\" \"\" " + named(subrace, "Nobody") + "TR\n",
               "AC\n7" + e + e + e + "0 10 20 0 0\"OGRE\" \"\" AC\n" + "AC\n40" + e +
                   object_with_class(subrace) + e + "1 0 0 0 0\"\" \"\" AC\n") +
         "SC\n";
}

TEST(ScriptsCliTest, PrintsScriptsFromDiskAndFromTheGame) {
  for (bool subrace : {false, true}) {
    TempDir dir;
    make_game(dir, subrace);
    dir.write("a.bcs", sample_script(subrace));
    // Only the override directory holds this script, so the lower-case argument ingame.bcs has to
    // be found through the game. The output name keeps the spelling of the argument.
    dir.write("override/INGAME.BCS", "SC\n" +
                                         block("TR\n16388 0 0 0 0 \"\" \"\" " +
                                                   (subrace ? empty13 : empty12) + "TR\n",
                                               "") +
                                         "SC\n");
    // Writing any file under out/ creates the directory that --out names.
    dir.write("out/.keep", "");
    TestSupport::RunOptions options;
    options.cwd = dir.path();
    auto r = run_zorvu({"a.bcs", "ingame.bcs", "--out", "out"}, options);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::string mage = subrace ? "[0.0.0.0.MAGE(ALL)]" : "[0.0.0.MAGE_ALL]";
    // OR(1) covers one trigger, so only !Dead is indented further. OGRE leads to OGRE.CRE and from
    // there to string 1; no creature is called Nobody, so that comment is just the name.
    EXPECT_EQ(dir.read("out/a.BAF"),
              "IF\n"
              "  OR(1)\n"
              "    !Dead(\"OGRE\")  // ~Ogrechief~ [OGRE01]\n"
              "  See(\"Nobody\")  // Nobody\n"
              "THEN\n"
              "  RESPONSE #100\n"
              "    CreateCreature(\"OGRE\",[10.20],0)  // ~Ogrechief~ [OGRE01]\n"
              "    DisplayString(" + mage + ",1)  // ~Ogrechief~ [OGRE01]\n"
              "END\n\n")
        << r.out;
    EXPECT_EQ(dir.read("out/ingame.BAF"), "IF\n  True()\nTHEN\n  RESPONSE #100\nEND\n\n") << r.out;
    // Resource titles look up quietly: no missing-resource report for the unknown name.
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
  }
}

TEST(ScriptsCliTest, NocomLeavesOutEveryComment) {
  TempDir dir;
  make_game(dir, false);
  dir.write("a.bcs", sample_script(false));
  TestSupport::RunOptions options;
  options.cwd = dir.path();
  auto r = run_zorvu({"--nocom", "a.bcs"}, options);
  EXPECT_EQ(r.status, 0);
  std::string baf = dir.read("a.BAF");
  EXPECT_EQ(baf.find("//"), std::string::npos) << baf;
  // The newline right after the parenthesis shows that no blanks are left where the comment would
  // have been.
  EXPECT_NE(baf.find("    DisplayString([0.0.0.MAGE_ALL],1)\n"), std::string::npos) << baf;
}

TEST(ScriptsCliTest, ParenthesesInPlainNamesFailWithoutSubrace) {
  TempDir dir;
  make_game(dir, false);
  dir.write("override/CLASS.IDS", "IDS V1.0\r\n1 MAGE(ALL)\r\n");
  dir.write("a.bcs", sample_script(false));
  TestSupport::RunOptions options;
  options.cwd = dir.path();
  auto r = run_zorvu({"a.bcs"}, options);
  EXPECT_NE(r.out.find("\n[CLASS] PARSE ERROR at line 2 column 11-11\nNear Text: )\n"
                       "\tsyntax error\n"
                       "ERROR: problem printing script [a.bcs]: Parsing.Parse_error\n"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(dir.exists("a.BAF"));
}

TEST(ScriptsCliTest, ABrokenScriptDoesNotStopTheNext) {
  TempDir dir;
  make_game(dir, false);
  dir.write("broken.bcs", "SC\nCR\nXY\n");
  // Trigger 999 (0x3e7) is well formed and parses; it fails only when printing looks it up in
  // TRIGGER.IDS.
  dir.write("unknown.bcs",
            "SC\n" + block("TR\n999 0 0 0 0 \"\" \"\" " + empty12 + "TR\n", "") + "SC\n");
  dir.write("good.bcs", "SC\nSC\n");
  dir.write("unknown.BAF", "older text");
  TestSupport::RunOptions options;
  options.cwd = dir.path();
  auto r = run_zorvu({"broken.bcs", "missing.bcs", "unknown.bcs", "good.bcs"}, options);
  // The status reports failure although the last script succeeds.
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find("\n[broken.bcs] LEXER ERROR at line 3 column 1-2\nNear Text: XY\n"
                       "\tinvalid keyword [XY]\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("ERROR: parsing [broken.bcs]: Parsing.Parse_error\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("ERROR: problem handling [broken.bcs]: Parsing.Parse_error\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Resource [missing.BCS] not found in KEY file:"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("ERROR: problem handling [missing.bcs]: Failure(\"resource "
                       "[missing.BCS] not found\")\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Cannot resolve trigger 0x3e7\n"
                       "ERROR: problem printing script [unknown.bcs]: Not_found\n"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(dir.exists("broken.BAF"));
  // Printing fails before the output file is replaced, so an earlier result survives.
  EXPECT_EQ(dir.read("unknown.BAF"), "older text");
  EXPECT_EQ(dir.read("good.BAF"), "");
}

}  // namespace
