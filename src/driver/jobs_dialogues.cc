// DLG arguments written as D text (and TRA files with --trans), and dialogues saved as
// DLG files.
#include <list>
#include <memory>
#include <string>

#include "dialogues/dlg.h"
#include "dialogues/dlg_to_d.h"
#include "driver/dialogue_files.h"
#include "driver/jobs.h"
#include "driver/run.h"
#include "foundation/backup.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "foundation/output.h"
#include "foundation/parse.h"
#include "resources/load.h"
#include "scripts/bafparser.h"
#include "scripts/bcs.h"

namespace Main {

namespace {

// The path without the extension of its last component.
std::string without_extension(const std::string& path) {
  size_t sep = path.find_last_of("/\\");
  size_t dot = path.rfind('.');
  // A dot ahead of the last separator belongs to a directory name: in "out.d/FOO" the dot is at 3
  // and the slash at 5, so the path comes back whole, while "out/FOO.D" gives "out/FOO".
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return path;
  return path.substr(0, dot);
}

// Carries one dialogue from the loading pass of dlg_inputs_job to its writing pass, with both
// output paths already settled.
struct LoadedDialogue {
  std::string base, ext;  // as typed
  std::string where;      // where the game had it
  Dlg::Dialogue dialogue;
  std::string d_path, tra_path;
};

// Loads the dialogue and settles where it will be written. It takes a name off `o.d_outputs`, so
// the order of the calls decides which dialogue gets which output name.
LoadedDialogue load_one(Load::Game& game, DriverOptions& o, const Dlg::DWriting& writing,
                        const std::string& base, const std::string& ext) {
  LoadedDialogue l{base, ext, "", {}, "", ""};
  Load::LoadedResource res = Load::load_resource(game, true, base, ext);
  l.where = res.where;
  l.dialogue = Dlg::load_dialogue(Util::base_name(base), res.bytes, writing.incoming());
  if (!o.d_outputs.empty()) {
    std::string path = o.d_outputs.front();
    // The name is used up here so that the next dialogue gets the next one. With two names and
    // three dialogues, the third falls through to out_dir/BASE.D.
    o.d_outputs.erase(o.d_outputs.begin());
    // A path relative to nothing in particular goes under --out; an explicit one is
    // taken as it is.
    l.d_path = Load::is_explicit_path(path) ? path : o.out_dir + "/" + path;
  } else {
    l.d_path = o.out_dir + "/" + Util::base_name(base) + ".D";
  }
  // The TRA path follows the D path, wherever that came from: out/FOO.D is paired with
  // out/FOO.TRA.
  l.tra_path = without_extension(l.d_path) + ".TRA";
  return l;
}

// Action texts parsed as BAF action lists and printed back, string numbers by `strref`.
// A text the compiler reads only by recovering (its printed form would be another action)
// is written as it is stored, its string numbers left as numbers.
std::string print_action(Load::Game& game, const std::string& name, const std::string& text,
                         const Dlg::StrrefCallback& strref) {
  std::vector<Bcs::Action> actions;
  bool recovered = false;
  Util::parse_text_with_impl(name, text, "printing DLG", [&](Util::LexBuffer& lb) {
    actions = Bafparser::baf_parse_actions(lb, &game, nullptr);
    // The report count is read inside the callback because the lexer buffer is passed in by the
    // parse helper and can be reached only here. Any report at all makes the caller fall back to
    // the stored text.
    recovered = lb.context.reports > 0;
  });
  if (recovered) return Dlg::end_lines_after_parens(text, "\n");
  std::string out;
  Bcs::ScriptOutput output(out);
  Bcs::print_baf(game, output, Bcs::ActionList{std::move(actions)}, false, strref);
  return out;
}

// Writes one loaded dialogue. Both outputs are opened first and committed only after emit_d has
// returned, so a failure while the text is being produced commits neither of them.
void emit_one(Load::Game& game, const DriverOptions& o, const Dlg::DWriting& writing,
              Util::BackupSet& backups, LoadedDialogue& l) {
  std::unique_ptr<Util::AtomicFile> d_out = Util::open_output_with_backup(backups, l.d_path, false);
  std::unique_ptr<Util::AtomicFile> tra_out;
  if (o.emit_tra) {
    tra_out = Util::open_output_with_backup(backups, l.tra_path, false);
    Util::print_console_and_log("[%s] created as translation file\n",
                                tra_out->path_on_disk().c_str());
  }
  // The header needs both switches: turning comments off in the emit settings drops it even when
  // header comments were asked for.
  if (o.d_header_comments && writing.settings.comments) {
    const auto& args = Util::program_arguments();
    std::string program = args.empty() ? "" : args[0];
    d_out->printf("// creator  : %s (version %s)\n", program.c_str(), Util::version_number);
    d_out->printf("// argument : %s.%s\n", l.base.c_str(), l.ext.c_str());
    d_out->printf("// game     : %s\n", game.game_dir.c_str());
    d_out->printf("// source   : %s\n", l.where.c_str());
    d_out->printf("// dialog   : %s\n", game.dialog_path.c_str());
    d_out->printf("// dialogF  : %s\n\n", game.dialogf_path.c_str());
  }
  // The female table is optional in the loaded game, and its absence is passed on as a null
  // pointer.
  Dlg::StringTables tables{game.dialog, game.dialogf ? &*game.dialogf : nullptr};
  // Without `emit_tra` there is no TRA output, and emit_d receives a null pointer in its place.
  Dlg::emit_d(writing, l.dialogue, d_out->path_on_disk(), tables, *d_out, tra_out.get(),
              std::nullopt, dialogue_action_printer(game, l.dialogue.name));
  d_out->commit();
  if (tra_out) tra_out->commit();
}

}  // namespace

// Builds the callback that emit_d and the dialogue comparison use for action texts. It holds
// `game` by reference, so it must not outlive the game. The name is copied with ".DLG" added, so
// FOO is parsed under the name FOO.DLG.
Dlg::ActionPrinter dialogue_action_printer(Load::Game& game, const std::string& name) {
  return [&game, parse_name = name + ".DLG"](const std::string& text,
                                             const Dlg::StrrefCallback& strref) {
    return print_action(game, parse_name, text, strref);
  };
}

// Works in two passes, loading every dialogue before writing the first D file, so an input that
// cannot be loaded stops the job with nothing written. In both passes the first failure is
// reported and thrown again.
void dlg_inputs_job(Run& run) {
  DriverOptions& o = run.options;
  if (o.dlg_inputs.empty()) return;
  Load::Game& game = run.loaded_game();
  const Dlg::DWriting writing{run.emit_settings, run.decompile_notes};
  std::list<LoadedDialogue> loaded;
  for (const auto& [base, ext] : o.dlg_inputs) {
    try {
      loaded.push_back(load_one(game, o, writing, base, ext));
    } catch (...) {
      std::string why = Util::describe_current();
      Util::print_console_and_log("ERROR: problem loading [%s]: %s\n", base.c_str(), why.c_str());
      Util::print_console_and_log("ERROR: problem handling [%s]: %s\n", base.c_str(), why.c_str());
      // Nothing in run_main catches this, so the later jobs, the string-table writes among them,
      // do not run. run_program then prints the failure once more and marks the run as failed.
      throw;
    }
  }
  for (LoadedDialogue& l : loaded) {
    try {
      emit_one(game, o, writing, run.backups, l);
    } catch (...) {
      Util::print_console_and_log("ERROR: problem creating [%s] from [%s]: %s\n", l.d_path.c_str(),
                                  l.base.c_str(), Util::describe_current().c_str());
      throw;
    }
  }
}

void save_dialogue_file(Util::BackupSet& backups, Dlg::Dialogue& dialogue,
                        const std::string& out_dir) {
  // Opening the output is inside the try as well, so a failure to open it is reported under the
  // dialogue's name just like a failure to save.
  try {
    std::unique_ptr<Util::AtomicFile> out =
        Util::open_output_with_backup(backups, out_dir + "/" + dialogue.name + ".DLG", true);
    Dlg::save_dialogue(dialogue, *out);
  } catch (...) {
    Util::print_console_and_log("ERROR: problem saving [%s]: %s\n", dialogue.name.c_str(),
                                Util::describe_current().c_str());
    throw;
  }
}

}  // namespace Main
