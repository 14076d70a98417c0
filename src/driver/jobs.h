// The jobs of a run, in the order the driver performs them.  Each is implemented beside
// the subsystem it drives; a job whose inputs are empty does nothing.
#pragma once

#include <string>

#include "driver/options.h"

namespace Load {
struct Game;
}
namespace Strings {
struct RunStrings;
}
namespace Util {
struct BackupSet;
}

namespace Main {

struct Run;

// Game data (jobs_resources.cc).
void load_game_job(Run& run);                  // load or create the game, new-string base
void string_and_archive_queries_job(Run& run); // --string .. --make-biff
void strapp_job(Run& run);                     // --strapp
void test_translations_job(Run& run);          // --testtrans
void tlk_writable_check_job(Run& run);         // --tlkout writability
void new_strings_job(Run& run);                // queued strings into the tables
void tlkmerge_job(Run& run);                   // --tlkmerge
void save_string_tables_job(Run& run);         // --tlkout / --ftlkout
// The queued strings appended and the modified tables written now, when the run writes
// string tables (an installed component is logged only once its strings are there).
// False when the run writes no string table; `or_loaded` writes them then where they were
// loaded from.
bool save_string_tables_now(DriverOptions& o, Load::Game& g, Strings::RunStrings& strings,
                            Util::BackupSet& backups, bool or_loaded = false);

// Scripts (jobs_scripts.cc, jobs_baf.cc).
void baf_inputs_job(Run& run);                 // BAF arguments compiled to BCS
void bcs_inputs_job(Run& run);                 // BCS arguments printed as BAF

// Tools (jobs_tools.cc, jobs_translate.cc).
void automate_job(Run& run);                   // --automate
void forceify_job(Run& run);                   // --forceify with one --dout
void make_tlk_job(Run& run);                   // --make-tlk
void traify_tlk_job(Run& run);                 // --traify-tlk (consumes strfind_patterns)
void traify_job(Run& run);                     // --traify with one --dout
void compare_files_job(Run& run);              // --cmp-from/--cmp-to
void compare_dialogues_job(Run& run);          // --dcmp-from/--dcmp-to
void compare_tlks_job(Run& run);               // --tlkcmp-from/--tlkcmp-to
void compare_translations_job(Run& run);       // --tcmp-from/--tcmp-to
void effect_listings_job(Run& run);            // --list-eff and EFF/ITM/SPL arguments

// Dialogues and translations (jobs_dialogues.cc, jobs_translations.cc, jobs_d.cc).
void dlg_inputs_job(Run& run);                 // DLG arguments to D
void tra_inputs_job(Run& run);                 // --transin and TRA arguments
void d_inputs_job(Run& run);                   // D arguments parsed
void process_d_actions_job(Run& run);          // queued D actions run and saved

// Installing (jobs_install.cc).
void tp2_inputs_job(Run& run);                 // TP2 arguments installed
// What a killed run left half-installed or half-removed is finished or undone first.
void recover_interrupted_installs_job(Run& run);
void summary_lines_job(Run& run);              // the installer's summary

}  // namespace Main
