// What one run owns, from the command line to the exit status.  run_program makes one,
// puts its disk and its reporter (which holds the timings) in use for the whole run
// (Util::InUse: each module reaches those through one pointer per kind), and hands the
// run to every job in turn; the jobs pass the rest (the game, the strings, the backups,
// the loader and emitter settings, the text variables, the decompile notes) to what they
// call.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dialogues/d_compiler.h"
#include "dialogues/emit_settings.h"
#include "driver/options.h"
#include "foundation/backup.h"
#include "foundation/disk.h"
#include "foundation/failure.h"
#include "foundation/log.h"
#include "foundation/var.h"
#include "installer/install_journal.h"
#include "resources/load.h"
#include "resources/load_settings.h"
#include "strings/strings.h"

namespace Main {

struct Run {
  // What the run keeps about the disk: its directory listings, which the run keeps true
  // itself for the whole run (outside commands aside), and its temporary files' register.
  Util::Disk disk{true};
  // Where its messages go: the console, and the log file once one is opened; and where its
  // time went, written into the log at the end.
  Util::Reporter reporter{Util::standard_output()};
  // The backups of writes outside any install (--backup).
  Util::BackupSet backups;
  // How the game is found and read, and how dialogues and scripts are written (filled
  // from the command line, like `options`).
  Load::Settings load_settings;
  Dlg::EmitSettings emit_settings;
  // The translations, the queue of new strings and the next string number; the text
  // variables that TP2 files set.
  Strings::RunStrings strings;
  Var::Variables text_variables;
  // What the DLG inputs share on their way to D (incoming transitions, TRA numbers).
  Dlg::DecompileNotes decompile_notes;
  // The settings filled from the command line (and by setup mode just before it).
  DriverOptions options;
  // Set by setup mode, TP2 inputs and a failed writability check; the epilogue then waits.
  bool pause_at_exit = false;
  // The game of the run, loaded once by load_game_job.
  std::unique_ptr<Load::Game> game;
  // The batch of the command line's D inputs, and its dialogues once saved: they stay
  // until the process ends, which releases them at once instead of block by block.
  Dc::Compiler d_compiler;
  std::vector<std::shared_ptr<Dlg::Dialogue>> saved_dialogues;
  // Commands queued by installs, newest first, run by the epilogue.
  std::vector<std::string> exit_commands;
  // What is being installed or removed (the install journal beside the log).
  Tp::Journal journal;
  // The install engine's lines for the end of the run, newest first.
  std::vector<std::string> summary_lines;

  // The loaded game; fails with "no game loaded" before it is loaded.
  Load::Game& loaded_game() {
    if (!game) throw Util::Failure("no game loaded");
    return *game;
  }
};

}  // namespace Main
