// Jobs of subsystems that are not part of the program yet: each does nothing.
#include "driver/jobs.h"

namespace Main {

void automate_job(DriverOptions&) {}
void forceify_job(DriverOptions&) {}
void make_tlk_job(DriverOptions&) {}
void traify_tlk_job(DriverOptions& o) { o.strfind_patterns.clear(); }
void traify_job(DriverOptions&) {}
void compare_files_job(DriverOptions&) {}
void compare_dialogues_job(DriverOptions&) {}
void compare_tlks_job(DriverOptions&) {}
void compare_translations_job(DriverOptions&) {}
void dlg_inputs_job(DriverOptions&) {}
void tra_inputs_job(DriverOptions&) {}
void d_inputs_job(DriverOptions&) {}
bool d_actions_queued() { return false; }
void process_d_actions_job(DriverOptions&) {}
void tp2_inputs_job(DriverOptions&) {}
void effect_listings_job(DriverOptions&) {}
void summary_lines_job(DriverOptions&) {}
void set_strings_resolvable(bool) {}

}  // namespace Main
