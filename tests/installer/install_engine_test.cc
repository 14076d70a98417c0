// Installing and removing mods as a player does it: the program runs in a directory that
// holds the mods, answers come from standard input, and the install log, the backup sets
// and the game files are checked afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <string>
#include <vector>

#include "foundation/backup.h"
#include "foundation/files.h"
#include "resources/game_files.h"
#include "support/cli.h"

using TestSupport::RunOptions;
using TestSupport::RunResult;
using TestSupport::run_zorvu;
using TestSupport::TempDir;

namespace {

const std::string log_header =
    "// Log of Currently Installed Zorvu Mods\n"
    "// The top of the file is the 'oldest' mod\n"
    "// ~TP2_File~ #language_number #component_number\n";

bool has(const std::string& out, const std::string& piece) {
  return out.find(piece) != std::string::npos;
}

size_t count_of(const std::string& out, const std::string& piece) {
  size_t n = 0;
  for (size_t at = out.find(piece); at != std::string::npos; at = out.find(piece, at + 1)) ++n;
  return n;
}

// The pieces appear in `out` in this order.
::testing::AssertionResult in_order(const std::string& out, const std::vector<std::string>& pieces) {
  size_t at = 0;
  for (const std::string& p : pieces) {
    size_t found = out.find(p, at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure() << "missing (in order): [" << p << "]\n" << out;
    at = found + p.size();
  }
  return ::testing::AssertionSuccess();
}

// A TP2 file with these components (each "NAME" or "NAME\nactions") after the header.
std::string mod(const std::string& backup, const std::vector<std::string>& components,
                const std::string& before_components = "") {
  std::string t = "BACKUP ~" + backup + "~ AUTHOR ~someone@example.org~\n" + before_components;
  for (const std::string& c : components) {
    size_t nl = c.find('\n');
    t += "BEGIN ~" + c.substr(0, nl) + "~\n";
    if (nl != std::string::npos) t += c.substr(nl + 1) + "\n";
  }
  return t;
}

struct Mods {
  TempDir dir;
  Mods() { dir.write("bk/.keep", ""); }
  RunResult run(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), "--nogame");
    RunOptions o;
    o.cwd = dir.path();
    o.input = input;
    return run_zorvu(args, o);
  }
  std::string log() { return dir.exists("Zorvu.log") ? dir.read("Zorvu.log") : "(no log)"; }
};

TEST(TpEngineChoice, LanguageMenuAndLanguageNumber) {
  struct Case {
    std::string languages;
    std::string input;
    size_t menus;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"", "", 0, "~MOD.TP2~ #0 #0\n"},
      {"LANGUAGE ~English~ ~en~\n", "", 0, "~MOD.TP2~ #0 #0\n"},
      {"LANGUAGE ~English~ ~en~\nLANGUAGE ~Deutsch~ ~de~\n", "x\n2\n-1\n1\n", 4,
       "~MOD.TP2~ #1 #0\n"},
  };
  for (const Case& c : cases) {
    Mods m;
    m.dir.write("mod.tp2", mod("mod/backup", {"Only"}, c.languages));
    m.dir.write("mod/backup/.keep", "");
    RunResult r = m.run({"--yes", "mod.tp2"}, c.input);
    EXPECT_EQ(count_of(r.out, "\nChoose your language:\n"), c.menus) << r.out;
    EXPECT_EQ(m.log(), log_header + c.logged) << r.out;
    if (c.menus) {
      EXPECT_TRUE(has(r.out, " 0 [English]\n 1 [Deutsch]\nUsing Language [Deutsch]\n"));
    }
  }
}

// Without standard input no language can be chosen: the mod is refused, nothing changes.
TEST(TpEngineChoice, EndOfInputRefusesTheLanguageMenu) {
  Mods m;
  m.dir.write("mod.tp2", mod("mod/backup", {"Only"},
                             "LANGUAGE ~English~ ~en~\nLANGUAGE ~Deutsch~ ~de~\n"));
  RunResult r = m.run({"mod.tp2"});
  EXPECT_EQ(count_of(r.out, "\nChoose your language:\n"), 1u) << r.out;
  EXPECT_TRUE(has(r.out, "ERROR: problem parsing TP file [mod.tp2]: ")) << r.out;
  EXPECT_FALSE(m.dir.exists("Zorvu.log"));
  EXPECT_EQ(r.status, 3);
}

TEST(TpEngineChoice, GroupQuestionsOnlyForMoreThanFourComponents) {
  const std::string group = "\nThis mod has 5 distinct optional components.\n";
  {
    Mods m;  // five components: one answer for all that are not installed
    m.dir.write("mod.tp2", mod("bk", {"A", "B", "C", "D", "E"}));
    RunResult r = m.run({"mod.tp2"}, "x\ni\n");
    EXPECT_TRUE(in_order(r.out, {group, "NOT YET installed?\n[I]nstall them, [S]kip them, [A]sk about each one? ",
                                 "NOT YET installed?\n", "Installing [A]", "Installing [E]"}));
    EXPECT_FALSE(has(r.out, "ALREADY installed")) << r.out;
    EXPECT_FALSE(has(r.out, "Install Component [")) << r.out;
    EXPECT_EQ(m.log(), log_header + "~MOD.TP2~ #0 #0\n~MOD.TP2~ #0 #1\n~MOD.TP2~ #0 #2\n"
                                    "~MOD.TP2~ #0 #3\n~MOD.TP2~ #0 #4\n");
    // Now all are installed: only the second question.  Uninstall them all.
    r = m.run({"mod.tp2"}, "u\n");
    EXPECT_TRUE(has(r.out, "ALREADY installed?\n[R]e-install them, [U]ninstall them, [S]kip them, [A]sk about each one? "));
    EXPECT_FALSE(has(r.out, "NOT YET")) << r.out;
    EXPECT_EQ(count_of(r.out, "SUCCESSFULLY REMOVED ["), 5u) << r.out;
    EXPECT_EQ(m.log(), log_header);
  }
  for (const std::string& flags : {std::string(""), std::string("ASK_EVERY_COMPONENT\n")}) {
    Mods m;
    std::vector<std::string> comps = {"A", "B", "C", "D"};
    if (!flags.empty()) comps.push_back("E");
    m.dir.write("mod.tp2", mod("bk", comps, flags));
    RunResult r = m.run({"mod.tp2"}, "n\n");
    EXPECT_FALSE(has(r.out, "distinct optional components")) << r.out;
    EXPECT_TRUE(in_order(r.out, {"\nInstall Component [A]\n[Y]es or [N]o or [Q]uit? ",
                                 "\nSkipping [A]\n", "\nInstall Component [B]\n"}));
  }
}

// "Q" skips every remaining component; unknown replies ask again; the end of input quits.
TEST(TpEngineChoice, QuitAndUnknownRepliesAndEndOfInput) {
  Mods m;
  m.dir.write("mod.tp2", mod("bk", {"A", "B", "C"}));
  RunResult r = m.run({"mod.tp2"}, "what\nq\n");
  EXPECT_EQ(count_of(r.out, "\nInstall Component [A]\n"), 2u) << r.out;
  EXPECT_FALSE(has(r.out, "Install Component [B]")) << r.out;
  EXPECT_EQ(m.log(), log_header);

  r = m.run({"mod.tp2"}, "y\n");  // then no more input
  EXPECT_TRUE(in_order(r.out, {"Installing [A]", "\nInstall Component [B]\n", "\nPress ENTER to exit.\n"}));
  EXPECT_FALSE(has(r.out, "Install Component [C]")) << r.out;
  EXPECT_EQ(m.log(), log_header + "~MOD.TP2~ #0 #0\n");
}

TEST(TpEngineChoice, YesAndUninstallSwitchesAskNothing) {
  Mods m;
  m.dir.write("mod.tp2", mod("bk", {"One", "Two", "Three"}));
  m.dir.write("Zorvu.log", log_header + "~OTHER/MOD.TP2~ #0 #1\n");
  RunResult r = m.run({"--yes", "mod.tp2"});
  EXPECT_FALSE(has(r.out, "Install Component")) << r.out;
  // Component 1 (logged under another directory: the same mod) was installed: it is
  // removed first, which takes off component 0, installed after it, until the end.
  EXPECT_TRUE(in_order(r.out, {"Installing [One]", "\nRemoving old installation of [Two] first ...\n",
                               "We must temporarily uninstall [MOD.TP2] component 0\n",
                               "\nSUCCESSFULLY REMOVED OLD [Two]\n\n", "Installing [Two]",
                               "Installing [Three]", "\nRe-Installing [MOD.TP2] component 0\n"}));
  EXPECT_EQ(m.log(), log_header + "~MOD.TP2~ #0 #1\n~MOD.TP2~ #0 #2\n~MOD.TP2~ #0 #0\n");
  // The summary comes last, newest first.
  EXPECT_TRUE(in_order(r.out, {"\nSUCCESSFULLY INSTALLED [One]\n\nSUCCESSFULLY INSTALLED [Three]\n"
                               "\nSUCCESSFULLY INSTALLED [Two]\n\nSUCCESSFULLY INSTALLED [One]\n"
                               "\nPress ENTER"}));

  m.dir.write("Zorvu.log", log_header + "~MOD.TP2~ #0 #0\n~MOD.TP2~ #0 #2\n");
  r = m.run({"--uninstall", "mod.tp2"});
  EXPECT_FALSE(has(r.out, "Install Component")) << r.out;
  EXPECT_TRUE(in_order(r.out, {"\nRemoving [One]\n", "\n\nSUCCESSFULLY REMOVED [One]\n\n",
                               "\nRemoving [Three]\n", "SUCCESSFULLY REMOVED [Three]"}));
  EXPECT_FALSE(has(r.out, "[Two]")) << r.out;
  EXPECT_EQ(m.log(), log_header);
}

TEST(TpEngineLog, UnreadableLogIsWarnedAboutAndStartsEmpty) {
  Mods m;
  m.dir.write("mod.tp2", mod("bk", {"One"}));
  m.dir.write("Zorvu.log", "~A.TP2~ #0 zero\n");
  RunResult r = m.run({"--yes", "mod.tp2"});
  EXPECT_TRUE(has(r.out, "WARNING: parsing log [Zorvu.log]: ")) << r.out;
  EXPECT_EQ(m.log(), log_header + "~MOD.TP2~ #0 #0\n");
  // What the damaged log said is kept beside it.
  EXPECT_TRUE(has(r.out, "WARNING: the unreadable [Zorvu.log] is kept as [Zorvu.log.damaged]\n"));
  EXPECT_EQ(m.dir.read("Zorvu.log.damaged"), "~A.TP2~ #0 zero\n");
}

// A path that holds a tilde is written between double quotes, so the log reads back.
TEST(TpEngineLog, TildeInAPathReadsBack) {
  Mods m;
  m.dir.write("odd~name.tp2", mod("bk", {"One"}));
  m.run({"--yes", "odd~name.tp2"});
  EXPECT_EQ(m.log(), log_header + "\"ODD~NAME.TP2\" #0 #0\n");
  RunResult r = m.run({"--uninstall", "odd~name.tp2"});
  EXPECT_TRUE(has(r.out, "SUCCESSFULLY REMOVED [One]")) << r.out;
  EXPECT_EQ(m.log(), log_header);
}

// A failing action rolls the component back and reports it; the log is left as it was.
// Asked interactively, the question comes again.
TEST(TpEngineInstall, FailingComponentIsReportedAndRolledBack) {
  Mods m;
  m.dir.write("mod.tp2", mod("bk", {"Good", "Bad\nFAIL ~broken~"}));
  RunResult r = m.run({"--log", "run.log", "mod.tp2"}, "y\ny\nn\n");
  EXPECT_TRUE(in_order(r.out, {"Installing [Good]", "\nInstalling [Bad]\n",
                               "\nERROR Installing [Bad], rolling back to previous state\n",
                               "Will uninstall 0 files for [mod.tp2] component 1.\n",
                               "ERROR: ", "PLEASE email the file run.log to someone@example.org\n",
                               "\nInstall Component [Bad]\n", "\nSkipping [Bad]\n"}));
  EXPECT_EQ(m.log(), log_header + "~MOD.TP2~ #0 #0\n");
  EXPECT_FALSE(has(r.out, "SUCCESSFULLY INSTALLED [Bad]")) << r.out;
  EXPECT_EQ(r.status, 3);

  r = m.run({"--yes", "mod.tp2"});
  EXPECT_TRUE(has(r.out, "Automatically Skipping [Bad] because of error.\n")) << r.out;
  EXPECT_EQ(m.log(), log_header + "~MOD.TP2~ #0 #0\n");
  EXPECT_EQ(r.status, 3);
}

// A run whose every component was installed, removed or skipped ends with status 0.
TEST(TpEngineInstall, StatusZeroWhenEveryChosenComponentWorked) {
  Mods m;
  m.dir.write("mod.tp2", mod("bk", {"One\nCOPY ~mod.tp2~ ~override/x.itm~", "Two"}));
  m.dir.write("override/.keep", "");
  for (const char* input : {"y\nn\n", "n\nq\n", "q\n", "u\nn\n", ""}) {
    RunResult r = m.run({"mod.tp2"}, input);
    EXPECT_EQ(r.status, 0) << input << r.out;
  }
}

// A removal that fails half-way prints no success line, ends with status 3 and leaves the
// component installed; once the obstacle is gone, the next run finishes the removal (the
// file already restored is not taken for one the component created).
TEST(TpEngineUninstall, AFailedRemovalKeepsTheComponent) {
  Mods m;
  m.dir.write("mod.tp2", mod("bk", {"One\nCOPY ~mod.tp2~ ~override/x.itm~ ~mod.tp2~ ~override/y.itm~"}));
  m.dir.write("override/x.itm", "x");
  m.dir.write("override/y.itm", "y");
  m.run({"--yes", "mod.tp2"});
  // A directory where a file is to come back.
  std::filesystem::remove(m.dir / "override/y.itm");
  m.dir.write("override/y.itm/in-the-way", "");

  RunResult r = m.run({"--uninstall", "mod.tp2"});
  EXPECT_TRUE(has(r.out, "Error Uninstalling [MOD.TP2] component 0:\n")) << r.out;
  EXPECT_FALSE(has(r.out, "SUCCESSFULLY REMOVED")) << r.out;
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(m.log(), log_header + "~MOD.TP2~ #0 #0\n");

  std::filesystem::remove_all(m.dir / "override/y.itm");
  r = m.run({"--uninstall", "mod.tp2"});
  EXPECT_TRUE(in_order(r.out, {"The removal of [MOD.TP2] component 0 was interrupted: finishing it\n",
                               "  Restoring backed-up [bk/0/y.itm]\n",
                               "Removed [MOD.TP2] component 0\n"}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(m.dir.read("override/x.itm"), "x");
  EXPECT_EQ(m.dir.read("override/y.itm"), "y");
  EXPECT_EQ(m.log(), log_header);
}

// The files of a component are backed up as it writes them and put back exactly when it
// is removed: two files with one base name each get their own copy, a file the component
// created is deleted, and the backup set is left empty.
TEST(TpEngineFiles, UninstallRestoresEveryFileExactly) {
  Mods m;
  m.dir.write("mod.tp2", mod("bk", {"Copies\nCOPY ~mod/a.itm~ ~override/x.itm~ ~mod/b.itm~ ~other/x.itm~"
                                    " ~mod/c.itm~ ~override~"}));
  m.dir.write("mod/a.itm", "new a");
  m.dir.write("mod/b.itm", "new b");
  m.dir.write("mod/c.itm", "new c");
  const std::string x1("first\0\r\n\xff", 9), x2 = "second";
  m.dir.write("override/x.itm", x1);
  m.dir.write("other/X.ITM", x2);

  RunResult r = m.run({"--yes", "mod.tp2"});
  EXPECT_EQ(m.log(), log_header + "~MOD.TP2~ #0 #0\n");
  EXPECT_EQ(m.dir.read("bk/0/UNINSTALL.0"), "override/x.itm\nother/x.itm\noverride/c.itm\n");
  EXPECT_EQ(m.dir.read("bk/0/x.itm"), x1);
  EXPECT_EQ(m.dir.read("bk/0/" + Util::backup_copy_name("x.itm", 2)), x2);
  EXPECT_EQ(m.dir.read("override/x.itm"), "new a");
  EXPECT_EQ(m.dir.read("other/X.ITM"), "new b");
  EXPECT_EQ(m.dir.read("override/c.itm"), "new c");

  r = m.run({"--uninstall", "mod.tp2"});
  EXPECT_TRUE(in_order(r.out, {"Will uninstall 3 files for [MOD.TP2] component 0.\n",
                               "  Restoring backed-up [bk/0/x.itm]\n",
                               "  Deleting [override/c.itm] (to restore original game condition)\n",
                               "Uninstalled    3 files for [MOD.TP2] component 0.\n"}));
  EXPECT_EQ(m.dir.read("override/x.itm"), x1);
  EXPECT_EQ(m.dir.read("other/X.ITM"), x2);
  EXPECT_FALSE(m.dir.exists("override/c.itm"));
  EXPECT_EQ(m.log(), log_header);
  for (const std::string& f : {std::string("UNINSTALL.0"), std::string("x.itm"),
                               Util::backup_copy_name("x.itm", 2)})
    EXPECT_FALSE(m.dir.exists("bk/0/" + f)) << f;
}

// An action that fails after others have written files leaves the game as it was.
TEST(TpEngineFiles, FailedInstallLeavesTheGameAsItWas) {
  Mods m;
  m.dir.write("mod.tp2", mod("bk", {"Half\nCOPY ~mod/a.itm~ ~override/x.itm~ ~mod/a.itm~ ~override/y.itm~\n"
                                    "FAIL ~stop here~"}));
  m.dir.write("mod/a.itm", "new");
  m.dir.write("override/x.itm", "old x");
  RunResult r = m.run({"--yes", "mod.tp2"});
  EXPECT_TRUE(in_order(r.out, {"ERROR Installing [Half], rolling back to previous state\n",
                               "  Restoring backed-up [bk/0/x.itm]\n", "  Deleting [override/y.itm]",
                               "ERROR: Failure(\"stop here\")\n"}));
  EXPECT_EQ(m.dir.read("override/x.itm"), "old x");
  EXPECT_FALSE(m.dir.exists("override/y.itm"));
  EXPECT_FALSE(m.dir.exists("bk/0/x.itm"));
  EXPECT_EQ(m.log(), log_header);
}

// REPLACE_TEXTUALLY takes a pattern: one that matches patches the file, one that does not
// compile fails its component with the engine's message and the game is left as it was.
TEST(TpEngineFiles, ReplaceTextuallyPatternsAndBadPatterns) {
  Mods m;
  const std::string table = "2DA V1.0\r\n0\r\n   NAME\r\n0 Name ****\r\n1 Name ****\r\n";
  m.dir.write("mod/t.2da", table);
  m.dir.write("override/x.2da", "old x");
  m.dir.write("mod.tp2",
              mod("bk", {"Good\nCOPY ~mod/t.2da~ ~override/t.2da~\n"
                         R"(  REPLACE_TEXTUALLY ~^\(0[ ]+Name[ ]+\)\*\*\*\*~ ~\1BLANK~)",
                         "Bad\nCOPY ~mod/t.2da~ ~override/x.2da~\n"
                         "COPY ~mod/t.2da~ ~override/y.2da~ REPLACE_TEXTUALLY ~\\(abc~ ~x~"}));
  RunResult r = m.run({"--yes", "mod.tp2"});
  EXPECT_EQ(m.dir.read("override/t.2da"),
            "2DA V1.0\r\n0\r\n   NAME\r\n0 Name BLANK\r\n1 Name ****\r\n");
  EXPECT_TRUE(in_order(r.out, {"ERROR: [mod/t.2da] -> [override/y.2da] Patching Failed (COPY)",
                               "Unmatched ( or \\\\(",
                               "ERROR Installing [Bad], rolling back to previous state\n"}))
      << r.out;
  EXPECT_EQ(m.dir.read("override/x.2da"), "old x");
  EXPECT_FALSE(m.dir.exists("override/y.2da"));
  EXPECT_EQ(m.log(), log_header + "~MOD.TP2~ #0 #0\n");
}

// Re-installing first removes the old installation, so the new backup holds the file as
// it was before the mod, and removing the component afterwards gets that back.
TEST(TpEngineFiles, ReinstallBacksUpTheOriginalAgain) {
  Mods m;
  m.dir.write("mod.tp2", mod("bk", {"One\nCOPY ~mod/a.itm~ ~override/x.itm~", "Two"}));
  m.dir.write("mod/a.itm", "version 1");
  m.dir.write("override/x.itm", "original");
  m.run({"--yes", "mod.tp2"});
  m.dir.write("mod/a.itm", "version 2");
  RunResult r = m.run({"mod.tp2"}, "r\nn\n");
  EXPECT_TRUE(in_order(r.out, {"\nRemoving old installation of [One] first ...\n",
                               "We must temporarily uninstall [MOD.TP2] component 1\n",
                               "  Restoring backed-up [bk/0/x.itm]\n", "\nInstalling [One]\n",
                               "\nRe-Installing [MOD.TP2] component 1\n"}));
  EXPECT_EQ(m.dir.read("override/x.itm"), "version 2");
  EXPECT_EQ(m.dir.read("bk/0/x.itm"), "original");
  EXPECT_EQ(m.log(), log_header + "~MOD.TP2~ #0 #0\n~MOD.TP2~ #0 #1\n");
  m.run({"--uninstall", "mod.tp2"});
  EXPECT_EQ(m.dir.read("override/x.itm"), "original");
}

// Removing a component first takes off every component installed after it, newest first,
// and puts them back afterwards, oldest first, at the end of the log; older entries stay.
// One game file named in several ways within a component is backed up once, as it was
// before the component; the backup directory is made with its parents.
TEST(TpEngineFiles, OneFileNamedSeveralWaysIsRestored) {
  Mods m;
  m.dir.write("src", "MOD1");
  m.dir.write("override/keep.txt", "ORIGINAL");
  m.dir.write("mod.tp2", mod("new/backup", {"One\n"
                                            "COPY ~src~ ~override/keep.txt~\n"
                                            "COPY ~src~ ~override//keep.txt~\n"
                                            "COPY ~src~ ~./Override/KEEP.TXT~\n"
                                            "  REPLACE_TEXTUALLY ~1~ ~3~"}));
  m.run({"--yes", "mod.tp2"});
  EXPECT_EQ(m.dir.read("override/keep.txt"), "MOD3");
  EXPECT_EQ(m.dir.read("new/backup/0/UNINSTALL.0"), "override/keep.txt\n");
  m.run({"--uninstall", "mod.tp2"});
  EXPECT_EQ(m.dir.read("override/keep.txt"), "ORIGINAL");
}

// A component whose backups cannot be recorded is not installed at all: it could be
// neither rolled back nor removed.
TEST(TpEngineFiles, NoUninstallListNoInstall) {
  Mods m;
  m.dir.write("held", "a file where the backup directory should be");
  m.dir.write("override/x.itm", "orig");
  m.dir.write("mod.tp2", mod("held", {"One\nCOPY ~mod.tp2~ ~override/x.itm~"}));
  RunResult r = m.run({"--yes", "mod.tp2"});
  EXPECT_TRUE(in_order(r.out, {"Will be unable to UNINSTALL later.\n",
                               "ERROR: Failure(\"cannot install [One]: its backups cannot be "
                               "recorded in [held/0]\")\n"}));
  EXPECT_FALSE(has(r.out, "Installing [One]")) << r.out;
  EXPECT_EQ(m.dir.read("override/x.itm"), "orig");
  EXPECT_EQ(m.log(), log_header);
}

// A component that fails takes back the strings it queued and the entries it changed, so
// dialog.tlk is written as if it had never run, and its commands for the end of the run
// are not run.
TEST(TpEngineFiles, FailedComponentLeavesTheStringsAlone) {
  TempDir dir;
  dir.write("chitin.key", TestGame::key_file({}, {}));
  const std::string tlk = TestGame::tlk_file({{"Hello"}, {"Sword"}});
  dir.write("dialog.tlk", tlk);
  dir.write("bk/.keep", "");
  dir.write("override/.keep", "");
  dir.write("item", std::string(16, '\0'));
  dir.write("mod.tp2", mod("bk", {"Fails\n"
                                  "COPY ~item~ ~override/a.itm~ SAY ~0~ ~Brand new~\n"
                                  "STRING_SET ~Sword~ ~Changed~\n"
                                  "AT_EXIT ~echo failed >> ran~\n"
                                  "FAIL ~stop~",
                                  "Works\nCOPY ~item~ ~override/b.itm~ SAY ~4~ ~Second new~\n"
                                  "AT_EXIT ~echo worked >> ran2~"}));
  RunOptions o;
  o.cwd = dir.path();
  RunResult r = run_zorvu({"--yes", "mod.tp2", "--tlkout", "dialog.tlk"}, o);
  EXPECT_TRUE(has(r.out, "Changing string #1\n")) << r.out;
  EXPECT_FALSE(dir.exists("override/a.itm"));
  // The second component's string takes the first free number.
  EXPECT_EQ(dir.read("override/b.itm").substr(4, 4), std::string("\x02\0\0\0", 4));
  const std::string written = dir.read("dialog.tlk");
  EXPECT_EQ(written.size(), TestGame::tlk_file({{"Hello"}, {"Sword"}, {"Second new"}}).size());
  EXPECT_TRUE(written.ends_with("HelloSwordSecond new")) << written;
  EXPECT_FALSE(dir.exists("ran")) << r.out;
  EXPECT_EQ(dir.read("ran2"), "worked\n");
}

// STRING_SET keeps the entries it replaces in the component's backup set; removing the
// component puts them back in both tables, which are written as a pair.
TEST(TpEngineFiles, RemovingAComponentPutsBackTheStringsItSet) {
  TempDir dir;
  dir.write("chitin.key", TestGame::key_file({}, {}));
  const std::string male = TestGame::tlk_file({{"Hello"}, {"Sword", "SW1"}});
  const std::string female = TestGame::tlk_file({{"Hola"}, {"Espada"}});
  dir.write("dialog.tlk", male);
  dir.write("dialogf.tlk", female);
  dir.write("bk/.keep", "");
  dir.write("mod.tp2", mod("bk", {"Sets\nSTRING_SET ~Sword~ ~Changed~ ~Cambiada~\n"
                                  "STRING_SET ~1~ ~Twice~"}));
  RunOptions o;
  o.cwd = dir.path();
  const std::vector<std::string> tables = {"--tlkout", "dialog.tlk", "--ftlkout", "dialogf.tlk"};
  std::vector<std::string> args = {"--yes", "mod.tp2"};
  args.insert(args.end(), tables.begin(), tables.end());
  RunResult r = run_zorvu(args, o);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(dir.read("dialog.tlk"), "Twice")) << r.out;
  EXPECT_TRUE(has(dir.read("dialogf.tlk"), "Twice")) << r.out;

  // A run that writes no string table cannot put the old texts back: the component stays.
  r = run_zorvu({"--uninstall", "mod.tp2"}, o);
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_TRUE(has(r.out, "can be put back only where the string table is written")) << r.out;
  EXPECT_TRUE(has(dir.read("Zorvu.log"), "~MOD.TP2~ #0 #0")) << r.out;

  args = {"--uninstall", "mod.tp2"};
  args.insert(args.end(), tables.begin(), tables.end());
  r = run_zorvu(args, o);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(has(r.out, "Removed [MOD.TP2] component 0")) << r.out;
  EXPECT_EQ(dir.read("dialog.tlk"), male);
  EXPECT_EQ(dir.read("dialogf.tlk"), female);
  EXPECT_FALSE(dir.exists("bk/0/STRINGS.0"));
}

// A destination whose name holds a line feed or another control character would be two
// names, or a strange one, in the one-name-per-line uninstall list: the component fails
// before writing it, and what it wrote before comes back.
TEST(TpEngineFiles, NamesWithControlCharactersAreRefused) {
  for (const char* name : {"override/a.itm\nchitin.key", "override/b\titm", "override/c\x7f"}) {
    Mods m;
    m.dir.write("chitin.key", "the index");
    m.dir.write("override/x.itm", "x");
    m.dir.write("mod.tp2", mod("bk", {std::string("One\nCOPY ~mod.tp2~ ~override/x.itm~ ~mod.tp2~ ~") +
                                      name + "~"}));
    RunResult r = m.run({"--yes", "mod.tp2"});
    EXPECT_TRUE(has(r.out, "its name holds a control character")) << r.out;
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(m.dir.read("chitin.key"), "the index");
    EXPECT_EQ(m.dir.read("override/x.itm"), "x");
    EXPECT_EQ(m.log(), log_header);
    EXPECT_EQ(Util::directory_names(m.dir / "override"), std::vector<std::string>{"x.itm"});
  }
}

TEST(TpEngineUninstall, LaterComponentsComeOffAndGoBackOn) {
  Mods m;
  m.dir.write("c.tp2", mod("c/bk", {"C0"}));
  m.dir.write("a.tp2", mod("a/bk", {"A0\nCOPY ~src/a0~ ~override/x.itm~ ~src/a0~ ~other/X.ITM~ ~src/a0~ ~override/new.itm~",
                                    "A1\nCOPY ~src/a1~ ~override/x.itm~ ~src/a1~ ~other/x.itm~"}));
  m.dir.write("b.tp2", mod("b/bk", {"B0\nCOPY ~src/b0~ ~override/x.itm~"}));
  for (const char* d : {"a/bk/.keep", "b/bk/.keep", "c/bk/.keep"}) m.dir.write(d, "");
  for (const char* s : {"a0", "a1", "b0"}) m.dir.write(std::string("src/") + s, std::string("by ") + s);
  m.dir.write("override/x.itm", "orig-x");
  m.dir.write("other/X.ITM", "orig-other");
  m.dir.write("Zorvu.log", log_header + "~C.TP2~ #0 #0\n");
  m.run({"a.tp2", "b.tp2", "a.tp2"}, "y\nn\ny\nn\ny\n");
  ASSERT_EQ(m.log(), log_header + "~C.TP2~ #0 #0\n~A.TP2~ #0 #0\n~B.TP2~ #0 #0\n~A.TP2~ #0 #1\n");

  RunResult r = m.run({"a.tp2"}, "u\nn\n");
  EXPECT_TRUE(in_order(r.out, {"\nRemoving [A0]\n",
                               "We must temporarily uninstall [A.TP2] component 1\n",
                               "Will uninstall 2 files for [A.TP2] component 1.\n",
                               "We must temporarily uninstall [B.TP2] component 0\n",
                               "Will uninstall 1 files for [B.TP2] component 0.\n",
                               "Will uninstall 3 files for [A.TP2] component 0.\n",
                               "SUCCESSFULLY REMOVED [A0]",
                               // A1 counts as installed while it is taken off.
                               "\nInstall Component [A1]\n[R]e-Install, [N]o Change",
                               "\nRe-Installing [B.TP2] component 0\n",
                               "\nRe-Installing [A.TP2] component 1\n"}));
  EXPECT_FALSE(has(r.out, "C.TP2] component")) << r.out;
  EXPECT_EQ(m.log(), log_header + "~C.TP2~ #0 #0\n~B.TP2~ #0 #0\n~A.TP2~ #0 #1\n");
  EXPECT_EQ(m.dir.read("override/x.itm"), "by a1");
  EXPECT_EQ(m.dir.read("other/X.ITM"), "by a1");
  EXPECT_FALSE(m.dir.exists("override/new.itm"));
  EXPECT_EQ(m.dir.read("b/bk/0/x.itm"), "orig-x");  // B0 now comes straight after C0

  m.run({"--uninstall", "a.tp2", "b.tp2"});
  EXPECT_EQ(m.log(), log_header + "~C.TP2~ #0 #0\n");
  EXPECT_EQ(m.dir.read("override/x.itm"), "orig-x");
  EXPECT_EQ(m.dir.read("other/X.ITM"), "orig-other");
}

// UNINSTALL inside a component removes the other component without ending the backup
// set of the one being installed: what it writes afterwards is still recorded.
TEST(TpEngineUninstall, UninstallActionKeepsTheCurrentBackupSet) {
  Mods m;
  m.dir.write("b.tp2", mod("b/bk", {"B0\nCOPY ~src~ ~override/x.itm~"}));
  m.dir.write("a.tp2", mod("a/bk", {"A0\nCOPY ~src~ ~override/p.itm~\nUNINSTALL ~b.tp2~ ~0~\n"
                                    "COPY ~src~ ~override/q.itm~"}));
  m.dir.write("a/bk/.keep", "");
  m.dir.write("b/bk/.keep", "");
  m.dir.write("src", "data");
  m.dir.write("override/x.itm", "orig");
  m.run({"--yes", "b.tp2", "a.tp2"});
  EXPECT_EQ(m.dir.read("override/x.itm"), "orig");
  EXPECT_EQ(m.dir.read("a/bk/0/UNINSTALL.0"), "override/p.itm\noverride/q.itm\n");
  EXPECT_EQ(m.log(), log_header + "~A.TP2~ #0 #0\n");
  m.run({"--uninstall", "a.tp2"});
  EXPECT_FALSE(m.dir.exists("override/p.itm"));
  EXPECT_FALSE(m.dir.exists("override/q.itm"));
}

// Removing a component runs its uninstall commands; the interactive ones only when the
// player removes it, not when it is taken off for a moment to remove an earlier one.
TEST(TpEngineUninstall, UninstallCommands) {
  Mods m;
  m.dir.write("a.tp2", mod("bk", {"A0"}));
  m.dir.write("b.tp2", mod("b", {"B0\nAT_UNINSTALL ~echo plain >> ran~\n"
                                  "AT_INTERACTIVE_UNINSTALL ~echo asked >> ran~"}));
  m.dir.write("b/.keep", "");
  m.run({"--yes", "a.tp2", "b.tp2"});
  m.run({"--uninstall", "a.tp2"});
  EXPECT_EQ(m.dir.read("ran"), "plain\n");
  m.run({"--uninstall", "b.tp2"});
  EXPECT_EQ(m.dir.read("ran"), "plain\nplain\nasked\n");
  EXPECT_EQ(m.log(), log_header);
}

// A component taken off that cannot be put back stays in the log as a comment, and the
// user is told to install it again.
TEST(TpEngineUninstall, FailedReinstallIsLoggedAsRecentlyUninstalled) {
  Mods m;
  m.dir.write("a.tp2", mod("a/bk", {"A0"}));
  m.dir.write("b.tp2", mod("b/bk", {"B0\nFAIL ~no longer~"}));
  m.dir.write("a/bk/0/UNINSTALL.0", "");
  m.dir.write("b/bk/0/UNINSTALL.0", "");
  m.dir.write("Zorvu.log", log_header + "~A.TP2~ #0 #0\n~B.TP2~ #0 #0\n");
  RunResult r = m.run({"--uninstall", "a.tp2"});
  EXPECT_TRUE(in_order(r.out, {"We must temporarily uninstall [B.TP2] component 0\n",
                               "SUCCESSFULLY REMOVED [A0]", "\nRe-Installing [B.TP2] component 0\n",
                               "ERROR Re-Installing [B.TP2] component 0\nTry to re-install it manually.\n"}));
  EXPECT_EQ(m.log(), log_header + "// Recently Uninstalled: ~B.TP2~ #0 #0\n");
}

// A component whose TP2 file is gone cannot be taken off: the removal fails and nothing
// is restored.
TEST(TpEngineUninstall, LaterComponentWithoutItsTp2StopsTheRemoval) {
  Mods m;
  m.dir.write("a.tp2", mod("a/bk", {"A0"}));
  m.dir.write("a/bk/0/UNINSTALL.0", "override/x.itm\n");
  m.dir.write("override/x.itm", "changed");
  m.dir.write("Zorvu.log", log_header + "~A.TP2~ #0 #0\n~GONE.TP2~ #0 #0\n");
  RunResult r = m.run({"--uninstall", "a.tp2"});
  EXPECT_TRUE(in_order(r.out, {"We must temporarily uninstall [GONE.TP2] component 0\n",
                               "ERROR: This Mod is too old (or too new) to uninstall that component for you.\n"
                               "Upgrade to the newest versions of this mod and that one and try again.\n"
                               "[Failure(\"TP2 not found!\")]\n",
                               "ERROR: Failure(\"uninstallation error\")\n"}));
  EXPECT_EQ(m.dir.read("override/x.itm"), "changed");
  EXPECT_EQ(m.log(), log_header + "~A.TP2~ #0 #0\n~GONE.TP2~ #0 #0\n");
}

// Started as setup-NAME, the program installs NAME.TP2 and ends with its summary.
TEST(TpEngineSetup, SetupProgramInstallsItsMod) {
  TempDir dir;
  dir.write("MYMOD.TP2", mod("mymod/backup", {"Main part"}, "LANGUAGE ~English~ ~en~\n"));
  dir.write("mymod/backup/.keep", "");
  dir.write("chitin.key", TestGame::key_file({}, {}));
  dir.write("dialog.tlk", TestGame::tlk_file({{"Hello"}}));
  RunOptions o;
  o.cwd = dir.path();
  o.program = "setup-mymod";
  o.input = "y\n\n";
  RunResult r = run_zorvu({}, o);
  EXPECT_TRUE(in_order(r.out, {"Using Language [English]\n", "\nInstall Component [Main part]\n",
                               "\nInstalling [Main part]\n",
                               "\nSUCCESSFULLY INSTALLED [Main part]\n\nPress ENTER to exit.\n"}));
  EXPECT_EQ(dir.read("Zorvu.log"), log_header + "~MYMOD.TP2~ #0 #0\n");
  EXPECT_TRUE(dir.exists("mymod/backup/0/UNINSTALL.0"));
  EXPECT_TRUE(has(dir.read("SETUP-MYMOD.DEBUG"), "SUCCESSFULLY INSTALLED [Main part]"));
}

// Older setup programs beside it are brought up to this one, however large the program
// is; newer ones, and ones at most a minute older, are left alone.
TEST(TpEngineSetup, OlderSetupProgramsAreUpdated) {
  TempDir dir;
  namespace fs = std::filesystem;
  const auto own = fs::last_write_time(ZORVU_BIN);
  const std::vector<std::pair<std::string, std::chrono::seconds>> others = {
      {"setup-old.exe", std::chrono::seconds(-3600)},
      {"setup-old.exe.bak", std::chrono::seconds(-61)},
      {"setup-recent.exe", std::chrono::seconds(-60)},
      {"setup-new.exe", std::chrono::seconds(3600)}};
  for (const auto& [name, age] : others) {
    dir.write(name, "old program");
    fs::last_write_time(fs::path(dir.path()) / name, own + age);
  }
  RunOptions o;
  o.cwd = dir.path();
  o.program = "setup-mymod";
  RunResult r = run_zorvu({}, o);
  EXPECT_TRUE(has(r.out, "(Updated 2 other Setup files to this version of Zorvu)\n")) << r.out;
  const std::string program = TestSupport::read_file(ZORVU_BIN);
  EXPECT_TRUE(dir.read("setup-old.exe") == program);
  EXPECT_TRUE(dir.read("setup-old.exe.bak") == program);
  EXPECT_EQ(fs::last_write_time(fs::path(dir.path()) / "setup-old.exe"), own);
  EXPECT_EQ(dir.read("setup-recent.exe"), "old program");
  EXPECT_EQ(dir.read("setup-new.exe"), "old program");
}

}  // namespace

namespace {

// A component whose old installation cannot be removed is not installed over it: that
// would replace its backups of the original files by copies of the modded ones.
TEST(TpEngineFiles, ReinstallOverAnUnremovableInstallationKeepsTheOriginals) {
  Mods m;
  m.dir.write("a.tp2", mod("a/bk", {"A0\nCOPY ~mod/a.itm~ ~override/x.itm~"}));
  m.dir.write("mod/a.itm", "version 2");
  m.dir.write("a/bk/0/UNINSTALL.0", "override/x.itm\n");
  m.dir.write("a/bk/0/x.itm", "original");
  m.dir.write("override/x.itm", "version 1");
  m.dir.write("Zorvu.log", log_header + "~A.TP2~ #0 #0\n~GONE.TP2~ #0 #0\n");
  RunResult r = m.run({"a.tp2"}, "r\n");
  EXPECT_TRUE(in_order(r.out, {"\nRemoving old installation of [A0] first ...\n",
                               "WARNING: unable to uninstall: ",
                               "cannot install [A0] again: its old installation could not be "
                               "removed"}));
  EXPECT_FALSE(has(r.out, "\nInstalling [A0]\n"));
  EXPECT_EQ(m.dir.read("a/bk/0/x.itm"), "original");
  EXPECT_EQ(m.dir.read("a/bk/0/UNINSTALL.0"), "override/x.itm\n");
  EXPECT_EQ(m.dir.read("override/x.itm"), "version 1");
}

}  // namespace
