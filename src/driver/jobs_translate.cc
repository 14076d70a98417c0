// The translation tools: sources rewritten to use TRA files or forced string numbers, the
// string table as TRA text, and a string table made from TRA files.
#include "driver/jobs.h"
#include "foundation/failure.h"
#include "resources/load.h"
#include "tools/translate.h"

namespace Main {

void forceify_job(DriverOptions& o) {
  Translate::forceify_file(game_of_run(), *o.forceify_input, o.d_outputs.front());
}

void make_tlk_job(DriverOptions& o) { Translate::make_tlk(game_of_run(), o.make_tlk_inputs); }

void traify_tlk_job(DriverOptions& o) {
  Translate::traify_tlk(game_of_run(), o.text_out(), o.strfind_patterns, o.range_min,
                        o.range_max);
}

void traify_job(DriverOptions& o) {
  Translate::traify_file(*o.traify_input, o.d_outputs.front(), o.traify_start);
}

}  // namespace Main
