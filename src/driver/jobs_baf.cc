// BAF sources compiled to BCS: the command line's BAF arguments, and the compile
// operation lent to the installer.
#include <string>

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

Bcs::Script compile_baf_file(const Load::Game& game, const std::string& path) {
  return Util::parse_file_with<Bcs::Script>(
      path, "parsing .baf files",
      [&game](Util::LexBuffer& lb) { return Bafparser::baf_parse_script(lb, &game); });
}

// The script as BCS text in the game's object form.
std::string bcs_text(const Load::Game& game, const Bcs::Script& script) {
  std::string text;
  Bcs::ScriptOutput out(text);
  Bcs::print_bcs(game.has_subrace, out, script);
  return text;
}

// "dir/NAME.baf" -> "NAME".
std::string script_name(const std::string& path) {
  return Util::split_extension(Util::base_name(path)).first;
}

}  // namespace

void baf_inputs_job(Run& run) {
  DriverOptions& o = run.options;
  for (const std::string& path : o.baf_inputs) {
    try {
      const Load::Game& game = run.loaded_game();
      std::string text = bcs_text(game, compile_baf_file(game, path));
      Util::write_file_atomically(o.out_dir + "/" + script_name(path) + ".bcs", text);
    } catch (...) {
      Util::print_console_and_log("ERROR: problem loading [%s]: %s\n", path.c_str(),
                                  Util::describe_current().c_str());
      throw;
    }
  }
}

void compile_baf_to_override(const Load::Game& game, const std::string& path) {
  try {
    std::string text = bcs_text(game, compile_baf_file(game, path));
    std::unique_ptr<Util::AtomicFile> out =
        Util::open_output_with_backup("override/" + script_name(path) + ".bcs", true);
    out->write(text);
    out->commit();
  } catch (...) {
    Util::print_console_and_log("ERROR: error compiling [%s]: %s\n", path.c_str(),
                                Util::describe_current().c_str());
    throw;
  }
}

}  // namespace Main
