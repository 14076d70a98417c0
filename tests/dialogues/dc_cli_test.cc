// D arguments given to the program: the dialogues they create and patch written as DLG
// files under --out, with their new strings, and the failures that write nothing.
#include <gtest/gtest.h>

#include <string>

#include "dialogues/dlg_files.h"
#include "resources/game_files.h"
#include "support/cli.h"

namespace {

using TestSupport::run_zorvu;
using TestSupport::TempDir;

// An exact, case-sensitive substring search. The tests use it to pin one stretch of the console
// output without fixing what is printed around it.
bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

// A game of three strings, the IDS tables that trigger and action texts need, and TALK:
// state 0 speaks #1 and replies #2 into state 1, which speaks #2 and ends.
void write_game(const TempDir& d) {
  // Both lists are empty, so the dialogue and the IDS tables used here are the ones written under
  // override/ below.
  d.write("chitin.key", TestGame::key_file({}, {}));
  // A string's number is its place in this list: "zero" is #0, "Hello" #1 and "Hi" #2, so the
  // first string a run adds becomes #3.
  d.write("dialog.tlk", TestGame::tlk_file({{"zero"}, {"Hello"}, {"Hi"}}));
  d.write("override/ACTION.IDS", "ACTION\n30 SetGlobal(S:Name*,S:Area*,I:Value*)\n");
  d.write("override/TRIGGER.IDS", "TRIGGER\n0x4052 NumTimesTalkedTo(I:Num*)\n");
  d.write("override/OBJECT.IDS", "OBJECT\n1 Myself\n");
  TestDlg::RawDlg talk;
  // Each state gives its text, its first transition and how many it has: {2, 1, 1} speaks #2 and
  // owns one transition from index 1. A fourth number, where given, is the index of its state
  // trigger.
  talk.states = {{1, 0, 1}, {2, 1, 1}};
  // The first number holds flags: 1 for a reply text, 2 for a trigger, 4 for an action and 8 for
  // the end of the conversation. The reply's string follows, and the target dialogue and state
  // come last.
  talk.trans = {{1, 2, 0, 0, 0, "TALK", 1}, {8}};
  d.write("override/TALK.DLG", TestDlg::dlg_file(talk));
  // The placeholder makes the out/ directory exist before a run names it with --out.
  d.write("out/.keep", "");
}

// Runs the program inside the temporary directory, so the relative paths in the arguments, and
// files written without --out, stay within that test's own game.
TestSupport::RunOptions in(const TempDir& d) {
  TestSupport::RunOptions o;
  o.cwd = d.path();
  return o;
}

TEST(DcCliTest, NewAndPatchedDialoguesAreWrittenWithTheirNewStrings) {
  TempDir d;
  write_game(d);
  // The EXTERN names the label "more" before the APPEND that defines it, which works because
  // labels are resolved once the whole batch is known. ~talk~ and ~TALK~ are the same dialogue.
  d.write("new.d",
          "BEGIN ~new~\n"
          "IF ~NumTimesTalkedTo(0)~ THEN BEGIN greet\n"
          "  SAY ~Hello~\n"
          "  IF ~~ THEN REPLY ~Go on~ EXTERN ~TALK~ more\n"
          "END\n"
          "\n"
          "APPEND ~talk~\n"
          "  IF ~~ THEN BEGIN more SAY ~More~\n"
          "    IF ~~ THEN DO ~SetGlobal(\"x\",\"GLOBAL\",1)~ EXIT\n"
          "  END\n"
          "END\n"
          "\n"
          "EXTEND_BOTTOM ~TALK~ 0 IF ~NumTimesTalkedTo(1)~ THEN GOTO more END\n");
  // The string table is written over the one that was read, so reading dialog.tlk afterwards shows
  // the old and the new strings together.
  auto r = run_zorvu({"new.d", "--out", "out", "--tlkout", "dialog.tlk"}, in(d));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // TALK starts with two states and two transitions. APPEND adds a state with one transition and
  // EXTEND_BOTTOM adds one more transition, which gives 3 and 4.
  EXPECT_TRUE(contains(r.out,
                       "[new.d] parsed\n"
                       "Adding NEW to internal list of available DLGs\n"
                       "[TALK.DLG] loaded\n"
                       "[NEW.DLG] saved\t1 states, 1 trans, 1 strig, 0 ttrig, 0 actions\n"
                       "[TALK.DLG] saved\t3 states, 4 trans, 0 strig, 1 ttrig, 1 actions\n"))
      << r.out;

  // The new dialogue's texts are resolved first: "Hello" is string 1, "Go on" the first
  // new string and "More" the second.
  TestDlg::RawDlg want_new;
  want_new.states = {{1, 0, 1, 0}};
  // "more" is state 2 because TALK was loaded with states 0 and 1.
  want_new.trans = {{1, 3, 0, 0, 0, "TALK", 2}};
  want_new.strig = {"NumTimesTalkedTo(0)\r\n"};
  EXPECT_EQ(d.read("out/NEW.DLG"), TestDlg::dlg_file(want_new));

  TestDlg::RawDlg want_talk;
  // State 0 now owns transitions 0 and 1, so the first transition of state 1 moves from 1 to 2 and
  // that of the appended state is 3.
  want_talk.states = {{1, 0, 2}, {2, 2, 1}, {4, 3, 1}};
  want_talk.trans = {{1, 2, 0, 0, 0, "TALK", 1}, {2, 0, 0, 0, 0, "TALK", 2}, {8}, {4 | 8}};
  want_talk.ttrig = {"NumTimesTalkedTo(1)\r\n"};
  want_talk.actions = {"SetGlobal(\"x\",\"GLOBAL\",1)\r\n"};
  EXPECT_EQ(d.read("out/TALK.DLG"), TestDlg::dlg_file(want_talk));

  const std::string tlk = d.read("dialog.tlk");
  // The count of strings is stored at offset 10 of the table's header: three old strings and two
  // new ones make 5.
  EXPECT_EQ(tlk.substr(10, 4), TestGame::u32(5));
  // The five texts lie end to end at the end of the file and take 4 + 5 + 2 + 5 + 4 = 20 bytes.
  // The size is tested first because a shorter file would make the subtraction wrap and substr
  // throw.
  EXPECT_TRUE(tlk.size() > 20 && tlk.substr(tlk.size() - 20) == "zeroHelloHiGo onMore");
  EXPECT_FALSE(d.exists("override/NEW.DLG"));
}

TEST(DcCliTest, SeveralFilesAreOneBatch) {
  TempDir d;
  write_game(d);
  // The later argument is parsed first, and the BEGIN of either file counts for both.
  d.write("a.d", "APPEND ~FRESH~ IF ~~ THEN BEGIN two SAY #2 IF ~~ THEN EXTERN ~TALK~ 1 END END\n");
  d.write("b.d", "BEGIN ~FRESH~ IF ~~ THEN BEGIN one SAY #1 IF ~~ THEN GOTO two END\n");
  // Without --out the dialogues land in the working directory.
  auto r = run_zorvu({"a.d", "b.d"}, in(d));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "[b.d] parsed\n[a.d] parsed\n")) << r.out;
  TestDlg::RawDlg want;
  // State "one" comes from the BEGIN and takes number 0, and the appended "two" follows as 1,
  // although its file is the first argument.
  want.states = {{1, 0, 1}, {2, 1, 1}};
  want.trans = {{0, 0, 0, 0, 0, "FRESH", 1}, {0, 0, 0, 0, 0, "TALK", 1}};
  EXPECT_EQ(d.read("FRESH.DLG"), TestDlg::dlg_file(want));
  EXPECT_FALSE(d.exists("TALK.DLG"));  // only the dialogues of the batch are written
}

TEST(DcCliTest, AFailedBatchWritesNothingAndEndsTheRun) {
  // The batches fail at different stages: a second BEGIN of the same name, a label that resolves
  // to nothing, and a text that does not parse.
  struct Case {
    std::string a, b;
    std::string message;
  } cases[] = {
      {"BEGIN ~TWICE~\n", "BEGIN ~twice~\n",
       "ERROR: problem processing D files: Failure(\"invalid D file\")\n"
       "\nERROR: Failure(\"invalid D file\")\n"},
      {"APPEND ~TALK~ IF ~~ THEN BEGIN s SAY ~lost~ IF ~~ THEN GOTO nowhere END END\n",
       "BEGIN ~NEW~ IF ~~ THEN BEGIN s SAY ~lost too~ IF ~~ THEN EXIT END\n",
       "ERROR: Cannot resolve internal symbolic label [nowhere] for DLG [TALK]\n"
       "Known labels: 0 1 s\n"
       "ERROR: Cannot postprocess TALK\n"
       "ERROR: problem processing D files: Failure(\"cannot resolve label\")\n"},
      {"APPEND ~TALK~ IF ~~ THEN BEGIN s SAY ~lost~ IF ~~ THEN EXIT END END\n",
       "BEGIN ~NEW~ IF ~~ THEN BEGIN s SAY ~lost too~ IF ~~ THEN EXIT\n",  // no END
       "[b.d] PARSE ERROR"},
  };
  for (const Case& c : cases) {
    TempDir d;
    write_game(d);
    d.write("a.d", c.a);
    d.write("b.d", c.b);
    // This text is no dialogue at all, so any save of TALK would replace it and show up below.
    d.write("out/TALK.DLG", "old");
    auto r = run_zorvu({"a.d", "b.d", "--out", "out", "--tlkout", "dialog.tlk"}, in(d));
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, c.message)) << r.out;
    EXPECT_EQ(d.read("out/TALK.DLG"), "old");
    // In the label case NEW has no fault of its own, yet it must not be saved, because one bad
    // dialogue stops the whole batch.
    EXPECT_FALSE(d.exists("out/NEW.DLG"));
    EXPECT_FALSE(d.exists("out/TWICE.DLG"));
    // The run ended before the string table was written.
    EXPECT_EQ(d.read("dialog.tlk"), TestGame::tlk_file({{"zero"}, {"Hello"}, {"Hi"}}));
    EXPECT_FALSE(contains(r.out, "claims to be writeable")) << r.out;
  }
}

}  // namespace

namespace {

// A mod compiles D files into override/: the patched dialogue is backed up and comes back
// on removal, and a component whose batch fails leaves nothing behind for the next one.
TEST(DcCliTest, ModsCompileIntoOverrideWithBackups) {
  TempDir d;
  write_game(d);
  d.write("bk/.keep", "");
  // The fault is in NEW only. The APPEND is valid, so it would show in TALK if a failed batch left
  // its changes behind.
  d.write("mymod/bad.d",
          "BEGIN ~NEW~ IF ~~ THEN BEGIN a SAY ~bad~ IF ~~ THEN GOTO missing END\n"
          "APPEND ~TALK~ IF ~~ THEN BEGIN b SAY ~bad~ IF ~~ THEN EXIT END END\n");
  // This repeats the names of bad.d on purpose. A leftover NEW would make the BEGIN fail, and a
  // leftover state "b" would make the label ambiguous.
  d.write("mymod/good.d",
          "BEGIN ~NEW~ IF ~~ THEN BEGIN a SAY #1 IF ~~ THEN EXTERN ~TALK~ b END\n"
          "APPEND ~TALK~ IF ~~ THEN BEGIN b SAY #2 IF ~~ THEN EXIT END END\n");
  d.write("mod.tp2",
          "BACKUP ~bk~ AUTHOR ~someone~\n"
          "BEGIN ~Bad~ COMPILE ~mymod/bad.d~\n"
          "BEGIN ~Good~ COMPILE ~mymod/good.d~\n");
  const std::string old_talk = d.read("override/TALK.DLG");
  auto r = run_zorvu({"mod.tp2", "--yes"}, in(d));
  // The failed component decides the exit status, although the one after it is installed.
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "ERROR: problem processing D files: Failure(\"cannot resolve label\")"))
      << r.out;
  EXPECT_TRUE(contains(r.out, "SUCCESSFULLY INSTALLED [Good]")) << r.out;

  TestDlg::RawDlg want_new;
  want_new.states = {{1, 0, 1}};
  want_new.trans = {{0, 0, 0, 0, 0, "TALK", 2}};
  EXPECT_EQ(d.read("override/NEW.DLG"), TestDlg::dlg_file(want_new));
  TestDlg::RawDlg want_talk;
  // Only one state is appended, as number 2, which is also the number that "b" has in NEW's jump.
  want_talk.states = {{1, 0, 1}, {2, 1, 1}, {2, 2, 1}};
  want_talk.trans = {{1, 2, 0, 0, 0, "TALK", 1}, {8}, {8}};
  EXPECT_EQ(d.read("override/TALK.DLG"), TestDlg::dlg_file(want_talk));

  r = run_zorvu({"mod.tp2", "--uninstall"}, in(d));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(d.read("override/TALK.DLG"), old_talk);
  // NEW did not exist before the install, so removal deletes it, while TALK gets its old bytes
  // back.
  EXPECT_FALSE(d.exists("override/NEW.DLG"));
}

}  // namespace

namespace {

// A dialogue written with the later forms (and a negative translation number) compiles,
// prints as D and compiles back to the same bytes.
TEST(DcCliTest, LaterFormsCompilePrintAndCompileBackToTheSameBytes) {
  TempDir d;
  write_game(d);
  d.write("later.tra", "@-1000 = ~Well met~\n");
  d.write("later.d",
          "BEGIN ~LATER~\n"
          "IF ~NumTimesTalkedTo(0)~ THEN BEGIN hi SAY @-1000\n"
          "  + ~NumTimesTalkedTo(1)~ + ~Again~ DO ~SetGlobal(\"x\",\"GLOBAL\",1)~ + hi\n"
          "  ++ ~Who?~ EXTERN ~TALK~ 1\n"
          "  IF ~~ THEN + hi\n"
          "END\n"
          "CHAIN ~LATER~ talk ~One~ == ~TALK~ IF ~NumTimesTalkedTo(2)~ ~Two~\n"
          "END ++ ~Back~ + hi IF ~~ THEN EXIT COPY_TRANS ~TALK~ 0\n"
          "A_T_T ~LATER~ hi ~NumTimesTalkedTo(3)~ DO 0 2\n"
          "ADD_TRANS_ACTION ~TALK~ BEGIN 1 END BEGIN END ~SetGlobal(\"y\",\"GLOBAL\",2)~\n");
  auto r = run_zorvu({"--transin", "later.tra", "later.d", "--out", "out", "--tlkout", "dialog.tlk"},
                     in(d));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // The chain's first line gets the three final transitions and a jump to the conditional second
  // line. With the three transitions of "hi" that makes 7.
  EXPECT_TRUE(contains(r.out,
                       "[LATER.DLG] saved\t2 states, 7 trans, 1 strig, 3 ttrig, 1 actions\n"
                       "[TALK.DLG] saved\t3 states, 5 trans, 0 strig, 0 ttrig, 1 actions\n"))
      << r.out;
  // The results are copied into the game so that the next run loads them as its dialogues. The
  // string table of the first run also stays in place, so its new strings keep their numbers.
  for (const char* name : {"LATER", "TALK"})
    d.write(std::string("override/") + name + ".DLG", d.read(std::string("out/") + name + ".DLG"));
  d.write("printed/.keep", "");
  d.write("again/.keep", "");
  // Given DLG names, the program prints them as D files, which the following run compiles as one
  // batch.
  r = run_zorvu({"LATER.DLG", "TALK.DLG", "--out", "printed"}, in(d));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  r = run_zorvu({"printed/LATER.D", "printed/TALK.D", "--out", "again"}, in(d));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  // Comparing bytes also covers the order of states, transitions and trigger tables, which the
  // counts above would not reveal.
  for (const char* name : {"LATER.DLG", "TALK.DLG"})
    EXPECT_EQ(d.read(std::string("again/") + name), d.read(std::string("out/") + name)) << name;
}

}  // namespace
