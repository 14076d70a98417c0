// BAF sources given to the program: compiled to BCS in the output directory, in order,
// with a failure ending the run; and the compile operation lent to the installer.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "driver/compilers.h"
#include "foundation/backup.h"
#include "foundation/failure.h"
#include "resources/game_files.h"
#include "scripts/baf_test_game.h"
#include "support/cli.h"
#include "support/printed.h"

namespace {

using TestSupport::contains;
using TestSupport::run_zorvu;
using TestSupport::TempDir;

// A game directory: an index (listing SUBRACE.IDS when asked), a string table holding
// "Hello", and the small test game's IDS files in override/.
void write_game(const TempDir& d, bool has_subrace) {
  std::vector<TestGame::KeyRes> res;
  // The index entry alone decides between the two object forms. SUBRACE.IDS is written to
  // override/ below in either case, so its presence there must not switch the form.
  if (has_subrace) res.push_back({"SUBRACE", 1008, TestGame::locator(0, 0)});
  d.write("chitin.key", TestGame::key_file({}, res));
  d.write("dialog.tlk", TestGame::tlk_file({{"Hello"}}));
  d.write("override/TRIGGER.IDS", BafTest::trigger_ids);
  d.write("override/ACTION.IDS", BafTest::action_ids);
  d.write("override/OBJECT.IDS", BafTest::object_ids);
  d.write("override/EA.IDS", "EA\n255 ENEMY\n2 PC\n");
  d.write("override/SUBRACE.IDS", "SUBRACE\n1 DROW\n");
  d.write("out/.keep", "");
}

// Covers a plain and a negated trigger, a scoped variable, a text the table already has and one it
// lacks, the last inside an ActionOverride.
const char* const script_baf =
    "IF\n"
    "  See([PC])\n"
    "  !Global(\"v\",\"GLOBAL\",1)\n"
    "THEN\n"
    "  RESPONSE #100\n"
    "    DisplayString(Myself,~Hello~)\n"
    "    ActionOverride(Player1,DisplayString(Myself,~New~))\n"
    "END\n";

// Spells one object as BCS text: seven numbers from ea on, the subrace when the game has one, five
// identifiers, then the name. The subrace form also carries a rectangle before the name and two
// numbers after it.
std::string ob(bool has_subrace, int ea, int id0) {
  std::string n = std::to_string(ea) + " 0 0 0 0 0 0 " + (has_subrace ? "0 " : "") +
                  std::to_string(id0) + " 0 0 0 0 ";
  return has_subrace ? "OB\n" + n + "[-1.-1.-1.-1] \"\" 0 0 OB\n" : "OB\n" + n + "\"\"OB\n";
}

// 16407 is 0x4017, See, and 16399 is 0x400F, Global, with its scope joined in front of the name.
// An action lists actor, first object and second object; identifier 18 is Player1 as the
// overridden actor. The first integer is the string number: 0 for "Hello", 1 for "New", the next
// free entry.
std::string expected_bcs(bool s) {
  return "SC\nCR\nCO\n"
         "TR\n16407 0 0 0 0 \"\" \"\" " + ob(s, 2, 0) + "TR\n"
         "TR\n16399 1 1 0 0 \"GLOBALv\" \"\" " + ob(s, 0, 0) + "TR\n"
         "CO\nRS\nRE\n100"
         "AC\n41" + ob(s, 0, 0) + ob(s, 0, 1) + ob(s, 0, 0) + "0 0 0 0 0\"\" \"\" AC\n"
         "AC\n41" + ob(s, 0, 18) + ob(s, 0, 1) + ob(s, 0, 0) + "1 0 0 0 0\"\" \"\" AC\n"
         "RE\nRS\nCR\nSC\n";
}

TEST(BafCommandLine, CompilesIntoTheOutputDirectoryInEitherObjectForm) {
  // The same source is compiled for both kinds of game, as the object layout follows the game and
  // not the script.
  for (bool has_subrace : {false, true}) {
    SCOPED_TRACE(has_subrace ? "with SUBRACE.IDS" : "without SUBRACE.IDS");
    TempDir d;
    write_game(d, has_subrace);
    d.write("src/My.Script.baf", script_baf);
    TestSupport::RunOptions o;
    o.cwd = d.path();
    auto r = run_zorvu({"src/My.Script.baf", "--out", "out"}, o);
    EXPECT_EQ(r.status, 0);
    // The last extension alone is replaced, so the dot inside My.Script is kept.
    ASSERT_TRUE(d.exists("out/My.Script.bcs")) << r.out;
    EXPECT_EQ(d.read("out/My.Script.bcs"), expected_bcs(has_subrace));
    EXPECT_TRUE(contains(r.out, "[src/My.Script.baf] parsed\n")) << r.out;
    // "Hello" is entry 0 already; "New" is queued and not saved without --tlkout.
    EXPECT_TRUE(contains(r.out, "so 1 strings were not saved.")) << r.out;
  }
}

TEST(BafCommandLine, AFailureEndsTheRun) {
  TempDir d;
  write_game(d, false);
  d.write("bad.baf", "IF\n  See([PC]) THEN\n  RESPONSE #1 Attack(Myself,) END\n");
  d.write("good.baf", script_baf);
  TestSupport::RunOptions o;
  o.cwd = d.path();
  // bad.baf is named first and has a comma with no argument after it. The run stops there, so the
  // sound script behind it gives no output file either.
  auto r = run_zorvu({"bad.baf", "good.baf", "--out", "out"}, o);
  EXPECT_EQ(r.status, 3);
  EXPECT_TRUE(contains(r.out, "[bad.baf] PARSE ERROR at line 3 column 29-29\nNear Text: )\n"
                              "\tsyntax error\n"))
      << r.out;
  EXPECT_TRUE(contains(r.out, "ERROR: problem loading [bad.baf]: Parsing.Parse_error\n")) << r.out;
  EXPECT_FALSE(d.exists("out/bad.bcs"));
  EXPECT_FALSE(d.exists("out/good.bcs"));
}

// Runs in `d` as the current directory.
class InDirectory {
 public:
  // With a null buffer getcwd allocates the string itself, so this object owns it and the
  // destructor frees it.
  explicit InDirectory(const std::string& dir) : old_(getcwd(nullptr, 0)) {
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  ~InDirectory() {
    // The old directory must be restored before its name is freed. The object is declared after
    // the TempDir, so it goes first and the process has left the directory by the time that is
    // destroyed.
    EXPECT_EQ(chdir(old_), 0);
    free(old_);
  }

 private:
  char* old_;
};

TEST(BafLentOperations, CompileToOverrideAndScriptText) {
  TestSupport::Printed messages;
  BafTest::Game g;
  TempDir d;
  // An older compiled script is already in place, so the compile has to replace a file and not
  // just create one.
  d.write("override/OLD.bcs", "old");
  d.write("mods/OLD.baf", "IF True() THEN RESPONSE #1 Wait(2) END");
  d.write("mods/bad/OLD.baf", "IF True() THEN RESPONSE #1 Wait(2)");
  InDirectory in(d.path());
  Util::BackupSet none;

  std::string out = BafTest::console_of(
      [&] { Main::compile_baf_to_override(g.resolving(), "mods/OLD.baf", none); });
  Bcs::Script s;
  // The same source compiled through the test helper gives the script whose written form the file
  // must equal.
  BafTest::console_of([&] { s = BafTest::compile_script("IF True() THEN RESPONSE #1 Wait(2) END"); });
  EXPECT_EQ(d.read("override/OLD.bcs"), BafTest::bcs_of(s));

  messages.take();
  // This source lacks its END. Its base name is the same, so success would have written to the
  // same override file.
  EXPECT_THROW(Main::compile_baf_to_override(g.resolving(), "mods/bad/OLD.baf", none),
               Util::ParseError);
  out = messages.take();
  EXPECT_TRUE(contains(out, "ERROR: error compiling [mods/bad/OLD.baf]: Parsing.Parse_error\n"))
      << out;
  EXPECT_EQ(d.read("override/OLD.bcs"), BafTest::bcs_of(s));  // untouched by the failure

  // Text in memory is BAF when its name says so, in any case.
  BafTest::console_of([&] {
    // The name's extension chooses the parser, and the result equals the script compiled from the
    // same words above.
    EXPECT_EQ(Main::parse_script_text(&g.game(), &g.resolving(), "patch.Baf",
                                      "IF True() THEN RESPONSE #1 Wait(2) END"),
              s);
  });
  messages.take();
  EXPECT_THROW(Main::parse_script_text(&g.game(), &g.resolving(), "x.baf", "IF"), Util::ParseError);
  out = messages.take();
  EXPECT_TRUE(contains(out, "ERROR: parsing [x.baf]: Parsing.Parse_error\n")) << out;
}

}  // namespace
