// Running the actions of a TP2 component: copies with patches, compiling D and BAF
// sources, 2DA edits, kits and music, string changes, file checks, messages, conditions,
// queued commands and the removal of other components.
//
// Every file an action writes goes through Util::open_output_with_backup, so the
// component's backup set (ActionContext::backups) records it.  A destination must really
// lie inside the directory the set is confined to, the game directory: one that leads out
// of it, through "..", an absolute path or a symbolic link, is refused.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "installer/compilers.h"
#include "installer/tp2_model.h"

namespace Load {
struct Game;
}
namespace Util {
struct BackupSet;
}
namespace Var {
struct Variables;
}

namespace Tp {

// What the action runner works with while one component is installed.  The install
// engine builds one per TP2 file (or per re-installed component) and keeps it alive while
// the actions run.
struct ActionContext {
  Load::Game& game;
  // The run's translations (actions open scopes of their own) and queue of new strings.
  Strings::RunStrings& strings;
  // The backup set of the component being installed: every file written is backed up
  // there first.
  Util::BackupSet& backups;
  // The run's text variables: patches and expressions read them, READ_* patches, kits and
  // music set them.
  Var::Variables& variables;
  const Tp2File& tp;
  // The chosen language; its directory stands for "%s" in AUTO_TRA and USING paths.
  std::optional<Tp2Language> language;
  // True while components are chosen and installed; false while temporarily removed
  // components are put back (AT_INTERACTIVE_EXIT is then not queued).
  bool interactive = true;
  Compilers& compilers;
  // The run's commands for its end, newest first; AT_EXIT and AT_INTERACTIVE_EXIT add to it.
  std::vector<std::string>& exit_commands;
  // The generator COPY_RANDOM draws from and RANDOM_SEED seeds, one for the whole run.
  std::mt19937& random;
  // The engine's answers for UNINSTALL: whether (tp2 path, component) is installed, and
  // removing it (false when that did not work).  Unset, UNINSTALL fails.
  std::function<bool(const std::string& tp2_path, int component)> is_installed;
  std::function<bool(const std::string& tp2_path, int component, bool interactive)>
      uninstall_component;
};

// Runs one action.  Any problem is raised as an exception (a Util::Error for everything
// this module raises itself, whose printed form is Util::describe); the engine then rolls
// the component back.  Actions that stop without failing (a copy condition that does not
// hold, a kit already listed, APPEND_COL on a missing table) simply return.
void run_action(ActionContext& ctx, const Tp2Action& action);

// The condition of ACTION_IF.  Only FILE_EXISTS_IN_GAME looks at the game.
bool eval_condition(Load::Game& game, const Tp2Condition& condition);

}  // namespace Tp
