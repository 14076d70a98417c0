// Installing: the TP2 arguments run by the install engine, and its summary at the end.
#include "driver/compilers.h"
#include "driver/jobs.h"
#include "driver/run.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "installer/install_engine.h"
#include "installer/install_journal.h"
#include "resources/load.h"
#include "strings/strings.h"

namespace Main {

// Runs all TP2 arguments through one engine, so what the engine holds carries over from one file
// to the next. The first failure is reported and thrown again, and the remaining files are not
// run.
void tp2_inputs_job(Run& run) {
  DriverOptions& o = run.options;
  Load::Game& game = run.loaded_game();
  DriverCompilers compilers(game, run.strings, o, run.d_compiler.labels());
  Tp::Engine engine(game, run.strings, compilers, run.text_variables, run.exit_commands,
                    run.journal);
  engine.switches = o.install_switches;
  // The log is read once, before the first TP2 file is handled.
  Tp::read_install_log(engine);
  for (const std::string& path : o.tp2_inputs) {
    if (Util::size_of_file(path) <= 0) continue;
    try {
      // The installer resolves strings against the game while it works (!N in TP2 texts).
      const Strings::Resolver resolving{game, run.strings};
      Tp::Tp2File tp = Tp::read_tp2_file(path, &resolving);
      Tp::handle_tp2(engine, path, tp);
    } catch (...) {
      Util::print_console_and_log("ERROR: problem parsing TP file [%s]: %s\n", path.c_str(),
                                  Util::describe_current().c_str());
      throw;
    }
  }
  // The engine is local to this job, so its lines are moved to the run, where summary_lines_job
  // prints them at the very end.
  run.summary_lines = std::move(engine.summary_lines);
}

bool DriverCompilers::save_string_tables(Load::Game& game, Util::BackupSet& backups) {
  return save_string_tables_now(options_, game, resolving_.strings, backups, to_loaded_tables_);
}

void recover_interrupted_installs_job(Run& run) {
  DriverCompilers compilers(run.loaded_game(), run.strings, run.options);
  // This has to be set before the recovery starts, because the recovery is handed these compilers.
  compilers.write_loaded_tables_by_default();
  Tp::recover_interrupted_work(run.journal, run.game.get(), &compilers, run.backups);
}

// Each line goes through "%s", so a percent sign in it is printed and not taken as a format.
void summary_lines_job(Run& run) {
  for (const std::string& line : run.summary_lines)
    Util::print_console_and_log("%s", line.c_str());
}

}  // namespace Main
