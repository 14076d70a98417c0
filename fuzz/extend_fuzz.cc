// EXTEND_TOP and EXTEND_BOTTOM as the install engine runs them, on a game script and a
// mod's script of any shape.  The input is cut at the first NUL byte into the script to
// extend (override/TARGET.BCS) and the mod's script; the first byte says whether the
// mod's script is BAF or BCS text and whether it goes on top.  A script written must read
// back as BCS with the blocks of both, and nothing is written outside the game.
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
#include "foundation/files.h"
#include "foundation/parse.h"
#include "foundation/var.h"
#include "fuzz_game.h"
#include "installer/actions.h"
#include "installer/tp2_model.h"
#include "resources/load.h"
#include "scripts/bcs.h"
#include "resources/ids.h"
#include "strings/strings.h"

namespace {

const char* const tables[][2] = {
    {"TRIGGER", "TRIGGER\n0x400A True()\n0x400F Global(S:Name*,S:Area*,I:Value*)\n"
                "0x4017 See(O:Object*)\n0x4089 OR(I:OrCount*)\n"},
    {"ACTION", "ACTION\n0 NoAction()\n30 SetGlobal(S:Name*,S:Area*,I:Value*)\n"
               "3 Attack(O:Target*)\n41 DisplayString(O:Object*,I:StrRef*)\n"},
    {"OBJECT", "OBJECT\n1 Myself\n17 NearestEnemyOf\n18 Player1\n"},
    {"EA", "EA\n255 ENEMY\n2 PC\n"},
};

size_t blocks_of(Tp::Compilers& c, const std::string& name, const std::string& text) {
  try {
    return c.parse_script_text(name, text).blocks.size();
  } catch (const Util::Error&) {
    return 0;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzGame::silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const std::string root = FuzzGame::scratch();
  static const std::string game_dir = root + "/game";
  static const int started_in = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool baf = data[0] & 1;
  const bool top = data[0] & 2;
  std::vector<std::string> parts = FuzzGame::pieces(data + 1, size - 1, std::string_view("\0", 1), 2);
  parts.resize(2);
  const std::string source = baf ? "mod/add.baf" : "mod/add.bcs";
  FuzzGame::empty_directory(root);
  FuzzGame::put(game_dir + "/override/TARGET.BCS", parts[0]);
  FuzzGame::put(game_dir + "/" + source, parts[1]);
  FuzzGame::put(game_dir + "/bk/.keep", "");
  if (started_in < 0 || ::chdir(game_dir.c_str()) != 0) std::abort();

  Strings::RunStrings strings;  // the input's own
  Var::Variables variables;
  Load::Game& game = FuzzGame::small_game(game_dir, true);
  if (game.ids_tables.empty())
    for (const auto& t : tables)
      Bcs::store_ids_text(game, t[0], t[1], Ids::variant_for(t[0], false));
  strings.next_number = static_cast<int>(game.dialog.size());
  Main::DriverOptions options;
  Main::DriverCompilers compilers(game, strings, options);
  std::vector<std::string> exit_commands;
  std::mt19937 random;
  const size_t old_blocks = blocks_of(compilers, "TARGET.BCS", parts[0]);
  bool extended = false;
  {
    Tp::Tp2File tp;
    Util::BackupSet backups;
    backups.confinement = Util::confinement_to(".", "the game directory");
    Tp::ActionContext ctx{game,         strings, backups,   variables,     tp,
                          std::nullopt, false,   compilers, exit_commands, random,
                          {},           {}};
    Tp::Extend e;
    e.top = top;
    e.script = "TARGET.BCS";
    e.source = source;
    try {
      Util::begin_backup_set(backups, "bk", 0);
      Tp::run_action(ctx, Tp::Tp2Action{e});
      extended = true;
    } catch (const Util::Error&) {
    }
    Util::end_backup_set(backups);
  }
  if (extended) {
    // What was written reads back, with every block of the old script and the new one.
    std::string written = Util::read_whole_file("override/TARGET.BCS");
    const size_t added = blocks_of(compilers, source, parts[1]);
    Bcs::Script again = compilers.parse_script_text("TARGET.BCS", written);
    if (again.blocks.size() != old_blocks + added) std::abort();
  }
  if (::fchdir(started_in) != 0) std::abort();
  if (Util::directory_names(root).size() != 1) std::abort();
  return 0;
}
