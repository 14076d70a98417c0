// The 2DA actions (APPEND, APPEND_COL and ADD_KIT with its column setting) on tables of any
// shape, as the install engine runs them: confined to the game directory, inside a backup
// set.  The input is cut at NUL bytes into KITLIST.2DA, WEAPPROF.2DA, 25STWEAP.2DA, the
// text of every other table, and the lines that give the appended texts and the kit's
// fields.  Whatever they say, nothing outside the game changes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/compilers.h"
#include "driver/options.h"
#include "foundation/backup.h"
#include "foundation/confine.h"
#include "foundation/failure.h"
#include "foundation/parse.h"
#include "foundation/var.h"
#include "fuzz_game.h"
#include "installer/actions.h"
#include "installer/table_actions.h"
#include "installer/tp2_model.h"
#include "resources/load.h"
#include "strings/strings.h"

namespace {

// Returns exactly `count` lines, so callers can index the result without checking. Missing lines
// come back empty and text after the last wanted line is dropped: "a\nb" with a count of 4 gives
// "a", "b", "", "".
std::vector<std::string> lines_of(const std::string& text, size_t count) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (lines.size() < count) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) {
      lines.push_back(at <= text.size() ? text.substr(at) : "");
      // One past the end marks the text as used up. A search from there finds nothing, and the
      // test above then pushes an empty line instead of calling substr, which throws for a start
      // beyond the size.
      at = text.size() + 1;
    } else {
      lines.push_back(text.substr(at, nl - at));
      at = nl + 1;
    }
  }
  return lines;
}

const char* const other_tables[] = {"CLASWEAP", "ABCLASRQ", "ABDCDSRQ", "ABDCSCRQ", "ALIGNMNT",
                                    "LUABBR",   "ABCLSMOD", "DUALCLAS", "SONGLIST"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzGame::silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string root = FuzzGame::scratch();
  static const std::string game_dir = root + "/game";
  // Opened on the first call, before any chdir, so it keeps naming the directory the fuzzer was
  // started in.
  static const int started_in = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::vector<std::string> parts = FuzzGame::pieces(data, size, std::string_view("\0", 1), 5);
  // An input with fewer than five pieces gets empty ones for the rest, so parts[0] to parts[4] can
  // be read.
  parts.resize(5);
  FuzzGame::empty_directory(root);
  FuzzGame::put(root + "/outside/victim.2da", "precious");
  FuzzGame::put(game_dir + "/override/KITLIST.2DA", parts[0]);
  FuzzGame::put(game_dir + "/override/WEAPPROF.2DA", parts[1]);
  FuzzGame::put(game_dir + "/override/25STWEAP.2DA", parts[2]);
  for (const char* t : other_tables) FuzzGame::put(game_dir + "/override/" + t + ".2DA", parts[3]);
  FuzzGame::put(game_dir + "/mod/kit.cre", "kit creature");
  FuzzGame::put(game_dir + "/bk/.keep", "");
  if (started_in < 0 || ::chdir(game_dir.c_str()) != 0) std::abort();

  Strings::RunStrings strings;  // the input's own
  Var::Variables variables;
  Load::Game& game = FuzzGame::small_game(game_dir);
  strings.next_number = static_cast<int>(game.dialog.size());
  // Sixteen lines cover f[0] to f[15] used below.
  std::vector<std::string> f = lines_of(parts[4], 16);
  {
    Tp::Tp2File tp;
    Main::DriverOptions options;
    Main::DriverCompilers compilers(game, strings, options);
    std::vector<std::string> exit_commands;
    std::mt19937 random;
    Util::BackupSet backups;
    // "." is the game directory only because of the chdir above; the relative "bk" and
    // "mod/kit.cre" depend on it too.
    backups.confinement = Util::confinement_to(".", "the game directory");
    Tp::ActionContext ctx{game,         strings, backups,   variables,     tp,
                          std::nullopt, false,   compilers, exit_commands, random,
                          {},           {}};
    std::vector<Tp::Tp2Action> actions;
    actions.push_back({Tp::Append{"CLASWEAP.2DA", f[0], {}}});
    actions.push_back({Tp::AppendCol{"WEAPPROF.2DA", Table_2da::split_words(f[1]), {}}});
    Tp::KitDefinition kit;
    kit.name = f[2];
    kit.clasweap = f[3];
    kit.weapprof = f[4];
    kit.abclasrq = f[5];
    kit.abclsmod = f[6];
    kit.abdcdsrq = f[7];
    kit.abdcscrq = f[8];
    kit.dualclas = f[9];
    kit.alignmnt = f[10];
    kit.kit_file = "mod/kit.cre";
    kit.include_in = f[11];
    kit.lower = Strings::tlk_index(1);
    kit.mixed = Strings::local_string(f[12]);
    kit.help = Strings::tlk_index(2);
    kit.kitlist_tail = f[13];
    kit.stweap = Table_2da::split_words(f[14]);
    kit.abbreviation = f[15];
    actions.push_back({Tp::AddKit{kit}});
    try {
      // The set is opened before the first action runs. An action that throws skips the ones after
      // it, but control still reaches the call that ends the set.
      Util::begin_backup_set(backups, "bk", 0);
      for (const Tp::Tp2Action& a : actions) Tp::run_action(ctx, a);
    } catch (const Util::Error&) {
    }
    // Kept outside the try so that it runs after success and failure alike, and before the working
    // directory changes back, since the set was begun with a relative path.
    Util::end_backup_set(backups);
  }
  if (::fchdir(started_in) != 0) std::abort();
  std::vector<std::string> outside = Util::directory_names(root + "/outside");
  std::vector<std::string> top = Util::directory_names(root);
  // The root must hold just "outside" and "game", and "outside" just the victim file. One more
  // name in either means that something was created beyond the game directory.
  if (outside.size() != 1 || top.size() != 2) std::abort();
  FILE* v = std::fopen((root + "/outside/victim.2da").c_str(), "rb");
  char buf[16] = {};
  // A victim that cannot be opened leaves n at 0 and fails the comparison below. The buffer is
  // longer than the 8 bytes of "precious", so text appended to the file shows up as well.
  size_t n = v ? std::fread(buf, 1, sizeof buf, v) : 0;
  if (v) std::fclose(v);
  if (std::string(buf, n) != "precious") std::abort();
  return 0;
}
