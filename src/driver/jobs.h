// The jobs of a run, in the order the driver performs them.  Each is implemented beside
// the subsystem it drives; a job whose inputs are empty does nothing.
#pragma once

#include <string>

#include "driver/options.h"

namespace Load {
struct Game;
}

namespace Main {

// The game of the run; fails with "no game loaded" before the game is loaded.
Load::Game& game_of_run();

// Game data (jobs_resources.cc).
void load_game_job(DriverOptions& o);                 // load or create the game, new-string base
void string_and_archive_queries_job(DriverOptions& o);  // --string .. --make-biff
void strapp_job(DriverOptions& o);                    // --strapp
void test_translations_job(DriverOptions& o);         // --testtrans
void tlk_writable_check_job(DriverOptions& o);        // --tlkout writability
void new_strings_job(DriverOptions& o);               // queued strings into the tables
void tlkmerge_job(DriverOptions& o);                  // --tlkmerge
void save_string_tables_job(DriverOptions& o);
// The queued strings appended and the modified tables written now, when the run writes
// string tables (an installed component is logged only once its strings are there).
void save_string_tables_now(DriverOptions& o, Load::Game& g);        // --tlkout / --ftlkout

// Scripts (jobs_scripts.cc, jobs_baf.cc).
void baf_inputs_job(DriverOptions& o);                // BAF arguments compiled to BCS
void bcs_inputs_job(DriverOptions& o);                // BCS arguments printed as BAF

// Tools (jobs_tools.cc, jobs_translate.cc).
void automate_job(DriverOptions& o);                  // --automate
void forceify_job(DriverOptions& o);                  // --forceify with one --dout
void make_tlk_job(DriverOptions& o);                  // --make-tlk
void traify_tlk_job(DriverOptions& o);                // --traify-tlk (consumes strfind_patterns)
void traify_job(DriverOptions& o);                    // --traify with one --dout
void compare_files_job(DriverOptions& o);             // --cmp-from/--cmp-to
void compare_dialogues_job(DriverOptions& o);         // --dcmp-from/--dcmp-to
void compare_tlks_job(DriverOptions& o);              // --tlkcmp-from/--tlkcmp-to
void compare_translations_job(DriverOptions& o);      // --tcmp-from/--tcmp-to
void effect_listings_job(DriverOptions& o);           // --list-eff and EFF/ITM/SPL arguments

// Dialogues and translations (jobs_dialogues.cc, jobs_translations.cc, jobs_d.cc).
void dlg_inputs_job(DriverOptions& o);                // DLG arguments to D
void tra_inputs_job(DriverOptions& o);                // --transin and TRA arguments
void d_inputs_job(DriverOptions& o);                  // D arguments parsed
bool d_actions_queued();
void process_d_actions_job(DriverOptions& o);         // queued D actions run and saved

// Installing (jobs_install.cc).
void tp2_inputs_job(DriverOptions& o);
// What a killed run left half-installed or half-removed is finished or undone first.
void recover_interrupted_installs_job(DriverOptions& o);                // TP2 arguments installed
void summary_lines_job(DriverOptions& o);             // the installer's summary

}  // namespace Main
