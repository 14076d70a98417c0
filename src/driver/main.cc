#include "driver/main.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "driver/arg.h"
#include "driver/jobs.h"
#include "driver/options.h"
#include "driver/run.h"
#include "driver/setup.h"
#include "foundation/backup.h"
#include "foundation/disk.h"
#include "foundation/durable.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/platform.h"
#include "foundation/stats.h"
#include "foundation/var.h"
#include "resources/load.h"
#include "resources/load_settings.h"
#include "strings/strings.h"

namespace Main {

namespace {

// Runs `job`; on failure prints `message` (with the failure's printed form last) and lets
// the failure end the run.
template <typename F>
void fatal_with_message(F&& job, const std::function<void(const std::string&)>& message) {
  try {
    job();
  } catch (...) {
    message(Util::describe_current());
    throw;
  }
}

void translation_tools(Run& run) {
  const DriverOptions& o = run.options;
  if (o.forceify_input && o.d_outputs.size() == 1)
    fatal_with_message([&] { forceify_job(run); }, [&](const std::string& e) {
      Util::print_console_and_log("ERROR: problem force-ifying file [%s]: %s\n",
                                  o.forceify_input->c_str(), e.c_str());
    });
  if (!o.make_tlk_inputs.empty()) make_tlk_job(run);
  if (o.traify_tlk) traify_tlk_job(run);
  if (o.traify_input && o.d_outputs.size() == 1)
    fatal_with_message([&] { traify_job(run); }, [&](const std::string& e) {
      Util::print_console_and_log("ERROR: problem tra-ifying file [%s]: %s\n",
                                  o.traify_input->c_str(), e.c_str());
    });
}

void comparison_tools(Run& run) {
  const DriverOptions& o = run.options;
  if (o.cmp_from && o.cmp_to) compare_files_job(run);
  if (o.dcmp_from && o.dcmp_to) compare_dialogues_job(run);
  if (o.tlkcmp_from && o.tlkcmp_to) compare_tlks_job(run);
  if (o.tcmp_from && o.tcmp_to) compare_translations_job(run);
}

// Inputs whose written strings are resolved against the game.
void inputs_with_strings(Run& run) {
  const DriverOptions& o = run.options;
  tra_inputs_job(run);
  if (o.test_trans) test_translations_job(run);
  baf_inputs_job(run);
  d_inputs_job(run);
}

// An exit command as the system's command interpreter wants it: Windows takes
// backslashes in paths, while here a slash is the separator and must stay one.
std::string native_command(const std::string& command) {
#ifdef _WIN32
  return Platform::to_backslashes(command);
#else
  return command;
#endif
}

}  // namespace

void run_main(Run& run, int argc, char** argv) {
  DriverOptions& o = run.options;
  const std::string program = argc > 0 && argv[0] ? argv[0] : "";

  // 1. Who we are, and the command line's vocabulary.
  const std::string base = Util::split_extension(Util::upper(Util::base_name(program))).first;
  const std::string banner = Arg::usage_banner();
  const Arg::OptionTable table = Arg::option_table(run);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);

  // 2.
  Util::print_console_and_log("[%s] Zorvu version %s\n", program.c_str(), Util::version_number);
  // What a killed run left behind goes before anything else is written.
  Util::remove_stale_temporaries();

  // 3. Setup mode, or the prompt when there is nothing to do.
  if (is_setup_name(base))
    prepare_setup_mode(run, program, base);
  else if (args.empty())
    Arg::enter_arguments_prompt(program, table, banner);

  // 4. The command line, over the default game directories.
  run.load_settings.game_dir_candidates = Load::default_game_dirs();
  Arg::parse_command_line(program, args, table,
                          [&](const std::string& a) {
                            Arg::classify_file_argument(o, run.load_settings, table, banner, a);
                          },
                          banner);

  // 5. The game, then the work a killed run left unfinished in it.
  load_game_job(run);
  recover_interrupted_installs_job(run);

  // 6-8. Generators, translation and comparison tools.
  automate_job(run);
  translation_tools(run);
  comparison_tools(run);

  // 9-10. String and archive queries; appended strings.
  string_and_archive_queries_job(run);
  strapp_job(run);

  // 11. Dialogues to D.
  dlg_inputs_job(run);

  // 12. TRA, BAF and D inputs.
  inputs_with_strings(run);

  // 13. Queued D actions.
  process_d_actions_job(run);

  // 14. Will the string table be writable?
  tlk_writable_check_job(run);

  // 15. Installing.
  if (!o.tp2_inputs.empty()) {
    run.pause_at_exit = true;
    tp2_inputs_job(run);
  }

  // 16-17. Effect listings; scripts printed as BAF.
  effect_listings_job(run);
  bcs_inputs_job(run);

  // 18. The string-table writes belong to no mod.
  Util::end_backup_set(run.backups);

  // 19-21. The string tables.
  new_strings_job(run);
  tlkmerge_job(run);
  save_string_tables_job(run);

  // 22.
  summary_lines_job(run);
}

void run_program(int argc, char** argv) {
  Run run;
  Util::ReporterScope reporting(run.reporter);
  Util::DiskScope on_disk(run.disk);
  run.reporter.program_arguments.assign(argv, argv + argc);
  try {
    run_main(run, argc, argv);
  } catch (...) {
    Util::print_console_and_log("\nERROR: %s\n", Util::describe_current().c_str());
    Util::note_failed_job();
  }
  if (Util::log_is_open()) {
    try {
      Stats::print_timings(run.reporter.timings, *Util::log_channel(), "\n\t\tZorvu Timings\n");
      Util::log_channel()->flush();
    } catch (const std::exception&) {
    }
  }
  if (run.pause_at_exit) {
    std::fputs("\nPress ENTER to exit.\n", stdout);
    std::fflush(stdout);
    std::string ignored;
    std::getline(std::cin, ignored);
  }
  for (const std::string& command : run.exit_commands) {
    Util::print_log_or_console("Executing: [%s]\n", command.c_str());
    std::fflush(nullptr);
    int ignored = std::system(native_command(command).c_str());
    (void)ignored;
  }
  Util::close_log();
  Util::close_temporary_register();
  std::fflush(nullptr);
  std::exit(Util::some_job_failed() ? 3 : 0);
}

}  // namespace Main
