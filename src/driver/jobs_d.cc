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

void parse_d_file(const Load::Game& game, const std::string& path) {
  try {
    Dc::queue_d_actions(Dparser::read_d_file(path, &game));
  } catch (...) {
    Dc::reset_d_compiler();
    throw;
  }
}

void process_d_actions(Load::Game& game, const std::string& out_dir) {
  try {
    Stats::time_section("process .D files", [&] {
      try {
        std::vector<Dc::DAction> actions;
        actions.swap(Dc::d_action_queue());
        Dc::compile_d_actions(game, std::move(actions));
      } catch (...) {
        Util::print_console_and_log("ERROR: problem processing D files: %s\n",
                                    Util::describe_current().c_str());
        throw;
      }
    });
    for (Dlg::Dialogue* d : Dc::batch_dialogues()) save_dialogue_file(*d, out_dir);
  } catch (...) {
    Dc::reset_d_compiler();
    throw;
  }
  Dc::reset_d_compiler();
}

void d_inputs_job(Run& run) {
  DriverOptions& o = run.options;
  for (const std::string& path : o.d_inputs) parse_d_file(run.loaded_game(), path);
}

bool d_actions_queued() { return !Dc::d_action_queue().empty(); }

void process_d_actions_job(Run& run) {
  DriverOptions& o = run.options;
  process_d_actions(run.loaded_game(), o.out_dir);
}

}  // namespace Main
