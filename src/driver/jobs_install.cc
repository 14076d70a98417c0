// Installing: the TP2 arguments run by the install engine, and its summary at the end.
#include "driver/compilers.h"
#include "driver/jobs.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "installer/install_engine.h"
#include "resources/load.h"
#include "strings/strings.h"

namespace Main {

void tp2_inputs_job(DriverOptions& o) {
  Tp::read_install_log();
  Load::Game* game = &game_of_run();
  DriverCompilers compilers;
  // The installer resolves strings against the game while it works (!N in TP2 texts).
  Load::Game* resolving = Strings::string_resolution_game();
  Strings::set_string_resolution_game(game);
  try {
    for (const std::string& path : o.tp2_inputs) {
      if (Util::size_of_file(path) <= 0) continue;
      try {
        Tp::Tp2File tp = Tp::read_tp2_file(path);
        Tp::handle_tp2(*game, compilers, path, tp);
      } catch (...) {
        Util::print_console_and_log("ERROR: problem parsing TP file [%s]: %s\n", path.c_str(),
                                    Util::describe_current().c_str());
        throw;
      }
    }
  } catch (...) {
    Strings::set_string_resolution_game(resolving);
    throw;
  }
  Strings::set_string_resolution_game(resolving);
}

void summary_lines_job(DriverOptions&) {
  for (const std::string& line : Tp::summary_lines())
    Util::print_console_and_log("%s", line.c_str());
}

}  // namespace Main
