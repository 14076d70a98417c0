// The command line as a user meets it: the listing, the scanner's messages and exit
// statuses, the prompt, the log.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "support/cli.h"

using TestSupport::RunOptions;
using TestSupport::run_zorvu;
using TestSupport::TempDir;

namespace {

// Read once, before the tests start. This is the listing without pauses, so a test can compare
// standard error with it whole, and the paging test builds its own expected text from it.
const std::string kUsage =
    TestSupport::read_file(std::string(ZORVU_SOURCE_DIR) + "/tests/driver/usage_xterm.golden");

// TERM set to exactly "xterm" keeps the pauses out, which is what lets the other tests match
// kUsage directly.
RunOptions xterm() {
  RunOptions o;
  o.env["TERM"] = "xterm";
  return o;
}

TEST(CliUsage, HelpPrintsTheWholeListingAndExitsZero) {
  for (const char* help : {"--help", "-help"}) {
    auto r = run_zorvu({help}, xterm());
    EXPECT_EQ(r.status, 0) << help;
    EXPECT_EQ(r.err, kUsage) << help;
    EXPECT_EQ(r.out, std::string("[") + ZORVU_BIN + "] Zorvu version 117\n");
  }
}

TEST(CliUsage, PagesAfterEntries10_21_32_43_54UnlessTermIsXterm) {
  // The expected text is made by inserting the pause in front of each entry that opens a page.
  // Every search starts afresh on the grown string, so earlier insertions do not upset later
  // positions, and the two leading blanks tie the match to the start of an entry.
  std::string expected = kUsage;
  const std::string pause = "\n\t\tPress Enter For More Options\n";
  // Entries 11, 22, 33, 44 and 55 begin a new page.
  for (const char* first : {"  --max X", "  --list-eff X", "  --list-files ", "  --forceify X",
                            "  --tlkout X"}) {
    size_t at = expected.find(first);
    ASSERT_NE(at, std::string::npos) << first;
    expected.insert(at, pause);
  }
  RunOptions o;
  o.env["TERM"] = std::nullopt;
  // One Enter for each of the five pauses.
  o.input = "\n\n\n\n\n";
  auto r = run_zorvu({"--help"}, o);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, expected);

  o.env["TERM"] = "xterm-256color";  // only exactly "xterm" stops the pauses
  o.input = "";                      // and a closed input does not hang the listing
  EXPECT_EQ(run_zorvu({"--help"}, o).err, expected);
}

TEST(CliScanner, ErrorsReportOnStandardErrorWithTheListing) {
  const std::string p = ZORVU_BIN;
  struct Case {
    std::vector<std::string> args;
    std::string message;
    int status;
  } cases[] = {
      {{"--bogus"}, p + ": unknown option `--bogus'.\n", 2},
      {{"-"}, p + ": unknown option `-'.\n", 2},
      {{"--game"}, p + ": option `--game' needs an argument.\n", 2},
      {{"--nogame", "--string", "abc"},
       p + ": wrong argument `abc'; option `--string' expects an integer.\n", 2},
      {{"--min", "12abc"}, p + ": wrong argument `12abc'; option `--min' expects an integer.\n",
       2},
      {{"--Game", "x"}, p + ": unknown option `--Game'.\n", 2},
  };
  // Comparing the whole of standard error also fixes the order: the message first, then the
  // listing, and nothing between or after them.
  for (const auto& c : cases) {
    auto r = run_zorvu(c.args, xterm());
    EXPECT_EQ(r.status, c.status) << c.args[0];
    EXPECT_EQ(r.err, c.message + kUsage) << c.args[0];
  }
}

TEST(CliScanner, UnknownPlainArgumentsEndWithStatusOne) {
  // The empty string is an argument too, and is reported as "Unknown argument: []".
  for (const char* arg : {"x.txt", "README", ""}) {
    auto r = run_zorvu({"--nogame", arg}, xterm());
    EXPECT_EQ(r.status, 1) << arg;
    // The message goes to standard output while the listing goes to standard error, so the two
    // streams are checked apart.
    EXPECT_NE(r.out.find(std::string("Unknown argument: [") + arg + "]\n\n"), std::string::npos);
    EXPECT_EQ(r.err, kUsage);
  }
}

TEST(CliScanner, KnownArgumentsAndIntegerFormsAreAccepted) {
  TempDir dir;
  RunOptions o = xterm();
  o.cwd = dir.path();
  // Every extension the classifier knows, in any case, and the integer spellings.
  auto r = run_zorvu({"--nogame", "a.baf", "b.BcS", "c.bs", "d.d", "e.DLG", "f.tlk", "g.TP",
                      "h.tp2", "i.tra", "--string", "0x10", "--min", "-7", "--max", "0B1_0",
                      "--traify#", "0o17", "--biff-get-rest", "c.d", "--unknown"},
                     o);
  // Status 3 with nothing on standard error means the scanner let everything through: a refused
  // option would give 2 and an unknown argument 1, each with the listing. It also shows that "-7"
  // is taken as the value of --min, and that --biff-get-rest takes in "--unknown" instead of
  // letting it be read as an option.
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(r.err, "");
}

TEST(CliPrompt, EmptyReplyEndsWithStatusOne) {
  RunOptions o = xterm();
  o.input = "\n";
  auto r = run_zorvu({}, o);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, kUsage);
  EXPECT_NE(r.out.find("\nEnter arguments: "), std::string::npos);
  // Input that is closed at once counts as an empty reply; the prompt must not wait or ask again.
  o.input = "";
  EXPECT_EQ(run_zorvu({}, o).status, 1);
}

TEST(CliPrompt, ReplyReRunsTheProgramEvenFromAPathWithBlanks) {
  TempDir dir;
  std::filesystem::create_directory(dir / "my dir");
  std::string link = dir / "my dir/zorvu";
  // The link gives the program a path with a blank in it. If the re-run split its command line at
  // blanks, it would look for a program ending in "my" and never reach the option.
  ASSERT_EQ(::symlink(ZORVU_BIN, link.c_str()), 0);
  RunOptions o = xterm();
  o.program = link;
  o.input = "--bogus\n";
  auto r = run_zorvu({}, o);
  EXPECT_EQ(r.status, 2);  // the re-run's own status
  // The message starts with the link's path, so it comes from a program started under that name.
  EXPECT_NE(r.err.find(link + ": unknown option `--bogus'.\n"), std::string::npos);
  o.input = "--help\n";
  EXPECT_EQ(run_zorvu({}, o).status, 0);
}

TEST(CliLog, HeaderCommandLineAndTimings) {
  TempDir dir;
  RunOptions o = xterm();
  o.cwd = dir.path();
  auto r = run_zorvu({"--log", "x.log", "--nogame"}, o);
  EXPECT_EQ(r.status, 0);
  std::string log = dir.read("x.log");
  std::string head = std::string("Zorvu v 117 Log\n\n ") + ZORVU_BIN + " --log x.log --nogame\n";
  // Only the start of the log is compared, because the rest varies from run to run. The command
  // line is logged with the program's path in front of its arguments.
  EXPECT_EQ(log.substr(0, head.size()), head);
  size_t timings = log.find("\n\t\tZorvu Timings\nTOTAL                              ");
  EXPECT_NE(timings, std::string::npos) << log;
}

// A log that cannot be opened costs only a warning on standard output, and the status stays 0.
// Compare --textout below, where a file that cannot be created ends the run with 3.
TEST(CliLog, UnopenableLogWarnsAndTheRunGoesOn) {
  auto r = run_zorvu({"--log", "/nonexistent-dir/x.log", "--nogame"}, xterm());
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("WARNING: unable to open log file [/nonexistent-dir/x.log]: "
                       "Sys_error(\"/nonexistent-dir/x.log: No such file or directory\")"),
            std::string::npos)
      << r.out;
}

TEST(CliTextOutput, TextappCreatesAPlainDataFile) {
  TempDir dir;
  RunOptions o = xterm();
  o.cwd = dir.path();
  EXPECT_EQ(run_zorvu({"--nogame", "--textapp", "t.txt", "--textout", "u.txt"}, o).status, 0);
  // The mask can be read only by setting it, so it is set to 0 and put back at once. The program
  // inherits the same mask from this process.
  mode_t mask = ::umask(0);
  ::umask(mask);
  for (const char* f : {"t.txt", "u.txt"}) {
    struct stat st;
    ASSERT_EQ(::stat((dir / f).c_str(), &st), 0) << f;
    // A plain data file has no execute bits and gives up only what the mask takes away: with a
    // mask of 022, 0666 becomes 0644.
    EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask) << f;
  }
}

TEST(CliTextOutput, UncreatableFileIsReportedAndTheExitStatusIsThree) {
  auto r = run_zorvu({"--nogame", "--textout", "/nonexistent-dir/t.txt"}, xterm());
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.out.find("\nERROR: Sys_error(\"/nonexistent-dir/t.txt: No such file or directory\")\n"),
            std::string::npos)
      << r.out;
}

TEST(CliSetup, SetupNameWithoutItsTp2ReportsAndWaitsForEnter) {
  TempDir dir;
  RunOptions o = xterm();
  o.cwd = dir.path();
  // The name the program is started under selects the setup: "setup-mymod" is put in upper case
  // and gives both SETUP-MYMOD.TP2, which is looked for, and SETUP-MYMOD.DEBUG, which is written
  // in the working directory even though the run fails.
  o.program = "setup-mymod";
  auto r = run_zorvu({}, o);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err, "");  // no listing, no prompt
  EXPECT_NE(r.out.find("\n\n** ERROR ** [SETUP-MYMOD.TP2] not found.\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\nPress ENTER to exit.\n"), std::string::npos);
  EXPECT_TRUE(dir.exists("SETUP-MYMOD.DEBUG"));
}

}  // namespace
