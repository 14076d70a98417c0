// The compilers as the installer uses them.  The installer declares what it needs here;
// the driver implements it with the code it runs for command-line inputs, bound to the
// loaded game, and lends it to the install engine.
#pragma once

#include <string>

namespace Bcs {
struct Script;
}
namespace Load {
struct Game;
}
namespace Util {
struct BackupSet;
}

namespace Tp {

class Compilers {
 public:
  virtual ~Compilers() = default;

  // Parses an existing, non-empty TRA file into the current translations and reports its
  // count; a missing or empty file is ignored.
  virtual void load_tra_file(const std::string& path) = 0;

  // Parses a D file and queues its actions; on failure clears the D compiler's state.
  virtual void parse_d_file(const std::string& path) = 0;

  // Parses a BAF file and writes the compiled script to override/BASE.bcs, backing the old
  // one up in `backups`.  On failure prints "ERROR: error compiling [%s]: %s\n" and fails.
  virtual void compile_baf_to_override(const std::string& path, Util::BackupSet& backups) = 0;

  // Parses text held in memory as BAF when the upper-cased extension of `name` is BAF,
  // otherwise as BCS.  On failure prints "ERROR: parsing [%s]: %s\n" and fails.
  virtual Bcs::Script parse_script_text(const std::string& name, const std::string& text) = 0;

  // Runs the queued D actions against `game` and saves every resulting dialogue to
  // `out_dir`, backing the old ones up in `backups`.
  virtual void process_d_actions(Load::Game& game, const std::string& out_dir,
                                 Util::BackupSet& backups) = 0;

  // Forgets the queued D actions and the dialogues of the batch (another mod, or a
  // component that failed, starts afresh).
  virtual void clear_d_actions() = 0;

  // Appends the queued strings and writes the string tables where the run writes them,
  // before the install log records a component that uses them (or no longer records one
  // whose old texts came back), backing the old ones up in `backups`.  False when the run
  // writes no string table.
  virtual bool save_string_tables(Load::Game& game, Util::BackupSet& backups) {
    (void)game;
    (void)backups;
    return false;
  }
};

}  // namespace Tp
