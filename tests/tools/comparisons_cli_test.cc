// --dcmp-from/--dcmp-to and --tcmp-from/--tcmp-to as a user meets them.
#include <gtest/gtest.h>

#include "dialogues/dlg_files.h"
#include "resources/game_files.h"
#include "support/cli.h"

using TestSupport::contains;
using TestSupport::RunOptions;
using TestSupport::run_zorvu;
using TestSupport::TempDir;

namespace {

// A minimal game with four strings, numbered 0 to 3, and the two IDS files that define the names
// used in the dialogues' action. `run` starts the program inside the directory, so the tests can
// use relative file names.
struct CompareGame {
  TempDir dir;
  CompareGame() {
    dir.write("chitin.key", TestGame::key_file({}, {}));
    dir.write("dialog.tlk", TestGame::tlk_file({{"zero"}, {"Hello"}, {"Hi", "S1"}, {"Bye"}}));
    dir.write("override/ACTION.IDS", "ACTION\n41 DisplayString(O:Object*,I:StrRef*)\n");
    dir.write("override/OBJECT.IDS", "OBJECT\n1 Myself\n");
  }
  TestSupport::RunResult run(const std::vector<std::string>& args) {
    RunOptions o;
    o.cwd = dir.path();
    return run_zorvu(args, o);
  }
};

// State 0 speaks string 1 and goes on to state 1 with reply `reply`, showing string
// `shown`; state 1 speaks string 3 and ends.
std::string talk(int32_t reply, int shown) {
  TestDlg::RawDlg r;
  // Each state gives its string number, its first transition and how many it has, so each of the
  // two states owns one transition.
  r.states = {{1, 0, 1}, {3, 1, 1}};
  // In the first transition, flag 1 marks the reply text and flag 4 the action. The second has
  // only flag 8, which ends the dialogue.
  r.trans = {{1 | 4, reply, 0, 0, 0, "TALK", 1}, {8}};
  r.actions = {"DisplayString(Myself," + std::to_string(shown) + ")\r\n"};
  return TestDlg::dlg_file(r);
}

TEST(DcmpCli, ChangedStatesOfTheNewDialogueInAReplaceBlock) {
  CompareGame g;
  g.dir.write("override/OLD.DLG", talk(2, 3));
  // Only the string shown by the action differs from OLD, 1 instead of 3. State 1 is the same in
  // both, so only state 0 belongs in the REPLACE block.
  g.dir.write("override/NEW.DLG", talk(2, 1));
  g.dir.write("override/SAME.DLG", talk(2, 3));
  auto r = g.run({"--dcmp-from", "old.dlg", "--dcmp-to", "new.dlg", "--textout", "d.txt"});
  EXPECT_EQ(g.dir.read("d.txt"),
            "REPLACE ~OLD~\n\n\n"
            "IF ~~ THEN BEGIN 0 // from:\n"
            "  SAY #1 /* ~Hello~ */\n"
            "  IF ~~ THEN REPLY #2 /* ~Hi~ [S1] */ DO ~DisplayString(Myself,1)\n~ EXTERN ~TALK~ 1\n"
            "END\n"
            "\nEND\n")
      << r.out;
  EXPECT_FALSE(contains(r.out, "ERROR")) << r.out;

  // Identical dialogues still give the REPLACE block, with nothing in it.
  r = g.run({"--dcmp-from", "old.dlg", "--dcmp-to", "same.dlg"});
  EXPECT_TRUE(contains(r.out, "REPLACE ~OLD~\n\n\nEND\n")) << r.out;
}

TEST(DcmpCli, FailuresEndTheRun) {
  CompareGame g;
  g.dir.write("override/OLD.DLG", talk(2, 3));
  TestDlg::RawDlg one;
  // One state against the two in OLD, which is enough to refuse the comparison.
  one.states = {{1, 0, 1}};
  one.trans = {{8}};
  g.dir.write("override/ONE.DLG", TestDlg::dlg_file(one));
  struct Case {
    std::string to, message;
  } cases[] = {
      {"one.dlg", "\nERROR: Failure(\"different number of states\")\n"},
      {"none.dlg", "\nERROR: Failure(\"resource [none.dlg] not found\")\n"},
  };
  for (const Case& c : cases) {
    // The extra `--string 1` would print a line if the run went on, so its absence shows that the
    // failure stopped the program.
    auto r = g.run({"--dcmp-from", "old.dlg", "--dcmp-to", c.to, "--string", "1"});
    EXPECT_TRUE(contains(r.out, c.message)) << r.out;
    EXPECT_FALSE(contains(r.out, "REPLACE")) << r.out;
    EXPECT_FALSE(contains(r.out, "String #1")) << r.out;
  }
}

TEST(TcmpCli, NumbersTheSecondFileLacks) {
  CompareGame g;
  // @1 is defined twice. The parse message counts both definitions, giving 5, but the comparison
  // lists the number once, and in ascending order rather than file order.
  g.dir.write("a.tra", "@3 = ~c~ @1 = ~a~ @20 = ~t~ @1 = ~again~ @2 = ~b~\n");
  g.dir.write("b.tra", "@2 = ~b~\n");
  auto r = g.run({"--tcmp-from", "a.tra", "--tcmp-to", "b.tra", "--textout", "t.txt"});
  EXPECT_TRUE(contains(r.out, "[a.tra] parsed (5 translation strings)\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "[b.tra] parsed (1 translation strings)\n"))
      << r.out;
  EXPECT_EQ(g.dir.read("t.txt"),
            "\nStrings in [a.tra] that are not in [b.tra]:\n       1       3      20\n\n");

  // The comparison goes one way only: @2 is in both files, and the three numbers found only in
  // a.tra are not mentioned when that file is second.
  r = g.run({"--tcmp-from", "b.tra", "--tcmp-to", "a.tra", "--textout", "t.txt"});
  EXPECT_EQ(g.dir.read("t.txt"), "\nAll Strings in [b.tra] are also in [a.tra]\n");
}

TEST(TcmpCli, DirectoriesFileByFileSkippingPairsThatFail) {
  CompareGame g;
  g.dir.write("one/a.tra", "@1 = ~a~\n");
  g.dir.write("one/b.tra", "@1 = ~b~\n");
  g.dir.write("one/c.tra", "@1 = ~c~\n");
  g.dir.write("one/sub/d.tra", "@1 = ~d~\n");
  g.dir.write("two/a.tra", "@1 = ~A~\n");
  g.dir.write("two/c.tra", "@1 ~no equals sign~\n");
  g.dir.write("two/sub/d.tra", "");
  // Only the numbers matter, so ~a~ and ~A~ count as a match. A missing partner and a malformed
  // one each skip their own pair, and the subdirectories are not entered although both sides have
  // one.
  auto r = g.run({"--tcmp-from", "one", "--tcmp-to", "two", "--string", "1"});
  EXPECT_TRUE(contains(r.out, "\nAll Strings in [one/a.tra] are also in [two/a.tra]\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "Skipping [one/b.tra] and [two/b.tra] : "
                         "Sys_error(\"two/b.tra: No such file or directory\")\n"))
      << r.out;
  EXPECT_TRUE(contains(r.out, "Skipping [one/c.tra] and [two/c.tra] : Parsing.Parse_error\n")) << r.out;
  EXPECT_FALSE(contains(r.out, "sub")) << r.out;
  EXPECT_TRUE(contains(r.out, "String #1 is ~Hello~\n")) << r.out;  // the run goes on
}

}  // namespace
