// The translation tools: sources rewritten to use TRA files or forced string numbers, the
// string table as TRA text, and a string table made from TRA files.
#include "driver/jobs.h"
#include "driver/run.h"
#include "foundation/failure.h"
#include "resources/load.h"
#include "tools/translate.h"

namespace Main {

void forceify_job(Run& run) {
  DriverOptions& o = run.options;
  Translate::forceify_file(run.loaded_game(), run.backups, *o.forceify_input,
                           o.d_outputs.front());
}

void make_tlk_job(Run& run) {
  DriverOptions& o = run.options;
  Translate::make_tlk(run.loaded_game(), run.strings, o.make_tlk_inputs);
}

void traify_tlk_job(Run& run) {
  DriverOptions& o = run.options;
  Translate::traify_tlk(run.loaded_game(), o.text_out(), o.strfind_patterns, o.range_min,
                        o.range_max);
}

void traify_job(Run& run) {
  DriverOptions& o = run.options;
  Translate::traify_file(run.loaded_game(), run.backups, *o.traify_input, o.d_outputs.front(),
                         o.traify_start);
}

}  // namespace Main
