// The jobs of a run, in the order the driver performs them.  Each is implemented beside
// the subsystem it drives; a job whose inputs are empty does nothing.
#pragma once

#include <string>

#include "driver/options.h"

namespace Main {

// Game data (jobs_resources.cc).
void load_game_job(DriverOptions& o);                 // load or create the game, new-string base
void string_and_archive_queries_job(DriverOptions& o);  // --string .. --make-biff
void strapp_job(DriverOptions& o);                    // --strapp
void test_translations_job(DriverOptions& o);         // --testtrans
void tlk_writable_check_job(DriverOptions& o);        // --tlkout writability
void new_strings_job(DriverOptions& o);               // queued strings into the tables
void tlkmerge_job(DriverOptions& o);                  // --tlkmerge
void save_string_tables_job(DriverOptions& o);        // --tlkout / --ftlkout

// Scripts (jobs_scripts.cc, jobs_baf.cc).
void baf_inputs_job(DriverOptions& o);                // BAF arguments compiled to BCS
void bcs_inputs_job(DriverOptions& o);                // BCS arguments printed as BAF

}  // namespace Main
