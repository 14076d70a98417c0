// Writes confined to the game: where a path really leads, and a hostile mod that tries
// every way out of the game while being installed and removed.
#include "foundation/confine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/cli.h"

using TestSupport::contains;
using TestSupport::RunOptions;
using TestSupport::run_zorvu;
using TestSupport::TempDir;

namespace {

namespace fs = std::filesystem;

struct InDirectory {
  std::string old = fs::current_path().string();
  explicit InDirectory(const std::string& dir) { EXPECT_EQ(chdir(dir.c_str()), 0); }
  ~InDirectory() { EXPECT_EQ(chdir(old.c_str()), 0); }
};

TEST(RealLocation, FollowsLinksAndDotsOfWhatExistsAndTakesTheRestAsWritten) {
  TempDir d;
  const std::string root = fs::canonical(d.path()).string();
  d.write("game/override/.keep", "");
  d.write("elsewhere/.keep", "");
  fs::create_directory_symlink("../elsewhere", d / "game/out");
  fs::create_symlink("out", d / "game/chain");
  fs::create_symlink(root + "/elsewhere/file", d / "game/abs");
  fs::create_symlink("circle", d / "game/circle");
  InDirectory in(d / "game");
  const std::string game = root + "/game";
  const std::map<std::string, std::string> cases = {
      {"override/x.itm", game + "/override/x.itm"},
      {"override/../x.itm", game + "/x.itm"},
      {"./override//./x.itm", game + "/override/x.itm"},
      {"missing/deeper/../../x.itm", game + "/x.itm"},
      {"override/../../x.itm", root + "/x.itm"},
      {"out/x.itm", root + "/elsewhere/x.itm"},
      {"chain/../game/x.itm", root + "/game/x.itm"},  // the link's "..", not the path's
      {"abs", root + "/elsewhere/file"},
      {"/../../etc", "/etc"},
  };
  for (const auto& [path, place] : cases) EXPECT_EQ(Util::real_location(path), place) << path;
  EXPECT_EQ(Util::real_location("circle/x"), std::nullopt);
  EXPECT_EQ(Util::real_location(std::string("override\0/x", 11)), std::nullopt);
  EXPECT_TRUE(Util::lies_inside("override/../x", "."));
  EXPECT_FALSE(Util::lies_inside("chain/x", "."));
  EXPECT_TRUE(Util::lies_inside(".", "."));
}

// Every file under `dir`, with its bytes (a link by where it points).
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
       ++it) {
    std::string name = fs::relative(it->path(), dir).string();
    if (it->is_symlink())
      files[name] = "-> " + fs::read_symlink(it->path()).string();
    else if (it->is_regular_file())
      files[name] = TestSupport::read_file(it->path().string());
    else
      files[name] = "(directory)";
  }
  return files;
}

// A mod that tries to write outside the game by every road a mod has: a dialogue name,
// its backup directory, a link shipped in its folder, a link among the game files, an
// absolute path, MKDIR, and names slipped into its uninstall list.  Each such component
// fails before it writes anything; a path that only passes through ".." and stays
// inside is installed and removed as any other.
TEST(ConfinedInstall, AHostileModLeavesEverythingOutsideTheGameAsItWas) {
  TempDir d;
  const std::string outside = fs::canonical(d.path()).string() + "/outside";
  d.write("outside/victim", "precious");
  d.write("game/override/x.itm", "original");
  d.write("game/bk/.keep", "");
  d.write("game/mod/a.itm", "mod item");
  d.write("game/mod/evil.d",
          "BEGIN ~../../outside/evil~ IF ~~ THEN BEGIN a SAY #0 IF ~~ THEN EXIT END\n");
  fs::create_directory_symlink("../../outside", d / "game/mod/link");
  fs::create_symlink("../../outside/victim", d / "game/override/victim.itm");
  d.write("game/mod.tp2",
          "BACKUP ~bk~ AUTHOR ~someone~\n"
          "BEGIN ~Dialogue~ COMPILE ~mod/evil.d~\n"
          "BEGIN ~Link~ COPY ~mod/a.itm~ ~mod/link/a.itm~\n"
          "BEGIN ~Game link~ COPY ~mod/a.itm~ ~override/victim.itm~\n"
          "BEGIN ~Absolute~ COPY ~mod/a.itm~ ~" + outside + "/abs.itm~\n"
          "BEGIN ~Mkdir~ MKDIR ~mod/link/made~\n"
          "BEGIN ~Inside~ COPY ~mod/a.itm~ ~override/../inside.itm~ ~mod/a.itm~ ~override/x.itm~\n");
  d.write("game/bad.tp2", "BACKUP ~../outside/bk~ AUTHOR ~someone~\n"
                          "BEGIN ~Backup~ COPY ~mod/a.itm~ ~override/x.itm~\n");
  const auto before_outside = snapshot(outside);
  RunOptions o;
  o.cwd = d / "game";
  auto r = run_zorvu({"--nogame", "--yes", "mod.tp2", "bad.tp2"}, o);
  for (const char* refused :
       {"ERROR: refusing to write [override/../../OUTSIDE/EVIL.DLG]: it lies at [",
        "ERROR: refusing to write [mod/link/a.itm]", "ERROR: refusing to write [override/victim.itm]",
        "ERROR: refusing to write [/", "ERROR: refusing to create [mod/link/made]",
        "ERROR: refusing to create [../outside/bk/0]"})
    EXPECT_TRUE(contains(r.out, refused)) << refused << "\n" << r.out;
  EXPECT_TRUE(contains(r.out, "SUCCESSFULLY INSTALLED [Inside]")) << r.out;
  EXPECT_EQ(snapshot(outside), before_outside);
  EXPECT_EQ(d.read("game/inside.itm"), "mod item");
  EXPECT_EQ(d.read("game/override/x.itm"), "mod item");
  EXPECT_EQ(d.read("game/Zorvu.log"),
            "// Log of Currently Installed Zorvu Mods\n"
            "// The top of the file is the 'oldest' mod\n"
            "// ~TP2_File~ #language_number #component_number\n"
            "~MOD.TP2~ #0 #5\n");

  // Names slipped into the uninstall list are neither restored nor deleted.
  const std::string list = "game/bk/5/UNINSTALL.5";
  d.write(list, d.read(list) + "../outside/victim\nmod/link/victim\n" + outside + "/victim\n" +
                    std::string("override\0/victim\n", 17));
  d.write("game/bk/5/victim", "evil");
  r = run_zorvu({"--nogame", "--uninstall", "mod.tp2"}, o);
  EXPECT_TRUE(contains(r.out, "SUCCESSFULLY REMOVED [Inside]")) << r.out;
  for (const std::string& name : {std::string("../outside/victim"), std::string("mod/link/victim"),
                                  outside + "/victim", std::string("override")})
    EXPECT_TRUE(contains(r.out, "WARNING: not restoring [" + name + "]")) << name << "\n" << r.out;
  EXPECT_EQ(snapshot(outside), before_outside);
  EXPECT_FALSE(d.exists("game/inside.itm"));
  EXPECT_EQ(d.read("game/override/x.itm"), "original");
}

// The rollback of an interrupted install, at the start of the next run, is confined as
// the install was: a journal naming a backup set whose list leads out of the game
// restores and deletes nothing there.
TEST(ConfinedInstall, AnInterruptedInstallIsRolledBackInsideTheGameOnly) {
  TempDir d;
  const std::string outside = fs::canonical(d.path()).string() + "/outside";
  d.write("outside/victim", "precious");
  d.write("outside/other", "kept");
  d.write("game/override/a.itm", "modded");
  d.write("game/bk/0/a.itm", "original");
  d.write("game/bk/0/victim", "evil");
  d.write("game/bk/0/UNINSTALL.0",
          "override/a.itm\n../outside/victim\n" + outside + "/other\n");
  d.write("game/Zorvu.journal", "install\tbk/0\t0\tMOD.TP2\t0\t0\n");
  RunOptions o;
  o.cwd = d / "game";
  auto r = run_zorvu({"--nogame"}, o);
  EXPECT_TRUE(contains(r.out, "rolling it back")) << r.out;
  for (const std::string& name : {std::string("../outside/victim"), outside + "/other"})
    EXPECT_TRUE(contains(r.out, "WARNING: not restoring [" + name + "]")) << name << "\n" << r.out;
  EXPECT_EQ(d.read("outside/victim"), "precious");
  EXPECT_EQ(d.read("outside/other"), "kept");
  EXPECT_EQ(d.read("game/override/a.itm"), "original");
}

// A mod whose file name holds both delimiters could not be named in the install log: it
// is refused before anything is written.
TEST(InstallLogNames, AModNamedWithBothDelimitersIsRefused) {
  TempDir d;
  d.write("a~\"b.tp2", "BACKUP ~bk~ AUTHOR ~me~ BEGIN ~One~ COPY ~bk/.keep~ ~copied~\n");
  d.write("bk/.keep", "");
  RunOptions o;
  o.cwd = d.path();
  auto r = run_zorvu({"--nogame", "--yes", "a~\"b.tp2"}, o);
  EXPECT_TRUE(contains(r.out, "ERROR: [a~\"b.tp2] cannot be recorded in the install log")) << r.out;
  EXPECT_FALSE(d.exists("copied"));
  EXPECT_FALSE(d.exists("Zorvu.log"));
}

}  // namespace
