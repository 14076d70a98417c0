// BAF sources compiled to BCS: the command line's BAF arguments, and the compile
// operation lent to the installer.
#include <memory>
#include <string>
#include <string_view>

#include "driver/compilers.h"
#include "driver/jobs.h"
#include "driver/run.h"
#include "foundation/backup.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/output.h"
#include "foundation/parse.h"
#include "resources/load.h"
#include "scripts/bafparser.h"
#include "scripts/bcs.h"

namespace Main {

namespace {

// Compiles the BAF file and writes it as BCS text in the game's object form, block by
// block as the blocks are compiled: the script is never held whole.
void compile_baf_file(const Strings::Resolver& resolving, const std::string& path,
                      Bcs::ScriptOutput& out) {
  Load::Game& game = resolving.game;
  Bcs::BcsStream bcs(game.has_subrace, out);
  Util::parse_file_with<bool>(path, "parsing .baf files", [&](Util::LexBuffer& lb) {
    Bafparser::baf_compile_blocks(lb, &game, &resolving,
                                  [&](const Bcs::ConditionResponse& cr) { bcs.block(cr); });
    return true;
  });
  bcs.finish();
}

// A whole-file write that is only begun once there is more to write than a piece, so a
// short script is written whole once compiled, as before, and a long one streams out.
class StartedLate : public Util::Output {
 public:
  explicit StartedLate(std::string target) : target_(std::move(target)) {}
  void write(std::string_view bytes) override {
    pending_.append(bytes);
    if (pending_.size() >= Util::AtomicFile::piece_size) write_pending();
  }
  void commit() {
    write_pending();
    file_->commit();
  }

 private:
  void write_pending() {
    if (!file_) file_ = std::make_unique<Util::AtomicFile>(target_);
    file_->write(pending_);
    pending_.clear();
  }
  std::string target_;
  std::string pending_;
  std::unique_ptr<Util::AtomicFile> file_;
};

// "dir/NAME.baf" -> "NAME".
std::string script_name(const std::string& path) {
  return Util::split_extension(Util::base_name(path)).first;
}

}  // namespace

void baf_inputs_job(Run& run) {
  DriverOptions& o = run.options;
  for (const std::string& path : o.baf_inputs) {
    try {
      const Strings::Resolver resolving{run.loaded_game(), run.strings};
      StartedLate file(o.out_dir + "/" + script_name(path) + ".bcs");
      Bcs::ScriptOutput out(file);
      compile_baf_file(resolving, path, out);
      file.commit();
    } catch (...) {
      Util::print_console_and_log("ERROR: problem loading [%s]: %s\n", path.c_str(),
                                  Util::describe_current().c_str());
      throw;
    }
  }
}

void compile_baf_to_override(const Strings::Resolver& resolving, const std::string& path,
                             Util::BackupSet& backups) {
  try {
    // The file is backed up only once the script has compiled.
    std::string text;
    Bcs::ScriptOutput bcs(text);
    compile_baf_file(resolving, path, bcs);
    std::unique_ptr<Util::AtomicFile> out =
        Util::open_output_with_backup(backups, "override/" + script_name(path) + ".bcs", true);
    out->write(text);
    out->commit();
  } catch (...) {
    Util::print_console_and_log("ERROR: error compiling [%s]: %s\n", path.c_str(),
                                Util::describe_current().c_str());
    throw;
  }
}

}  // namespace Main
