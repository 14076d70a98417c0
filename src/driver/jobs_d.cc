// D sources: the command line's D arguments parsed into the queue of D actions, the
// queued actions compiled and every resulting dialogue saved as a DLG file, and the two
// operations lent to the installer for the same work.
#include <string>
#include <vector>

#include "dialogues/d_compiler.h"
#include "dialogues/dparser.h"
#include "driver/compilers.h"
#include "driver/dialogue_files.h"
#include "driver/jobs.h"
#include "driver/run.h"
#include "foundation/failure.h"
#include "foundation/log.h"
#include "foundation/stats.h"
#include "resources/load.h"

namespace Main {

void parse_d_file(const Strings::Resolver& resolving, Dc::Compiler& compiler,
                  const std::string& path) {
  try {
    compiler.queue_actions(
        Dparser::read_d_file(path, compiler.reading(&resolving.game, &resolving)));
  } catch (...) {
    compiler.clear();
    throw;
  }
}

void process_d_actions(Load::Game& game, Strings::RunStrings& strings, Dc::Compiler& compiler,
                       const std::string& out_dir,
                       Util::BackupSet& backups,
                       std::vector<std::shared_ptr<Dlg::Dialogue>>* keep) {
  try {
    Stats::time_section("process .D files", [&] {
      try {
        std::vector<Dc::DAction> actions;
        actions.swap(compiler.queue());
        compiler.compile(game, strings, std::move(actions));
      } catch (...) {
        Util::print_console_and_log("ERROR: problem processing D files: %s\n",
                                    Util::describe_current().c_str());
        throw;
      }
    });
    for (Dlg::Dialogue* d : compiler.dialogues()) save_dialogue_file(backups, *d, out_dir);
  } catch (...) {
    compiler.clear();
    throw;
  }
  if (keep) compiler.take_dialogues(*keep);
  compiler.clear();
}

void d_inputs_job(Run& run) {
  DriverOptions& o = run.options;
  for (const std::string& path : o.d_inputs)
    parse_d_file(Strings::Resolver{run.loaded_game(), run.strings}, run.d_compiler, path);
}

void process_d_actions_job(Run& run) {
  if (run.d_compiler.queue().empty()) return;
  DriverOptions& o = run.options;
  process_d_actions(run.loaded_game(), run.strings, run.d_compiler, o.out_dir, run.backups,
                    &run.saved_dialogues);
}

}  // namespace Main
