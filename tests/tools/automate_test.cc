// Effects read from items, spells and effect files, and TP2 text made from resources.
#include "tools/automate.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "foundation/failure.h"
#include "foundation/format.h"
#include "foundation/output.h"
#include "resources/load.h"
#include "support/cli.h"
#include "support/printed.h"
#include "tools/tool_files.h"

using namespace ToolFiles;
using Automate::EffectEntry;

namespace {

// The messages object has to exist before the read, because it captures output only while it
// lives. `printed` is replaced on each call, so text from an earlier case can't leak into the next
// check.
std::vector<EffectEntry> item_effects_printing(const std::string& bytes, std::string& printed) {
  TestSupport::Printed messages;
  std::vector<EffectEntry> effects = Automate::read_item_effects(bytes);
  printed = messages.take();
  return effects;
}

// Feature blocks are 48 (0x30) bytes each, so three blocks from 0x1C2 are found at 0x1C2, 0x1F2
// and 0x222. The 47 trailing bytes are one short of a fourth.
TEST(AutomateEffects, FeatureBlocksOfItemsAndSpells) {
  Item item;
  item.feature_offset = 0x1C2;
  item.effects = {{12, 100, -3, 2, 1}, {139, 70000, 0}, {101, 0, 139}};
  std::string bytes = item.bytes() + std::string(47, 'x');  // a partial block is no block
  std::string printed;
  std::vector<EffectEntry> e = item_effects_printing(bytes, printed);
  EXPECT_EQ(printed, "");
  ASSERT_EQ(e.size(), 3u);
  // The two types order their fields differently. `Effect` puts the target after both parameters,
  // while `EffectEntry` puts it right after the opcode and ends with the file offset of the block.
  // So {12, 100, -3, 2, 1} comes back as {12, 2, 100, -3, 1, 0x1C2}.
  EXPECT_EQ(e[0], (EffectEntry{12, 2, 100, -3, 1, 0x1C2}));
  EXPECT_EQ(e[1], (EffectEntry{139, 0, 70000, 0, 0, 0x1F2}));
  EXPECT_EQ(e[2], (EffectEntry{101, 0, 0, 139, 0, 0x222}));

  item.signature = "SPL V1  ";
  EXPECT_EQ(item_effects_printing(item.bytes(), printed).size(), 3u);
}

// A file that fails on its signature or header prints "oops". A feature offset at or past the end
// of the file is accepted silently and just leaves no blocks to read. Both give an empty list, so
// the message is what tells them apart.
TEST(AutomateEffects, DamagedItemsPrintOopsAndHaveNoEffects) {
  Item item;
  item.effects = {{12}, {13}};
  // A valid file of 0x72 header bytes and two 48-byte blocks, 210 bytes in all. Cutting it at 0x6B
  // leaves one byte of the four-byte offset field at 0x6A, and 0xFFFFFF00 in that field reads as
  // -256.
  const std::string good = item.bytes();
  struct Case {
    const char* what;
    std::string bytes;
    bool oops;
  } cases[] = {
      {"empty", "", true},
      {"signature cut short", "ITM V1", true},
      {"wrong signature", "CRE V1.0" + good.substr(8), true},
      {"header ends before the feature offset", good.substr(0, 0x6B), true},
      {"negative feature offset", put32(good, 0x6A, 0xFFFFFF00u), true},
      {"feature offset past the end", put32(good, 0x6A, 0x7FFFFFFFu), false},
      {"feature offset at the end", put32(good, 0x6A, good.size()), false},
  };
  for (const Case& c : cases) {
    std::string printed;
    EXPECT_TRUE(item_effects_printing(c.bytes, printed).empty()) << c.what;
    EXPECT_EQ(printed, c.oops ? "oops\n" : "") << c.what;
  }
}

TEST(AutomateEffects, EffectFilesHoldOneEffect) {
  // The arguments are opcode, target and the two parameters, the same order as the start of
  // `EffectEntry`. For an effect file the last two fields, resistance and offset, are expected to
  // be 0.
  std::vector<EffectEntry> e = Automate::read_eff_effects(eff_file(139, 2, 70000, -1));
  EXPECT_EQ(e, (std::vector<EffectEntry>{{139, 2, 70000, -1, 0, 0}}));
  try {
    // Only the first eight bytes differ from a valid file, so the signature alone must cause the
    // failure. `ADD_FAILURE` catches the case where the call returns normally.
    Automate::read_eff_effects("EFF V1.0" + eff_file(1, 0, 0, 0).substr(8));
    ADD_FAILURE();
  } catch (const Util::Error& err) {
    EXPECT_EQ(err.printed(), "Failure(\"not a valid EFF v2.0 file (wrong sig)\")");
  }
  // Thirty bytes keep the signature, opcode and target whole but end inside the first parameter,
  // which occupies bytes 28 to 31. This failure therefore comes after the signature check has
  // passed.
  EXPECT_THROW(Automate::read_eff_effects(eff_file(1, 0, 0, 0).substr(0, 30)), Util::Error);
  EXPECT_THROW(Automate::read_eff_effects("EFF"), Util::Error);
}

TEST(AutomateEffects, ListedLines) {
  Load::Game game;
  // Valid string numbers are 0 to 2. Number 9 below is outside them and must give placeholder text
  // rather than an exception.
  game.dialog.resize(3);
  game.dialog[2].text = "Hi";
  game.dialog[2].sound_name = "HI01";
  EXPECT_EQ(Automate::effect_line(game, {139, 0, 2, 0, 0, 0}), "\tDisplay string ~Hi~ [HI01] #2\n");
  EXPECT_EQ(Automate::effect_line(game, {139, 0, 9, 0, 0, 0}),
            "\tDisplay string <Invalid Strref 9> #9\n");
  // Opcode 101 names another effect through its second parameter, here 139, whereas opcode 139
  // takes a string number from its first.
  EXPECT_EQ(Automate::effect_line(game, {101, 0, 0, 139, 0, 0}),
            "\tImmunity to effect (Display string)\n");
  EXPECT_EQ(Automate::effect_line(game, {12, 0, 0, 0, 0, 0}), "\tDamage\n");
  // The first call fails on the opcode named in the second parameter, the next on the effect's own
  // opcode. Neither 320 nor -1 has a name in the effect table.
  EXPECT_THROW(Automate::effect_line(game, {101, 0, 0, 320, 0, 0}), Util::Error);
  EXPECT_THROW(Automate::effect_line(game, {-1, 0, 0, 0, 0, 0}), Util::Error);
}

// A game whose main table has entries up to 70002, with texts at 5, 70000 and 70001.
Load::Game automate_game(bool female) {
  Load::Game game;
  // The last valid index is 70001, which makes 70002 the first string number past the table.
  game.dialog.resize(70002);
  game.dialog[5].text = "old";
  game.dialog[70000].text = "Blade";
  game.dialog[70001].text = "Shout";
  game.dialog[70001].sound_name = "SHOUT1";
  if (female) {
    // The copy is taken after the main texts are set, so the female table has the same strings at
    // 5 and 70001 and differs only at 70000.
    game.dialogf = game.dialog;
    (*game.dialogf)[70000].text = "Bladess";
  }
  return game;
}

// The width of 30 includes the tildes, and a longer name is written in full rather than cut. The
// result matches only paths without a tilde, since those are the ones written between tildes.
std::string copy(const std::string& from, const std::string& to) {
  return Util::format("\nCOPY %-30s %-30s\n", ("~" + from + "~").c_str(),
                      ("~override/" + to + "~").c_str());
}

struct Automated {
  std::string text;     // the TP2 text
  std::string printed;  // standard output
};

// Under the default minimum, string 5 is too low to be listed while 70000 and 70001 are high
// enough. Tests that want the older string pass a smaller minimum.
Automated automate(Load::Game& game, const std::list<std::string>& dirs, long long minimum = 62169) {
  TestSupport::Printed messages;
  Util::TextOutput out;
  messages.take();
  try {
    Automate::automate_tp2(game, dirs, minimum, out);
  } catch (...) {
    // The captured output is dropped and the exception passed on unchanged, so a test can still
    // check its type.
    messages.take();
    throw;
  }
  return {out.text, messages.take()};
}

TEST(AutomateTp2, ItemsAndSpellsSayTheirNewStrings) {
  TestSupport::TempDir d;
  Item sword;
  sword.name1 = 70000;
  sword.name2 = 5;
  sword.feature_offset = 0x1C2;
  // Opcode 12 carries 70001 too, but as a plain parameter, so it must give no line. The first
  // parameter is 4 bytes into a block, so the second block's string is at 0x1C2 + 0x30 + 4 = 0x1F6
  // and the third's at 0x226.
  sword.effects = {{12, 70001}, {139, 70001}, {139, 5}};
  d.write("mod/sword.itm", sword.bytes());
  Item spell;
  spell.signature = "SPL V1  ";
  spell.unidentified = 70001;
  spell.desc = 70000;  // spells have no DESC field
  d.write("mod/SPWI101.SPL", spell.bytes());
  d.write("mod/MONSTER.CRE", creature(70002, 70001));  // 70002 is past the table
  Load::Game game = automate_game(false);
  Automated a = automate(game, {d / "mod"});
  const std::string dir = d / "mod";
  // Files come out in name order, not in the order they were written. With no female table a space
  // still follows the main text, which is why these lines end in one.
  EXPECT_EQ(a.text, copy(dir + "/MONSTER.CRE", "MONSTER.CRE") +
                        "  SAY NAME2 ~Shout~ [SHOUT1] \n" +
                        copy(dir + "/SPWI101.SPL", "SPWI101.SPL") +
                        "  SAY UNIDENTIFIED_DESC ~Shout~ [SHOUT1] \n" +
                        copy(dir + "/sword.itm", "sword.itm") +
                        "  SAY NAME1 ~Blade~ \n"
                        "  SAY 0x1f6 ~Shout~ [SHOUT1] \n");
  EXPECT_EQ(a.printed, "");

  // A lower minimum lets older strings through; the female table shows beside the main one.
  Load::Game with_female = automate_game(true);
  d.write("two/sword.itm", sword.bytes());
  // With 4 as the minimum, string 5 passes in both the name field and the third effect block. The
  // fields left at 0 stay below it and give no line.
  a = automate(with_female, {d / "two"}, 4);
  EXPECT_EQ(a.text, copy(d / "two/sword.itm", "sword.itm") +
                        "  SAY NAME1 ~Blade~ ~Bladess~\n"
                        "  SAY NAME2 ~old~ ~old~\n"
                        "  SAY 0x1f6 ~Shout~ [SHOUT1] ~Shout~ [SHOUT1]\n"
                        "  SAY 0x226 ~old~ ~old~\n");
}

// SAY texts read back: between double quotes when they hold a tilde, and the string number
// itself when either text holds both delimiters.
TEST(AutomateTp2, SayTextsHoldingDelimiters) {
  TestSupport::TempDir d;
  Item sword;
  sword.name1 = 70000;
  sword.name2 = 70001;
  d.write("mod/sword.itm", sword.bytes());
  Load::Game game = automate_game(true);
  // Each text of a pair gets its own delimiter: this one holds tildes and goes between double
  // quotes, while its female partner holds double quotes and goes between tildes. For string 70001
  // only the female text holds both, yet the whole line falls back to the number.
  game.dialog[70000].text = "Blade ~1~";
  (*game.dialogf)[70000].text = "Blade \"f\"";
  (*game.dialogf)[70001].text = "~ and \"";
  Automated a = automate(game, {d / "mod"});
  EXPECT_EQ(a.text, copy(d / "mod/sword.itm", "sword.itm") +
                        "  SAY NAME1 \"Blade ~1~\" ~Blade \"f\"~\n"
                        "  SAY NAME2 #70001 \n");

  // A female table shorter than the main one has no text to show: the number stands in.
  game.dialogf->resize(70001);
  // The tilde in the directory name forces the source path into double quotes while the target
  // keeps its tildes, so `copy` can't build this expected line.
  d.write("m~d/sword.itm", sword.bytes());
  a = automate(game, {d / "m~d"});
  EXPECT_EQ(a.text, Util::format("\nCOPY %-30s %-30s\n", ("\"" + (d / "m~d/sword.itm") + "\"").c_str(),
                                 "~override/sword.itm~") +
                        "  SAY NAME1 \"Blade ~1~\" ~Blade \"f\"~\n"
                        "  SAY NAME2 #70001 \n");
}

TEST(AutomateTp2, AreasSayTheirRegionStrings) {
  TestSupport::TempDir d;
  // Region records are 196 bytes with the string number at byte 100. The first is at 0x200 + 100 =
  // 0x264 and the third at 0x200 + 392 + 100 = 0x3ec. The middle region's string 3 is under the
  // minimum and gives no line.
  d.write("v1/AR0100.ARE", area(false, 0x200, {70000, 3, 70001}));
  d.write("v9/ar0200.are", area(true, 0x11C, {70001, 70000}));
  // The area is otherwise readable and its string is above the minimum, so the changed signature
  // is the only reason for the "not supported" line.
  std::string odd = area(false, 0x200, {70000});
  odd.replace(0, 8, "AREAV2.0");
  d.write("v2/AR0300.ARE", odd);
  Load::Game game = automate_game(false);
  // Directories come newest first, as the command line gives them.
  Automated a = automate(game, {d / "v9", d / "v1", d / "v2"});
  EXPECT_EQ(a.text, copy(d / "v9/ar0200.are", "ar0200.are") +
                        "  SAY 0x180 ~Shout~ [SHOUT1] \n  SAY 0x244 ~Blade~ \n" +
                        copy(d / "v1/AR0100.ARE", "AR0100.ARE") +
                        "  SAY 0x264 ~Blade~ \n  SAY 0x3ec ~Shout~ [SHOUT1] \n" +
                        copy(d / "v2/AR0300.ARE", "AR0300.ARE") +
                        "  // AREAV2.0 files not supported\n");
}

TEST(AutomateTp2, OtherFilesAndDamagedFilesAreReportedAndSkipped) {
  TestSupport::TempDir d;
  d.write("mod/README.TXT", "read me");
  // Two bytes follow the signature where a four-byte string number should start at 8, so the first
  // read already runs out of data.
  d.write("mod/BROKEN.CRE", "CRE V1.0\x01\x01");
  // The cut keeps the first region whole and 50 bytes of the second, short of its string number at
  // byte 100. The first region's line is therefore written before the error.
  d.write("mod/CUT.ARE", area(true, 0x11C, {70000, 70001}).substr(0, 0x11C + 196 + 50));
  // An empty file gives neither a message nor a COPY, unlike the wrong signature below, which gets
  // its COPY and one "oops".
  d.write("mod/EMPTY.ITM", "");
  d.write("mod/WRONG.ITM", "CRE V1.0" + Item{}.bytes().substr(8));
  // This makes SUB.ITM a directory, which is passed over without a message despite its item
  // extension.
  d.write("mod/SUB.ITM/x", "not looked at");
  Load::Game game = automate_game(false);
  Automated a = automate(game, {d / "mod"});
  const std::string dir = d / "mod";
  EXPECT_EQ(a.printed, "Error automating [" + dir + "/BROKEN.CRE] : Invalid_argument(\"index out of bounds\")\n" +
                           "Error automating [" + dir + "/CUT.ARE] : Invalid_argument(\"index out of bounds\")\n" +
                           "Not automating [" + dir + "/README.TXT]\n" + "oops\n");
  // Each file started gets its COPY; what was read before the damage stays.
  EXPECT_EQ(a.text, copy(dir + "/BROKEN.CRE", "BROKEN.CRE") + copy(dir + "/CUT.ARE", "CUT.ARE") +
                        "  SAY 0x180 ~Blade~ \n" + copy(dir + "/WRONG.ITM", "WRONG.ITM"));
}

TEST(AutomateTp2, PathsThatAreFilesOrMissing) {
  TestSupport::TempDir d;
  d.write("file.itm", Item{}.bytes());
  Load::Game game = automate_game(false);
  // A file given in place of a directory is ignored without an error. Had the item been processed,
  // at least its COPY line would show.
  EXPECT_EQ(automate(game, {d / "file.itm"}).text, "");
  EXPECT_EQ(automate(game, {}).text, "");
  EXPECT_THROW(automate(game, {d / "missing"}), Util::SysError);
}

}  // namespace
