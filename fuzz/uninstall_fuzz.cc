// The uninstall list of a component and the install journal, from text of any shape.  The
// first byte chooses: the rest is the list, used to restore a small game as the install
// engine does it (confined to the game directory), or the journal, whose interrupted work
// the next run rolls back from a hostile list.  Whatever they name (absolute paths, "..",
// links, control characters, the list itself), nothing outside the game changes and
// nothing is created outside it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "driver/compilers.h"
#include "driver/options.h"
#include "foundation/backup.h"
#include "foundation/confine.h"
#include "fuzz_game.h"
#include "installer/install_engine.h"
#include "installer/install_journal.h"
#include "installer/tp2_model.h"

namespace {

std::string read(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return "(missing)";
  std::string s;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

size_t entries(const std::string& dir) {
  size_t n = 0;
  for (const std::string& name : Util::directory_names(dir)) (void)name, ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzGame::silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool journal = data[0] & 1;
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  static const std::string root = FuzzGame::scratch();
  static const std::string game = root + "/game";
  static const std::string outside = root + "/outside";
  FuzzGame::empty_directory(root);
  FuzzGame::put(outside + "/victim", "precious");
  FuzzGame::put(game + "/override/a.itm", "modded a");
  FuzzGame::put(game + "/override/victim", "modded");
  FuzzGame::put(game + "/bk/0/a.itm", "original a");
  FuzzGame::put(game + "/bk/0/victim", "evil");
  FuzzGame::put(game + "/bk/0/UNINSTALL.0",
                journal ? "override/a.itm\n../outside/victim\nlink/victim\n" + outside +
                              "/victim\noverride/new.itm\n"
                        : text);
  if (journal) FuzzGame::put(game + "/Zorvu.journal", text);
  if (::symlink("../outside", (game + "/link").c_str()) != 0) std::abort();
  // The fuzzer names its corpus relative to where it was started: come back there.
  static const int started_in = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (started_in < 0 || ::chdir(game.c_str()) != 0) std::abort();
  {
    Tp::Tp2File tp;
    tp.backup_dir = "bk";
    Load::Game& g = FuzzGame::small_game(game);
    Main::DriverOptions options;
    Strings::RunStrings strings;  // the input's own
    Main::DriverCompilers compilers(g, strings, options);
    if (journal) {
      Tp::Journal run_journal;
      Util::BackupSet backups;
      Tp::recover_interrupted_work(run_journal, &g, &compilers, backups);
    }
    else
      Tp::restore_component(g, compilers, Util::confinement_to(".", "the game directory"), tp,
                            "FUZZ.TP2", 0, false);
  }
  if (::fchdir(started_in) != 0) std::abort();
  if (read(outside + "/victim") != "precious" || entries(outside) != 1 || entries(root) != 2)
    std::abort();
  return 0;
}
