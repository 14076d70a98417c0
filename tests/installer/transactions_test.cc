// Installs and removals as transactions: the program is killed, or one of its system calls
// that change files fails with ENOSPC or EIO, at every such call in turn; after each, the
// program is run again as a player would, and the game must come back exactly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "resources/game_files.h"
#include "support/cli.h"

using TestSupport::RunOptions;
using TestSupport::RunResult;
using TestSupport::TempDir;

namespace {

namespace fs = std::filesystem;

const std::string log_header =
    "// Log of Currently Installed Zorvu Mods\n"
    "// The top of the file is the 'oldest' mod\n"
    "// ~TP2_File~ #language_number #component_number\n";

bool has(const std::string& out, const std::string& piece) {
  return out.find(piece) != std::string::npos;
}

struct FileState {
  std::string bytes;
  unsigned mode = 0;
  bool operator==(const FileState& o) const { return bytes == o.bytes && mode == o.mode; }
};

// Every file of the game (the backup sets and the program's own records left out), by
// its path in the directory.
std::map<std::string, FileState> game_files(const TempDir& dir) {
  std::map<std::string, FileState> files;
  for (auto& e : fs::recursive_directory_iterator(dir.path())) {
    if (!e.is_regular_file()) continue;
    std::string rel = fs::relative(e.path(), dir.path()).string();
    if (rel.rfind("bk/", 0) == 0 || rel == "Zorvu.log") continue;
    struct stat st;
    ::stat(e.path().c_str(), &st);
    files[rel] = FileState{TestSupport::read_file(e.path()), st.st_mode & 07777u};
  }
  return files;
}

// What a run may leave behind only while it works: temporary files and their register,
// an install journal.
std::vector<std::string> leftovers(const TempDir& dir) {
  std::vector<std::string> found;
  for (auto& e : fs::recursive_directory_iterator(dir.path())) {
    std::string name = e.path().filename().string();
    if (has(name, ".tmp-") || name.rfind(".zorvu-temporaries", 0) == 0 || name == "Zorvu.journal")
      found.push_back(fs::relative(e.path(), dir.path()).string());
  }
  return found;
}

std::string show(const std::map<std::string, FileState>& files) {
  std::string s;
  for (const auto& [name, f] : files)
    s += name + " [" + f.bytes + "] " + std::to_string(f.mode) + "\n";
  return s;
}

// A game with a read-only file, an empty file, a file named like the uninstall list and a
// file the mod creates; the mod's one component writes all four.  With `strings`, the game
// has both string tables, and the component gives its file a new string and changes an
// entry.
struct Game {
  TempDir dir;
  bool strings;
  explicit Game(bool with_strings) : strings(with_strings) {
    if (strings) {
      dir.write("chitin.key", TestGame::key_file({}, {}));
      dir.write("dialog.tlk", TestGame::tlk_file({{"Hello"}, {"Sword"}}));
      dir.write("dialogf.tlk", TestGame::tlk_file({{"Hola"}, {"Espada"}}));
      dir.write("bk/.keep", "");
      dir.write("override/a.itm", "original item");
      dir.write("mod/x.itm", std::string(12, '\0'));
      dir.write("mod.tp2",
                "BACKUP ~bk~ AUTHOR ~someone~\n"
                "BEGIN ~One~\n"
                "COPY ~mod/x.itm~ ~override/a.itm~ SAY ~4~ ~Brand new~\n"
                "STRING_SET ~Sword~ ~Changed~\n");
      return;
    }
    dir.write("bk/.keep", "");
    dir.write("override/a.itm", "original a");
    dir.write("override/empty.itm", "");
    dir.write("override/UNINSTALL.0", "a game file named like the list");
    dir.write("mod/x.itm", "modded");
    dir.write("mod.tp2",
              "BACKUP ~bk~ AUTHOR ~someone~\n"
              "BEGIN ~One~\n"
              "COPY ~mod/x.itm~ ~override/a.itm~ ~mod/x.itm~ ~override/empty.itm~\n"
              "     ~mod/x.itm~ ~override/UNINSTALL.0~ ~mod/x.itm~ ~override/new.itm~\n");
    ::chmod((dir / "override/a.itm").c_str(), 0444);
    ::chmod((dir / "override/empty.itm").c_str(), 0640);
  }
  RunResult run(const std::vector<std::string>& args, const std::string& fault = "",
                const std::string& count_file = "") {
    std::vector<std::string> full = args;
    if (strings)
      full.insert(full.end(), {"--tlkout", "dialog.tlk", "--ftlkout", "dialogf.tlk"});
    else
      full.insert(full.begin(), "--nogame");
    RunOptions o;
    o.cwd = dir.path();
    o.input = "\n";
    // Every run has the library, which also spares the disk the syncs.
    TestSupport::inject_fault(o, fault.empty() ? "count" : fault, count_file);
    return TestSupport::run_zorvu(full, o);
  }
  std::string log() { return dir.exists("Zorvu.log") ? dir.read("Zorvu.log") : log_header; }
  // How many counted calls a run of `args` makes.
  long calls(const std::vector<std::string>& args) {
    TempDir count;
    run(args, "count", count / "n");
    return std::stol(count.read("n"));
  }
};

const std::vector<std::string> install = {"--yes", "mod.tp2"};
const std::vector<std::string> uninstall = {"--uninstall", "mod.tp2"};

uint32_t u32_at(const std::string& bytes, size_t at) {
  if (bytes.size() < at + 4) return 0;
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

// While the log lists the component, the string its file names is in both tables.  Once
// the program has run again (a run killed between the two renames of the tables leaves
// the second to the next run), the tables hold as many entries as each other.
::testing::AssertionResult strings_consistent(Game& g, bool settled) {
  const uint32_t male = u32_at(g.dir.read("dialog.tlk"), 10),
                 female = u32_at(g.dir.read("dialogf.tlk"), 10);
  if (settled && male != female)
    return ::testing::AssertionFailure() << "tables of " << male << " and " << female << " entries";
  const std::string item = g.dir.read("override/a.itm");
  // (The mod's item begins with four NUL bytes; the game's own does not, and a removal
  // puts it back before the log stops listing the component.)
  if (!has(g.log(), "~MOD.TP2~ #0 #0") || item.rfind(std::string(4, '\0'), 0) != 0)
    return ::testing::AssertionSuccess();
  const uint32_t strref = u32_at(item, 4);
  if (strref >= male || strref >= female)
    return ::testing::AssertionFailure() << "string #" << strref << " of " << male << " and "
                                         << female << " entries";
  return ::testing::AssertionSuccess();
}

// One faulted run of `faulted` (after `before`), then the player's runs; the game must end
// as it does without the fault (as it began, but for strings added and never used), with
// nothing left behind.
void sweep(bool strings, const std::vector<std::vector<std::string>>& before,
           const std::vector<std::string>& faulted, const char* success_line,
           const std::vector<std::string>& kinds) {
  long total;
  std::map<std::string, FileState> installed, removed_state;
  {
    Game g(strings);
    const std::map<std::string, FileState> original = game_files(g.dir);
    for (const auto& b : before) g.run(b);
    total = g.calls(faulted);
    g.run(install);
    installed = game_files(g.dir);
    g.run(uninstall);
    removed_state = game_files(g.dir);
    if (!strings) {
      EXPECT_EQ(show(removed_state), show(original));
    }
  }
  ASSERT_GT(total, 5);
  for (const std::string& kind : kinds) {
    for (long n = 1; n <= total; ++n) {
      SCOPED_TRACE(kind + ":" + std::to_string(n));
      Game g(strings);
      for (const auto& b : before) g.run(b);
      RunResult r = g.run(faulted, kind + ":" + std::to_string(n));
      if (strings) {
        EXPECT_TRUE(strings_consistent(g, false)) << r.out;
      }
      if (kind != "kill") {
        // A failure is reported as one; a run that ends with 0 did the whole job.
        if (r.status == 0) {
          EXPECT_TRUE(has(r.out, success_line)) << r.out;
        } else {
          EXPECT_EQ(r.status, 3) << r.out;
          EXPECT_FALSE(has(r.out, success_line)) << r.out;
        }
      }
      // The player goes on: installs the mod, then removes it.
      RunResult again = g.run(install);
      EXPECT_EQ(again.status, 0) << again.out;
      if (strings) {
        EXPECT_TRUE(strings_consistent(g, true)) << again.out;
      }
      EXPECT_EQ(show(game_files(g.dir)), show(installed)) << r.out << again.out;
      RunResult removed = g.run(uninstall);
      EXPECT_EQ(removed.status, 0) << removed.out;
      EXPECT_EQ(show(game_files(g.dir)), show(removed_state)) << r.out << again.out << removed.out;
      EXPECT_EQ(g.log(), log_header);
      EXPECT_EQ(leftovers(g.dir), std::vector<std::string>{});
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Failing with EIO takes the same paths as ENOSPC; continuous integration sweeps it too
// (ZORVU_FULL_FAULT_SWEEP=1).
std::vector<std::string> fault_kinds() {
  const char* full = std::getenv("ZORVU_FULL_FAULT_SWEEP");
  if (full && *full == '1') return {"kill", "enospc", "eio"};
  return {"kill", "enospc"};
}

TEST(Transactions, InstallFailedOrKilledAtEveryCall) {
  sweep(false, {}, install, "SUCCESSFULLY INSTALLED [One]", fault_kinds());
}

TEST(Transactions, UninstallFailedOrKilledAtEveryCall) {
  sweep(false, {install}, uninstall, "SUCCESSFULLY REMOVED [One]", fault_kinds());
}

// Where the file system has no hard links, the backups are copies, synced before they are
// listed, and the restores copies again: the same sweep holds.
TEST(Transactions, WithoutHardLinksTheCopiesDoTheSame) {
  ::setenv("ZORVU_FAULT_NO_LINKS", "1", 1);
  sweep(false, {}, install, "SUCCESSFULLY INSTALLED [One]", {"kill"});
  sweep(false, {install}, uninstall, "SUCCESSFULLY REMOVED [One]", {"kill", "enospc"});
  ::unsetenv("ZORVU_FAULT_NO_LINKS");
}

// With strings: no file the log lists ever names a string the tables lack, the two tables
// always hold the same number of entries, and removing the component puts back the entry
// it changed.
TEST(Transactions, StringsStayConsistentWithTheLog) {
  sweep(true, {}, install, "SUCCESSFULLY INSTALLED [One]", {"kill", "enospc"});
  sweep(true, {install}, uninstall, "SUCCESSFULLY REMOVED [One]", {"kill"});
}

}  // namespace

namespace {

// The string tables, and the archive with the index that points into it, are written
// together: killed or failed at any call, and the program run once more, both are old or
// both are new, and nothing is left behind.
TEST(Transactions, FilesWrittenTogetherStayTogether) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> files;  // the files that change together
    bool twice;                      // the run makes over what an earlier one made
  };
  const std::vector<Case> cases = {
      {{"--strapp", "New text", "--tlkout", "dialog.tlk", "--ftlkout", "dialogf.tlk"},
       {"dialog.tlk", "dialogf.tlk"}, false},
      {{"--make-biff", "mymod"}, {"CHITIN.KEY", "data/mymod.bif"}, true},
  };
  auto prepare = [](TempDir& dir) {
    dir.write("CHITIN.KEY", TestGame::key_file({}, {}));
    dir.write("dialog.tlk", TestGame::tlk_file({{"Hello"}}));
    dir.write("dialogf.tlk", TestGame::tlk_file({{"Hola"}}));
    dir.write("mymod/A.ITM", "version one");
    dir.write("data/.keep", "");
  };
  auto run = [](TempDir& dir, const std::vector<std::string>& args, const std::string& fault) {
    RunOptions o;
    o.cwd = dir.path();
    TestSupport::inject_fault(o, fault);
    return TestSupport::run_zorvu(args, o);
  };
  auto state = [](TempDir& dir, const std::vector<std::string>& files) {
    std::string s;
    for (const std::string& f : files) s += f + "=" + (dir.exists(f) ? dir.read(f) : "(none)") + "\n";
    return s;
  };
  for (const Case& c : cases) {
    // The states before and after one run: an archive is made again over an older one.
    std::string before, after;
    long total;
    {
      TempDir dir;
      prepare(dir);
      if (c.twice) run(dir, c.args, "count");
      dir.write("mymod/A.ITM", "version two, longer");
      before = state(dir, c.files);
      TempDir count;
      RunOptions o;
      o.cwd = dir.path();
      TestSupport::inject_fault(o, "count", count / "n");
      TestSupport::run_zorvu(c.args, o);
      total = std::stol(count.read("n"));
      after = state(dir, c.files);
      ASSERT_NE(before, after);
    }
    for (const std::string kind : {"kill", "enospc"})
      for (long n = 1; n <= total; ++n) {
        SCOPED_TRACE(c.args[0] + " " + kind + ":" + std::to_string(n));
        TempDir dir;
        prepare(dir);
        if (c.twice) run(dir, c.args, "count");
        dir.write("mymod/A.ITM", "version two, longer");
        RunResult r = run(dir, c.args, kind + ":" + std::to_string(n));
        if (kind != "kill") {
          EXPECT_TRUE(r.status == 0 || r.status == 3) << r.out;
        }
        RunResult next = run(dir, {"--list-biffs"}, "count");
        const std::string now = state(dir, c.files);
        EXPECT_TRUE(now == before || now == after) << r.out << next.out << now;
        if (r.status == 0) {
          EXPECT_EQ(now, after) << r.out;
        }
        EXPECT_EQ(leftovers(dir), std::vector<std::string>{}) << r.out << next.out;
        if (::testing::Test::HasFailure()) return;
      }
  }
}

}  // namespace
