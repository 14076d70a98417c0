// BCS arguments printed as BAF, and the script-text parser lent to the installer.
#include "dialogues/emit_settings.h"
#include "driver/compilers.h"
#include "driver/jobs.h"
#include "driver/run.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/output.h"
#include "foundation/parse.h"
#include "resources/load.h"
#include "scripts/bafparser.h"
#include "scripts/bcs.h"

namespace Main {

Bcs::Script parse_script_text(const Load::Game* game, const Strings::Resolver* resolving,
                              const std::string& name, std::string text) {
  if (Util::upper(Util::split_extension(name).second) == "BAF")
    return Util::parse_text_with<Bcs::Script>(
        name, std::move(text), "parsing .baf files", [game, resolving](Util::LexBuffer& lb) {
          return Bafparser::baf_parse_script(lb, game, resolving);
        });
  return Util::parse_text_with<Bcs::Script>(name, std::move(text), "parsing .bcs files",
                                            Bcs::parse_bcs);
}

namespace {


// The script's text: the file when it exists and is not empty, otherwise the game's
// resource BASE.EXT.
std::string script_text(Load::Game& game, const std::string& path) {
  if (Util::size_of_file(path) > 0) return Util::read_whole_file(path);
  auto [base, ext] = Util::split_extension(path);
  return Load::load_resource(game, true, base, Util::upper(ext)).bytes;
}

// With `comments` the BAF text carries the game's texts and resource titles as comments.
void print_one_script(Load::Game& game, const std::string& path, const std::string& out_dir,
                      bool comments) {
  Bcs::Script script;
  try {
    script = parse_script_text(&game, nullptr, path, script_text(game, path));
  } catch (const std::exception& e) {
    Util::print_console_and_log("ERROR: problem handling [%s]: %s\n", path.c_str(),
                                Util::describe(e).c_str());
    Util::note_failed_job();
    return;
  }
  std::string target =
      out_dir + "/" + Util::base_name(Util::split_extension(path).first) + ".BAF";
  try {
    // The whole text is made before the file is written, so a script that cannot be
    // printed leaves an older BAF file as it was.
    std::string text;
    Bcs::ScriptOutput output(text);
    Bcs::print_baf(game, output, Bcs::WholeScript{std::move(script)}, comments);
    Util::write_file_atomically(target, text);
  } catch (const std::exception& e) {
    Util::print_console_and_log("ERROR: problem printing script [%s]: %s\n", path.c_str(),
                                Util::describe(e).c_str());
    Util::note_failed_job();
  }
}

}  // namespace

void bcs_inputs_job(Run& run) {
  DriverOptions& o = run.options;
  if (o.bcs_inputs.empty()) return;
  Load::Game& game = run.loaded_game();
  for (const std::string& path : o.bcs_inputs)
    print_one_script(game, path, o.out_dir, run.emit_settings.comments);
}

Bcs::Script DriverCompilers::parse_script_text(const std::string& name,
                                               const std::string& text) {
  return Main::parse_script_text(&resolving_.game, &resolving_, name, text);
}

}  // namespace Main
