// DLG arguments given to the program: D text (and TRA files) written where --out and
// --dout say, with the header notes, and the failures that end the run.
#include <gtest/gtest.h>

#include <string>

#include "dialogues/dlg_files.h"
#include "resources/game_files.h"
#include "support/cli.h"

namespace {

using TestSupport::contains;
using TestSupport::run_zorvu;
using TestSupport::TempDir;

// A game: an empty index, four strings, the IDS tables that action texts need, and the
// dialogues in override/.
void write_game(const TempDir& d) {
  d.write("chitin.key", TestGame::key_file({}, {}));
  d.write("dialog.tlk", TestGame::tlk_file({{"zero"}, {"Hello"}, {"Hi", "S1"}, {"Bye"}}));
  d.write("override/ACTION.IDS",
          "ACTION\n30 SetGlobal(S:Name*,S:Area*,I:Value*)\n41 DisplayString(O:Object*,I:StrRef*)\n");
  d.write("override/TRIGGER.IDS", "TRIGGER\n0x4052 NumTimesTalkedTo(I:Num*)\n");
  d.write("override/OBJECT.IDS", "OBJECT\n1 Myself\n");
  d.write("out/.keep", "");
}

// State 0 speaks string 1, with a reply (string 2) that sets a variable and shows string
// 3, then goes to state 1; state 1 speaks string 3 and ends.
TestDlg::RawDlg talk() {
  TestDlg::RawDlg r;
  r.states = {{1, 0, 1, 0}, {3, 1, 1}};
  r.trans = {{1 | 4, 2, 0, 0, 0, "TALK", 1}, {8}};
  r.strig = {"NumTimesTalkedTo(0)\r\n"};
  r.actions = {"SetGlobal(\"x\",\"GLOBAL\",1)\r\nDisplayString(Myself,3)\r\n"};
  return r;
}

TestSupport::RunOptions in(const TempDir& d) {
  TestSupport::RunOptions o;
  o.cwd = d.path();
  return o;
}

std::string header(const std::string& argument, const std::string& source) {
  return std::string("// creator  : ") + ZORVU_BIN + " (version 117)\n// argument : " + argument +
         "\n// game     : .\n// source   : " + source +
         "\n// dialog   : ./dialog.tlk\n// dialogF  : (none)\n\n";
}

const std::string talk_d =
    "BEGIN ~TALK~\n"
    "\n"
    "IF ~NumTimesTalkedTo(0)\n~ THEN BEGIN 0 // from:\n"
    "  SAY #1 /* ~Hello~ */\n"
    "  IF ~~ THEN REPLY #2 /* ~Hi~ [S1] */ DO ~SetGlobal(\"x\",\"GLOBAL\",1)\n"
    "DisplayString(Myself,3)\n~ GOTO 1\n"
    "END\n"
    "\n"
    "IF ~~ THEN BEGIN 1 // from: 0.0\n"
    "  SAY #3 /* ~Bye~ */\n"
    "  IF ~~ THEN EXIT\n"
    "END\n";

TEST(DlgCliTest, WritesDWithHeaderNotes) {
  TempDir d;
  write_game(d);
  d.write("override/talk.dlg", TestDlg::dlg_file(talk()));
  auto r = run_zorvu({"talk.dlg"}, in(d));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "[talk.DLG] loaded\n[./talk.D] created from [TALK.DLG]\n")) << r.out;
  EXPECT_EQ(d.read("talk.D"), header("talk.dlg", "./override/talk.dlg") + talk_d);

  // Without the header; without any comments (and so without the header either).
  r = run_zorvu({"TALK.DLG", "--noheader", "--out", "out"}, in(d));
  EXPECT_EQ(d.read("out/TALK.D"), talk_d);
  r = run_zorvu({"talk.dlg", "--nocom"}, in(d));
  EXPECT_EQ(d.read("talk.D"),
            "BEGIN ~TALK~\n\nIF ~NumTimesTalkedTo(0)\n~ THEN BEGIN 0\n  SAY #1\n"
            "  IF ~~ THEN REPLY #2 DO ~SetGlobal(\"x\",\"GLOBAL\",1)\nDisplayString(Myself,3)\n~ GOTO 1\n"
            "END\n\nIF ~~ THEN BEGIN 1\n  SAY #3\n  IF ~~ THEN EXIT\nEND\n");
  r = run_zorvu({"talk.dlg", "--noheader", "--nofrom", "--text"}, in(d));
  EXPECT_TRUE(contains(d.read("talk.D"), "~ THEN BEGIN 1\n  SAY ~Bye~ /* #3 */\n")) << d.read("talk.D");
}

TEST(DlgCliTest, TranslationFiles) {
  TempDir d;
  write_game(d);
  d.write("override/TALK.DLG", TestDlg::dlg_file(talk()));
  auto r = run_zorvu({"talk.dlg", "--trans", "--out", "out", "--noheader", "--transref"}, in(d));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "[out/talk.TRA] created as translation file\n")) << r.out;
  EXPECT_EQ(d.read("out/talk.D"),
            "BEGIN ~TALK~\n"
            "\n"
            "IF ~NumTimesTalkedTo(0)\n~ THEN BEGIN 0 // from:\n"
            "  SAY @1 /* ~Hello~ #1 */\n"
            "  IF ~~ THEN REPLY @2 /* ~Hi~ [S1] #2 */ DO ~SetGlobal(\"x\",\"GLOBAL\",1)\n"
            "DisplayString(Myself,@3)\n~ GOTO 1\n"
            "END\n"
            "\n"
            "IF ~~ THEN BEGIN 1 // from: 0.0\n"
            "  SAY @3 /* ~Bye~ #3 */\n"
            "  IF ~~ THEN EXIT\n"
            "END\n");
  EXPECT_EQ(d.read("out/talk.TRA"),
            "// TALK translation file\n@1   = #1 /* ~Hello~ */\n@2   = #2 /* ~Hi~ [S1] */\n"
            "@3   = #3 /* ~Bye~ */\n");

  // Two dialogues of one run share the numbering: the second file holds only new texts.
  TestDlg::RawDlg other;
  other.states = {{3, 0, 0}, {0, 0, 0}};
  d.write("override/OTHER.DLG", TestDlg::dlg_file(other));
  r = run_zorvu({"other.dlg", "talk.dlg", "--trans", "--nocom"}, in(d));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(d.read("talk.TRA"), "@1   = ~Hello~\n@2   = ~Hi~ [S1]\n@3   = ~Bye~\n");
  EXPECT_EQ(d.read("other.D"),
            "BEGIN ~OTHER~\n\nIF ~~ THEN BEGIN 0\n  SAY @3\nEND\n\nIF ~~ THEN BEGIN 1\n  SAY @4\nEND\n");
  EXPECT_EQ(d.read("other.TRA"), "@4   = ~zero~\n");
}

// An action the script compiler reads only by recovering (here a fourth argument it would
// drop) is written as it is stored: its string numbers stay numbers, and the D text still
// compiles to the same dialogue.
TEST(DlgCliTest, AnActionReadOnlyByRecoveringIsWrittenAsStored) {
  TempDir d;
  write_game(d);
  TestDlg::RawDlg r = talk();
  r.actions = {"DisplayString(Myself,3,4)\r\n"};
  d.write("override/TALK.DLG", TestDlg::dlg_file(r));
  auto run = run_zorvu({"talk.dlg", "--trans", "--nocom"}, in(d));
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(contains(run.out, "Too many arguments to [DisplayString]")) << run.out;
  EXPECT_TRUE(contains(d.read("talk.D"), " DO ~DisplayString(Myself,3,4)\n~ GOTO 1\n"))
      << d.read("talk.D");
}

TEST(DlgCliTest, OutputPaths) {
  TempDir d;
  write_game(d);
  d.write("override/ONE.DLG", TestDlg::dlg_file(talk()));
  d.write("override/TWO.DLG", TestDlg::dlg_file(talk()));
  d.write("sub/.keep", "");
  struct Case {
    std::vector<std::string> args;
    std::string cwd;
    std::vector<std::string> written;  // relative to the game directory
  } cases[] = {
      // The later argument is handled first and takes the one --dout.
      {{"one.dlg", "two.dlg", "--dout", "a.d", "--out", "out"}, "", {"out/a.d", "out/one.D"}},
      {{"one.dlg", "--dout", "./b.d", "--out", "out"}, "", {"b.d"}},
      {{"one.dlg", "--dout", "../c.d", "--trans"}, "/sub", {"c.d", "c.TRA"}},
      // No extension to replace: the TRA file goes beside the D file.
      {{"one.dlg", "--dout", "../e", "--trans"}, "/sub", {"e", "e.TRA"}},
      {{"one.dlg", "--dout", d / "f.dd", "--out", "out"}, "", {"f.dd"}},
  };
  for (const Case& c : cases) {
    TestSupport::RunOptions o;
    o.cwd = d.path() + c.cwd;
    std::string game_arg = c.cwd.empty() ? "." : "..";
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--game", game_arg, "--noheader"});
    auto r = run_zorvu(args, o);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const std::string& w : c.written) {
      EXPECT_TRUE(d.exists(w)) << w << "\n" << r.out;
      if (w.find(".TRA") == std::string::npos) {
        EXPECT_TRUE(contains(d.read(w), "BEGIN ~")) << w;
      }
    }
  }
  EXPECT_TRUE(contains(d.read("out/a.d"), "BEGIN ~TWO~"));
  EXPECT_TRUE(contains(d.read("out/one.D"), "BEGIN ~ONE~"));
  EXPECT_FALSE(d.exists("sub/.TRA"));
}

TEST(DlgCliTest, AMissingDialogueEndsTheRun) {
  TempDir d;
  write_game(d);
  d.write("override/TALK.DLG", TestDlg::dlg_file(talk()));
  d.write("override/X.BCS", "SC\nSC\n");
  auto r = run_zorvu({"talk.dlg", "nosuch.dlg", "x.bcs"}, in(d));
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  const std::string why = "Failure(\"resource [nosuch.dlg] not found\")";
  EXPECT_TRUE(contains(r.out, "ERROR: problem loading [nosuch]: " + why + "\n"
                              "ERROR: problem handling [nosuch]: " + why + "\n"
                              "\nERROR: " + why + "\n"))
      << r.out;
  // Nothing was written, neither the dialogue loaded first nor the later script.
  EXPECT_FALSE(d.exists("talk.D"));
  EXPECT_FALSE(d.exists("x.BAF"));
}

TEST(DlgCliTest, AnActionThatCannotBePrintedKeepsTheOldFiles) {
  TempDir d;
  write_game(d);
  TestDlg::RawDlg bad = talk();
  bad.actions = {"Bogus(1)"};
  d.write("override/TALK.DLG", TestDlg::dlg_file(bad));
  d.write("talk.D", "old D");
  d.write("talk.TRA", "old TRA");
  auto r = run_zorvu({"talk.dlg", "--trans"}, in(d));
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "ERROR: problem emitting trans 0: ")) << r.out;
  EXPECT_TRUE(contains(r.out, "ERROR: problem emitting state 0: ")) << r.out;
  EXPECT_TRUE(contains(r.out, "ERROR: problem creating [./talk.D] from [talk]: ")) << r.out;
  EXPECT_EQ(d.read("talk.D"), "old D");
  EXPECT_EQ(d.read("talk.TRA"), "old TRA");
}

TEST(DlgCliTest, DamagedDialogues) {
  TempDir d;
  write_game(d);
  d.write("override/SHORT.DLG", TestDlg::dlg_file({}).substr(0, 51));
  std::string bytes = TestDlg::dlg_file(talk());
  TestDlg::patch32(bytes, 12, 0x10000000);  // the state table lies past the end
  d.write("override/BROKEN.DLG", bytes);
  auto r = run_zorvu({"short.dlg", "broken.dlg", "--noheader"}, in(d));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(contains(r.out, "ERROR: problem loading state 0: Invalid_argument(\"index out of bounds\")\n"
                              "[broken.DLG] loaded\n"
                              "WARNING: SHORT is not a valid DLG file (too small)[./broken.D] created"))
      << r.out;
  EXPECT_EQ(d.read("broken.D"), "BEGIN ~BROKEN~\n");
  EXPECT_EQ(d.read("short.D"), "BEGIN ~SHORT~\n");
}

}  // namespace
