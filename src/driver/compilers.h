// The compilers as the driver runs them for command-line inputs, and the same operations
// lent to the installer.  Each is implemented beside the job that drives its compiler.
#pragma once

#include <string>

#include "dialogues/d_compiler.h"
#include "driver/options.h"
#include "foundation/backup.h"
#include "installer/compilers.h"

namespace Main {

// Parses an existing, non-empty TRA file into the current translations and reports its
// count; a missing or empty file is ignored (jobs_translations.cc).  A forced !N sets its
// string in the game of `resolving`.
void load_tra_file(const std::string& path, const Strings::Resolver& resolving);

// Parses a D file, its strings resolved through `resolving`, and queues its actions in
// `compiler`; on failure clears the compiler's batch (jobs_d.cc).
void parse_d_file(const Strings::Resolver& resolving, Dc::Compiler& compiler,
                  const std::string& path);

// Parses a BAF file, its strings resolved through `resolving`, and writes the compiled
// script to override/BASE.bcs, backing the old one up in `backups` (jobs_baf.cc).  On
// failure prints "ERROR: error compiling [%s]: %s\n" and fails.
void compile_baf_to_override(const Strings::Resolver& resolving, const std::string& path,
                             Util::BackupSet& backups);

// Parses text held in memory as BAF when the upper-cased extension of `name` is BAF,
// otherwise as BCS (jobs_scripts.cc; the BAF branch calls the BAF compiler, its game texts
// resolved against `resolving`).  On failure prints "ERROR: parsing [%s]: %s\n" and fails.
Bcs::Script parse_script_text(const Load::Game* game, const Strings::Resolver* resolving,
                              const std::string& name, std::string text);

// Runs the D actions queued in `compiler` against `game` (new texts queued in `strings`),
// saves every resulting dialogue
// to out_dir (backing the old ones up in `backups`), and clears the batch (jobs_d.cc).
// With `keep`, the saved dialogues go there instead of being freed.
void process_d_actions(Load::Game& game, Strings::RunStrings& strings, Dc::Compiler& compiler,
                       const std::string& out_dir,
                       Util::BackupSet& backups,
                       std::vector<std::shared_ptr<Dlg::Dialogue>>* keep = nullptr);

// The operations above, bound to the game of the run, as the installer receives them: what
// they read resolves its strings against that game.
class DriverCompilers : public Tp::Compilers {
 public:
  // The installer's D batch goes on with the generated labels of `labels_so_far`.
  DriverCompilers(Load::Game& game, Strings::RunStrings& strings, DriverOptions& options,
                  Dc::ChainLabels labels_so_far = {})
      : resolving_{game, strings}, options_(options), d_compiler_(labels_so_far) {}
  void load_tra_file(const std::string& path) override { Main::load_tra_file(path, resolving_); }
  void parse_d_file(const std::string& path) override {
    Main::parse_d_file(resolving_, d_compiler_, path);
  }
  void compile_baf_to_override(const std::string& path, Util::BackupSet& backups) override {
    Main::compile_baf_to_override(resolving_, path, backups);
  }
  Bcs::Script parse_script_text(const std::string& name, const std::string& text) override;
  void process_d_actions(Load::Game& game, const std::string& out_dir,
                         Util::BackupSet& backups) override {
    Main::process_d_actions(game, resolving_.strings, d_compiler_, out_dir, backups);
  }
  void clear_d_actions() override { d_compiler_.clear(); }
  bool save_string_tables(Load::Game& game, Util::BackupSet& backups) override;
  // Finishing a killed run's work, the string tables are written where they were loaded
  // from when the run names no others.
  void write_loaded_tables_by_default() { to_loaded_tables_ = true; }

 private:
  const Strings::Resolver resolving_;  // the game of the run, and the run's strings
  DriverOptions& options_;
  Dc::Compiler d_compiler_;  // the installer's D batch
  bool to_loaded_tables_ = false;
};

}  // namespace Main
