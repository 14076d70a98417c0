// The install engine.
#include "installer/install_engine.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "dialogues/d_compiler.h"
#include "foundation/backup.h"
#include "foundation/confine.h"
#include "foundation/durable.h"
#include "foundation/platform.h"
#include "strings/strings.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/format.h"
#include "foundation/integers.h"
#include "foundation/log.h"
#include "foundation/output.h"
#include "foundation/paths.h"
#include "foundation/platform.h"
#include "installer/actions.h"
#include "installer/install_journal.h"
#include "installer/switches.h"
#include "resources/load.h"
#include "resources/load_settings.h"
#include "strings/strings.h"

namespace Tp {

using Util::console_and_log;
using Util::print_console_and_log;
using Util::print_log_or_console;

const char* state_name(InstallState s) {
  switch (s) {
    case InstallState::Installed: return "Installed";
    case InstallState::Temporarily_Uninstalled: return "Temporarily_Uninstalled";
    case InstallState::Permanently_Uninstalled: return "Permanently_Uninstalled";
  }
  return "?";
}

bool same_tp2(const std::string& a, const std::string& b) {
  return Util::upper(Util::base_name(a)) == Util::upper(Util::base_name(b));
}

namespace {

// ---- small helpers ------------------------------------------------------------------

// One line of standard input without its line end; nothing at the end of input.
std::optional<std::string> read_reply() {
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void dump_log_state(const std::vector<InstallLogEntry>& log) {
  for (const InstallLogEntry& e : log)
    print_log_or_console("%s %d %d %s\n", e.tp2_file.c_str(), e.language, e.component,
                         state_name(e.state));
}

// The D compiler and the translations start afresh for another mod.
void clear_translations(Strings::RunStrings& strings) {
  strings.translations.clear();
  Strings::push_empty_translations(strings);
}

// The first candidate that is an existing, non-empty file.
std::string find_tp2(const std::vector<std::string>& candidates) {
  for (const std::string& c : candidates)
    if (!c.empty() && Util::size_of_file(c) > 0) return c;
  throw Util::Failure("TP2 not found!");
}

// The latest entry that makes (tp2_path, n) installed, or null.
InstallLogEntry* installed_entry(std::vector<InstallLogEntry>& log, const std::string& tp2_path,
                                 int n) {
  for (size_t j = log.size(); j-- > 0;)
    if (same_tp2(log[j].tp2_file, tp2_path) && log[j].component == n &&
        log[j].state != InstallState::Permanently_Uninstalled)
      return &log[j];
  return nullptr;
}

// Runs a command of a mod through the system's command interpreter; its result does not
// matter.
void run_command(const std::string& text) {
  std::string command = Platform::view_command(text);
#ifdef _WIN32
  command = Platform::to_backslashes(command);
#endif
  std::fflush(nullptr);
  int ignored = std::system(command.c_str());
  (void)ignored;
  Util::forget_directory_listings();
}

// While one TP2 file is at work, the resource lookup in `game` lets its ALLOW_MISSING
// files be missing.
class AllowMissing {
 public:
  AllowMissing(Load::Game& game, const std::vector<std::string>& names)
      : game_(game), saved_(std::move(game.allowed_missing)) {
    game.allowed_missing = std::set<std::string>(names.begin(), names.end());
  }
  ~AllowMissing() { game_.allowed_missing = std::move(saved_); }
  AllowMissing(const AllowMissing&) = delete;
  AllowMissing& operator=(const AllowMissing&) = delete;

 private:
  Load::Game& game_;
  std::set<std::string> saved_;
};

// What a component changes in the string tables before they are written: the strings it
// queued and, when it sets strings, the entries of the loaded tables.  A component that
// fails puts them back, so that it leaves no trace there either.
bool sets_strings(const std::vector<Tp2Action>& actions) {
  for (const Tp2Action& a : actions) {
    if (std::holds_alternative<StringSet>(a.v)) return true;
    if (const auto* i = std::get_if<ActionIf>(&a.v))
      if (sets_strings(i->then_actions) || sets_strings(i->else_actions)) return true;
  }
  return false;
}

class StringTablesSnapshot {
 public:
  StringTablesSnapshot(Load::Game& game, Strings::RunStrings& strings, bool entries)
      : game_(game), strings_(strings), queued_(strings.queue.size()) {
    if (!entries) return;
    dialog_ = game.dialog;
    dialogf_ = game.dialogf;
    dialog_modified_ = game.dialog_modified;
    dialogf_modified_ = game.dialogf_modified;
  }
  // The strings it queued are forgotten.
  void drop_queued() { Strings::drop_new_strings_from(strings_, queued_); }
  void restore() {
    drop_queued();
    if (!dialog_) return;
    game_.dialog = std::move(*dialog_);
    game_.dialogf = std::move(dialogf_);
    game_.dialog_modified = dialog_modified_;
    game_.dialogf_modified = dialogf_modified_;
  }

 private:
  Load::Game& game_;
  Strings::RunStrings& strings_;
  size_t queued_;
  std::optional<Tlk::Entries> dialog_;
  std::optional<Tlk::Entries> dialogf_;
  bool dialog_modified_ = false;
  bool dialogf_modified_ = false;
};

// ---- one TP2 file at work -----------------------------------------------------------

struct ModRun {
  Engine& engine;
  Load::Game& game;
  Compilers& compilers;
  std::vector<std::string>& exit_commands;
  std::string tp2_path;
  const Tp2File& tp;
  std::optional<size_t> language;  // index into tp.languages
  bool interactive = true;
  std::vector<ComponentChoice> choices;

  int language_number() const { return language ? static_cast<int>(*language) : 0; }
};

void load_language_tra_files(const ModRun& run) {
  for (const std::string& tra : run.tp.languages[*run.language].tra_files)
    run.compilers.load_tra_file(tra);
}

void use_language(const ModRun& run) {
  const Tp2Language& l = run.tp.languages[*run.language];
  print_console_and_log("Using Language [%s]\n", l.name.c_str());
  print_log_or_console("[%s] has %d top-level TRA files\n", l.name.c_str(),
                       static_cast<int>(l.tra_files.size()));
  load_language_tra_files(run);
}

// The language menu.  At the end of input no language can be chosen and the TP2 file is
// refused before anything was changed.
size_t choose_language(const Tp2File& tp) {
  if (tp.languages.size() == 1) return 0;
  for (;;) {
    print_console_and_log("\nChoose your language:\n");
    for (size_t k = 0; k < tp.languages.size(); ++k)
      print_console_and_log("%2d [%s]\n", static_cast<int>(k), tp.languages[k].name.c_str());
    std::optional<std::string> reply = read_reply();
    if (!reply) throw Util::Failure("no language chosen before the end of input");
    std::optional<long long> k = Util::parse_integer(*reply);
    if (k && *k >= 0 && *k < static_cast<long long>(tp.languages.size()))
      return static_cast<size_t>(*k);
  }
}

// A group question; the reply upper-cased.  At the end of input the answer is "S":
// nothing changes.
std::string ask_group(const char* question, const char* choices,
                      const std::vector<std::string>& accepted) {
  for (;;) {
    console_and_log(question);
    console_and_log(choices);
    std::optional<std::string> reply = read_reply();
    if (!reply) return "S";
    std::string r = Util::upper(*reply);
    for (const std::string& a : accepted)
      if (r == a) return r;
  }
}

ActionContext action_context(const ModRun& run, Util::BackupSet& backups) {
  std::optional<Tp2Language> language;
  if (run.language) language = run.tp.languages[*run.language];
  return ActionContext{
      run.game,          run.engine.strings, backups, run.engine.variables, run.tp, std::move(language),
      run.interactive,   run.compilers, run.exit_commands,    run.engine.random,
      [engine = &run.engine](const std::string& path, int n) {
        return is_installed(*engine, path, n);
      },
      [engine = &run.engine](const std::string& path, int n, bool interactive) {
        return uninstall_component(*engine, path, n, interactive);
      }};
}

void install(ModRun& run, int i, const std::string& name, bool installed) {
  if (installed) {
    try {
      print_console_and_log("\nRemoving old installation of [%s] first ...\n", name.c_str());
      if (!uninstall_component(run.engine, run.tp2_path, i, run.interactive))
        throw Util::Failure("uninstallation error");
      print_console_and_log("\nSUCCESSFULLY REMOVED OLD [%s]\n\n", name.c_str());
    } catch (...) {
      print_console_and_log("WARNING: unable to uninstall: %s\n", Util::describe_current().c_str());
      // Installing over it would start a new backup set for the component, replacing its
      // uninstall list and the saved originals by copies of the modded files.
      Util::fail("cannot install [%s] again: its old installation could not be removed",
                 name.c_str());
    }
  }
  // The component's own backup set: every file it writes is backed up there.  A finished
  // component leaves it closed, so nothing written later counts as its.
  Util::BackupSet backups;
  backups.confinement = run.engine.game_directory;
  Util::begin_backup_set(backups, run.tp.backup_dir, i);
  // Without its uninstall list a component could be neither rolled back nor removed.
  if (!backups.uninstall_list) {
    Util::end_backup_set(backups);
    Util::fail("cannot install [%s]: its backups cannot be recorded in [%s/%d]", name.c_str(),
               run.tp.backup_dir.c_str(), i);
  }
  const std::string set = *backups.backup_directory;
  const InstallLogEntry entry{Util::upper(run.tp2_path), run.language_number(), i,
                              InstallState::Installed};
  // Before the component's first write, the journal knows that it is being installed.
  try {
    run.engine.journal.begin(JournalWork::Install, set, i, entry);
  } catch (...) {
    Util::end_backup_set(backups);
    throw;
  }
  print_console_and_log("\nInstalling [%s]\n", name.c_str());
  bool string_sets = sets_strings(run.tp.components[i].actions);
  for (const Tp2Flag& flag : run.tp.flags)
    if (const auto* always = std::get_if<Always>(&flag)) string_sets |= sets_strings(always->actions);
  StringTablesSnapshot strings(run.game, run.engine.strings, string_sets);
  // Nor do the commands it queued for the end of the run.
  const std::vector<std::string> exit_commands = run.exit_commands;
  bool logged = false;
  try {
    ActionContext ctx = action_context(run, backups);
    for (const Tp2Flag& flag : run.tp.flags)
      if (const auto* always = std::get_if<Always>(&flag))
        for (const Tp2Action& a : always->actions) run_action(ctx, a);
    for (const Tp2Action& a : run.tp.components[i].actions) run_action(ctx, a);
    // The component is complete once its files, its backups and its strings are on disk
    // and the log lists it.
    Util::end_backup_set(backups);
    Util::sync_file_system(set);
    run.compilers.save_string_tables(run.game, backups);
    run.engine.log.push_back(entry);
    logged = true;
    save_install_log_now(run.engine);
  } catch (...) {
    std::exception_ptr failure = std::current_exception();
    if (logged) run.engine.log.pop_back();
    print_console_and_log("\nERROR Installing [%s], rolling back to previous state\n",
                          name.c_str());
    run.compilers.clear_d_actions();
    Util::end_backup_set(backups);
    // The strings it queued go first, so that none of them reaches the tables; the
    // entries it changed come back from its backup set with its files (and the tables are
    // written again if they already held the changes).
    strings.drop_queued();
    const bool rolled_back =
        restore_component(run.game, run.compilers, run.engine.game_directory, run.tp,
                          run.tp2_path, i, false);
    strings.restore();
    // A rollback that cannot finish stays in the journal for the next run.
    if (rolled_back) run.engine.journal.end(set);
    run.exit_commands = exit_commands;
    dump_log_state(run.engine.log);
    std::rethrow_exception(failure);
  }
  run.engine.journal.end(set);
  console_and_log("\n\n");
  run.engine.summary_lines.insert(run.engine.summary_lines.begin(),
                         Util::format("\nSUCCESSFULLY INSTALLED [%s]\n", name.c_str()));
}

// What a reply does to component i; false when the reply means nothing and the question
// is to be asked again.
bool answer(ModRun& run, int i, const std::string& reply, const std::string& name) {
  bool installed = is_installed(run.engine, run.tp2_path, i);
  if (reply == "N") {
    print_console_and_log("\nSkipping [%s]\n", name.c_str());
    return true;
  }
  if (reply == "Q") {
    for (ComponentChoice& c : run.choices) c = ComponentChoice::Skip;
    return true;
  }
  if (reply == "U") {
    print_console_and_log("\nRemoving [%s]\n", name.c_str());
    if (!uninstall_component(run.engine, run.tp2_path, i, run.interactive))
      throw Util::Failure("uninstallation error");
    print_console_and_log("\n\nSUCCESSFULLY REMOVED [%s]\n\n", name.c_str());
    return true;
  }
  if (reply == "Y" || reply == "R") {
    install(run, i, name, installed);
    return true;
  }
  return false;
}

// Reports a failure of a component; true when the component counts as handled.
bool report_component_failure(ModRun& run, const std::string& failure, const std::string& name) {
  print_console_and_log("ERROR: %s\n", failure.c_str());
  Util::note_failed_job();
  run.compilers.clear_d_actions();
  print_console_and_log("PLEASE email the file %s to %s\n", Util::log_file_name().c_str(),
                        run.tp.author.c_str());
  bool handled = false;
  if (run.engine.switches.always_yes) {
    print_console_and_log("Automatically Skipping [%s] because of error.\n", name.c_str());
    handled = true;
  }
  if (run.language) {
    try {
      use_language(run);
    } catch (...) {
      print_console_and_log("ERROR: %s\n", Util::describe_current().c_str());
    }
  }
  return handled;
}

void component_step(ModRun& run, int i) {
  std::string name;
  try {
    name = Strings::display_text(run.engine.strings, run.game, run.tp.components[i].name);
  } catch (...) {
    report_component_failure(run, Util::describe_current(), name);
    return;
  }
  dump_log_state(run.engine.log);
  run.compilers.clear_d_actions();
  switch (run.choices[i]) {
    case ComponentChoice::Skip:
      return;
    case ComponentChoice::Install:
    case ComponentChoice::Uninstall:
      try {
        answer(run, i, run.choices[i] == ComponentChoice::Install ? "Y" : "U", name);
      } catch (...) {
        report_component_failure(run, Util::describe_current(), name);
      }
      return;
    case ComponentChoice::Ask:
      for (;;) {
        if (is_installed(run.engine, run.tp2_path, i))
          print_console_and_log(
              "\nInstall Component [%s]\n[R]e-Install, [N]o Change or [U]ninstall or [Q]uit? ",
              name.c_str());
        else
          print_console_and_log("\nInstall Component [%s]\n[Y]es or [N]o or [Q]uit? ",
                                name.c_str());
        // At the end of input nothing more can be asked: the rest is skipped.
        std::optional<std::string> reply = read_reply();
        bool handled;
        try {
          handled = answer(run, i, reply ? Util::upper(*reply) : "Q", name);
        } catch (...) {
          handled = report_component_failure(run, Util::describe_current(), name);
        }
        run.compilers.clear_d_actions();
        if (handled) return;
      }
  }
}

// Puts back, oldest first, the components taken off to remove an earlier one; they move
// to the end of the log.
void reinstall_pass(Engine& engine) {
  std::vector<InstallLogEntry> kept, reinstalled;
  const size_t count = engine.log.size();
  for (size_t j = 0; j < count; ++j) {
    InstallLogEntry e = engine.log[j];
    if (e.state == InstallState::Installed) {
      kept.push_back(e);
      continue;
    }
    if (e.state == InstallState::Permanently_Uninstalled) continue;
    print_console_and_log("\nRe-Installing [%s] component %d\n", e.tp2_file.c_str(), e.component);
    try {
      Tp2File other =
          read_tp2_file(find_tp2({e.tp2_file, Util::base_name(e.tp2_file)}), &engine.resolving);
      engine.compilers.clear_d_actions();
      clear_translations(engine.strings);
      AllowMissing allow(engine.game, other.allow_missing);
      ModRun run{engine, engine.game, engine.compilers, engine.exit_commands, e.tp2_file, other,
                 std::nullopt, false, {}};
      run.choices.assign(other.components.size(), ComponentChoice::Skip);
      if (e.language >= 0 && static_cast<size_t>(e.language) < other.languages.size()) {
        run.language = static_cast<size_t>(e.language);
        print_console_and_log("Re-Installing Using Language [%s]\n",
                              other.languages[*run.language].name.c_str());
        load_language_tra_files(run);
      }
      if (e.component < 0 || static_cast<size_t>(e.component) >= other.components.size())
        Util::fail("[%s] has no component %d", e.tp2_file.c_str(), e.component);
      std::string name =
          Strings::display_text(engine.strings, engine.game, other.components[e.component].name);
      answer(run, e.component, "Y", name);
      engine.compilers.clear_d_actions();
      clear_translations(engine.strings);
      reinstalled.push_back(InstallLogEntry{e.tp2_file, run.language_number(), e.component,
                                            InstallState::Installed});
    } catch (...) {
      std::string failure = Util::describe_current();
      engine.compilers.clear_d_actions();
      clear_translations(engine.strings);
      print_console_and_log("ERROR Re-Installing [%s] component %d\nTry to re-install it manually.\n%s\n",
                            e.tp2_file.c_str(), e.component, failure.c_str());
      Util::note_failed_job();
      e.state = InstallState::Permanently_Uninstalled;
      kept.push_back(e);
    }
  }
  kept.insert(kept.end(), reinstalled.begin(), reinstalled.end());
  engine.log = std::move(kept);
}

}  // namespace

// ---- the install log ----------------------------------------------------------------

void read_install_log(Engine& engine) {
  try {
    std::vector<InstallLogEntry> entries = read_install_log_file(install_log_name);
    for (InstallLogEntry& e : entries) {
      e.tp2_file = Util::upper(e.tp2_file);
      e.state = InstallState::Installed;
    }
    engine.log = std::move(entries);
  } catch (...) {
    print_log_or_console("WARNING: parsing log [%s]: %s\n", install_log_name,
                         Util::describe_current().c_str());
    engine.log.clear();
    // The log is written again at the end of every TP2 file: a damaged one is kept aside
    // first, so that what it said about installed components is not lost.
    if (Util::size_of_file(install_log_name) > 0) {
      const std::string kept = std::string(install_log_name) + ".damaged";
      try {
        Util::write_file_atomically(kept, Util::read_whole_file(install_log_name));
        print_console_and_log("WARNING: the unreadable [%s] is kept as [%s]\n", install_log_name,
                              kept.c_str());
      } catch (...) {
        print_console_and_log("WARNING: could not keep a copy of [%s]: %s\n", install_log_name,
                              Util::describe_current().c_str());
      }
    }
  }
}

std::string install_log_text(const std::vector<InstallLogEntry>& entries, bool while_working) {
  std::string text =
      "// Log of Currently Installed Zorvu Mods\n"
      "// The top of the file is the 'oldest' mod\n"
      "// ~TP2_File~ #language_number #component_number\n";
  for (const InstallLogEntry& e : entries) {
    // A path holding a tilde is written between double quotes, so that it reads back.  It
    // is written whole, whatever bytes it holds (a NUL byte would end a "%s").
    bool tilde = e.tp2_file.find('~') != std::string::npos;
    std::string path = tilde ? "\"" + e.tp2_file + "\"" : "~" + e.tp2_file + "~";
    const std::string numbers = Util::format(" #%d #%d\n", e.language, e.component);
    switch (e.state) {
      case InstallState::Installed:
        text += path + numbers;
        break;
      case InstallState::Permanently_Uninstalled:
        // Between the steps of a removal, a component removed for good is simply gone.
        if (while_working) break;
        // A comment ends at the line's end: a line break in the path would let the rest
        // of it be read as entries.
        for (char& c : path)
          if (c == '\n' || c == '\r') c = ' ';
        text += "// Recently Uninstalled: " + path + numbers;
        break;
      case InstallState::Temporarily_Uninstalled:
        // Taken off to remove an earlier component: its files are not there now.
        if (while_working) {
          for (char& c : path)
            if (c == '\n' || c == '\r') c = ' ';
          text += "// Temporarily Uninstalled: " + path + numbers;
          break;
        }
        print_console_and_log(
            "Internal Error: saving a log with temporarily uninstalled module [%s] %d %d\n",
            e.tp2_file.c_str(), e.language, e.component);
        break;
    }
  }
  return text;
}

namespace {

// The same text is not written twice.
void write_log_text(Engine& engine, const std::string& text) {
  if (engine.written_log_text == text) return;
  Util::check_write(engine.game_directory, install_log_name);
  Util::write_file_atomically(install_log_name, text, true);
  engine.written_log_text = text;
}

}  // namespace

void write_install_log(Engine& engine) {
  write_log_text(engine, install_log_text(engine.log, false));
}

void save_install_log_now(Engine& engine) {
  write_log_text(engine, install_log_text(engine.log, true));
}

// ---- installed components -----------------------------------------------------------

bool is_installed(Engine& engine, const std::string& tp2_path, int n) {
  return installed_entry(engine.log, tp2_path, n) != nullptr;
}

bool restore_component(Load::Game& game, Compilers& compilers,
                       const Util::Confinement& confinement, const Tp2File& tp,
                       const std::string& tp2_path, int n, bool interactive,
                       const std::function<void()>& restored) {
  try {
    const std::string set = tp.backup_dir + "/" + std::to_string(n);
    // Removing a component writes no backups.
    Util::BackupSet none;
    none.confinement = confinement;
    const int files =
        restore_backup_set(&game, &compilers, none, confinement, set, n, tp2_path, restored);
    if (n >= 0 && static_cast<size_t>(n) < tp.components.size())
      for (const Tp2Action& a : tp.components[n].actions) {
        if (const auto* u = std::get_if<AtUninstall>(&a.v))
          run_command(u->command);
        else if (const auto* iu = std::get_if<AtInteractiveUninstall>(&a.v); iu && interactive)
          run_command(iu->command);
      }
    print_console_and_log("Uninstalled    %d files for [%s] component %d.\n", files,
                          tp2_path.c_str(), n);
    return true;
  } catch (...) {
    print_console_and_log("Error Uninstalling [%s] component %d:\n%s\n", tp2_path.c_str(), n,
                          Util::describe_current().c_str());
    return false;
  }
}

namespace {

// Takes one component off (for good or while an earlier one is removed), with its work in
// the journal: the log no longer lists it once its files are back, and then the journal
// forgets it.  False when its files could not all come back.
bool take_off(Engine& engine, const Tp2File& tp, InstallLogEntry& e,
              bool interactive, InstallState after) {
  const std::string set = tp.backup_dir + "/" + std::to_string(e.component);
  try {
    engine.journal.begin(after == InstallState::Temporarily_Uninstalled ? JournalWork::TakeOff
                                                                        : JournalWork::Remove,
                         set, e.component, e);
  } catch (...) {
    print_console_and_log("Error Uninstalling [%s] component %d:\n%s\n", e.tp2_file.c_str(),
                          e.component, Util::describe_current().c_str());
    return false;
  }
  if (!restore_component(engine.game, engine.compilers, engine.game_directory, tp, e.tp2_file,
                         e.component, interactive, [&] { engine.journal.restored(set); }))
    return false;
  const InstallState before = e.state;
  e.state = after;
  try {
    save_install_log_now(engine);
  } catch (...) {
    // The files are back but the log still lists the component: the journal keeps the
    // removal, which the next run finishes.
    e.state = before;
    print_console_and_log("ERROR: cannot write [%s]: %s\n", install_log_name,
                          Util::describe_current().c_str());
    return false;
  }
  engine.journal.end(set);
  return true;
}

}  // namespace

bool uninstall_component(Engine& engine, const std::string& tp2_path, int n, bool interactive) {
  print_log_or_console("uninstall: %s %d\n", tp2_path.c_str(), n);
  InstallLogEntry* own = installed_entry(engine.log, tp2_path, n);
  if (!own) {
    print_console_and_log("Internal Error: trying to uninstall non-installed mod component [%s] %d\n",
                          tp2_path.c_str(), n);
    return false;
  }
  if (own->state == InstallState::Temporarily_Uninstalled) {
    print_log_or_console("uninstall: %s %d already temporarily uninstalled\n", tp2_path.c_str(), n);
    own->state = InstallState::Permanently_Uninstalled;
    return true;
  }
  auto& log = engine.log;
  bool result = true;
  for (size_t j = log.size(); j-- > 0;) {
    InstallLogEntry& e = log[j];
    if (!(same_tp2(e.tp2_file, tp2_path) && e.component == n)) {
      if (e.state != InstallState::Installed) continue;
      print_log_or_console("We must temporarily uninstall [%s] component %d\n", e.tp2_file.c_str(),
                           e.component);
      std::optional<Tp2File> other;
      try {
        other =
            read_tp2_file(find_tp2({e.tp2_file, Util::base_name(e.tp2_file)}), &engine.resolving);
      } catch (...) {
        print_console_and_log(
            "ERROR: This Mod is too old (or too new) to uninstall that component for you.\n"
            "Upgrade to the newest versions of this mod and that one and try again.\n[%s]\n",
            Util::describe_current().c_str());
        result = false;
        break;
      }
      // A component that could not be taken off stays installed, and so does the target.
      if (!take_off(engine, *other, e, false, InstallState::Temporarily_Uninstalled)) {
        result = false;
        break;
      }
      continue;
    }
    if (e.state == InstallState::Installed) {
      std::optional<Tp2File> own_file;
      try {
        own_file = read_tp2_file(
            find_tp2({e.tp2_file, Util::base_name(e.tp2_file), tp2_path, Util::base_name(tp2_path)}),
            &engine.resolving);
      } catch (...) {
        print_console_and_log(
            "ERROR: This Mod is too old (or too new) to uninstall that component for you.\n"
            "Upgrade to the newest versions of this mod and that one and try again.\n");
        result = false;
      }
      // A removal that failed half-way leaves the component recorded, so that removing
      // it again finishes the work.
      if (own_file &&
          !take_off(engine, *own_file, e, interactive, InstallState::Permanently_Uninstalled))
        result = false;
    } else if (e.state == InstallState::Permanently_Uninstalled) {
      print_console_and_log("Internal Error: mod component [%s] %d already uninstalled\n",
                            e.tp2_file.c_str(), n);
    }
    break;
  }
  return result;
}

// ---- one TP2 file -------------------------------------------------------------------

void handle_tp2(Engine& engine, const std::string& tp2_path, const Tp2File& tp) {
  // Everything a mod makes the program write, create, restore or delete stays in the game
  // directory, the one the install works in.
  engine.game_directory = Util::confinement_to(".", "the game directory");
  // The install log names a mod between tildes or double quotes; a name holding both
  // could be written but never read back, and the log would be lost with it.
  if (tp2_path.find('~') != std::string::npos && tp2_path.find('"') != std::string::npos) {
    print_console_and_log("ERROR: [%s] cannot be recorded in the install log: its name holds "
                          "both ~ and \"\n", tp2_path.c_str());
    Util::fail("TP2 file name not recordable: %s", tp2_path.c_str());
  }
  AllowMissing allow(engine.game, tp.allow_missing);
  ModRun run{engine, engine.game, engine.compilers, engine.exit_commands, tp2_path, tp,
             std::nullopt, true, {}};

  if (!tp.languages.empty()) {
    run.language = choose_language(tp);
    use_language(run);
  }

  const int n = static_cast<int>(tp.components.size());
  bool some_installed = false, some_not = false;
  std::vector<bool> installed(n);
  for (int i = 0; i < n; ++i) {
    installed[i] = is_installed(engine, tp2_path, i);
    (installed[i] ? some_installed : some_not) = true;
  }

  const Switches& sw = engine.switches;
  for (int i = 0; i < n; ++i) {
    if (sw.always_yes)
      run.choices.push_back(ComponentChoice::Install);
    else if (sw.always_uninstall)
      run.choices.push_back(installed[i] ? ComponentChoice::Uninstall : ComponentChoice::Skip);
    else
      run.choices.push_back(ComponentChoice::Ask);
  }

  bool ask_every = false;
  for (const Tp2Flag& f : tp.flags)
    if (std::holds_alternative<AskEveryComponent>(f)) ask_every = true;
  if (n > 4 && !sw.always_yes && !sw.always_uninstall && !ask_every) {
    print_console_and_log(
        "\nThis mod has %d distinct optional components.\nTo save time, you can choose what to "
        "do with them at a high level rather\nthan being asked about each one.\n",
        n);
    auto set_all = [&](bool of_installed, ComponentChoice c) {
      for (int i = 0; i < n; ++i)
        if (installed[i] == of_installed) run.choices[i] = c;
    };
    if (some_not) {
      std::string r = ask_group(
          "\nWhat should be done with all components that are NOT YET installed?\n",
          "[I]nstall them, [S]kip them, [A]sk about each one? ", {"I", "R", "S", "A"});
      if (r == "I" || r == "R") set_all(false, ComponentChoice::Install);
      if (r == "S") set_all(false, ComponentChoice::Skip);
    }
    if (some_installed) {
      std::string r = ask_group(
          "\nWhat should be done with all components that are ALREADY installed?\n",
          "[R]e-install them, [U]ninstall them, [S]kip them, [A]sk about each one? ",
          {"R", "I", "U", "S", "A"});
      if (r == "R" || r == "I") set_all(true, ComponentChoice::Install);
      if (r == "U") set_all(true, ComponentChoice::Uninstall);
      if (r == "S") set_all(true, ComponentChoice::Skip);
    }
  }

  for (int i = 0; i < n; ++i) component_step(run, i);

  run.interactive = false;
  reinstall_pass(engine);
  write_install_log(engine);
}

}  // namespace Tp
