// The install engine: choosing a language and what to do with each component of a mod,
// installing components inside backup sets (rolled back when an action fails), removing
// them again (later components are taken off first and put back afterwards), and the
// install log, which lists every installed component of every mod, oldest first.
#pragma once

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "foundation/confine.h"
#include "installer/compilers.h"
#include "installer/install_journal.h"
#include "installer/switches.h"
#include "installer/tp2_model.h"

namespace Load {
struct Game;
}
namespace Var {
struct Variables;
}

namespace Tp {

// The install log file, in the current directory.
inline constexpr const char* install_log_name = "Zorvu.log";

enum class ComponentChoice { Install, Uninstall, Skip, Ask };

// The install engine of one run: what it installs into and with, and what it keeps from
// one TP2 file to the next.
struct Engine {
  Engine(Load::Game& game, Strings::RunStrings& strings, Compilers& compilers,
         Var::Variables& variables, std::vector<std::string>& exit_commands, Journal& journal)
      : game(game),
        strings(strings),
        compilers(compilers),
        variables(variables),
        exit_commands(exit_commands),
        journal(journal) {}
  Load::Game& game;
  // The run's translations and queue of new strings.
  Strings::RunStrings& strings;
  // What the TP2 files read resolve their strings against: the game, the run's strings.
  const Strings::Resolver resolving{game, strings};
  Compilers& compilers;
  // The run's text variables, which every TP2 file sees.
  Var::Variables& variables;
  // The run's commands for its end, newest first; components queue theirs here.
  std::vector<std::string>& exit_commands;
  // What is being installed or removed right now, for the next run if this one is killed.
  Journal& journal;
  // Every installed component of every mod, oldest first.
  std::vector<InstallLogEntry> log;
  // One "SUCCESSFULLY INSTALLED" line per installed component, newest first.
  std::vector<std::string> summary_lines;
  // What this run last wrote to the log file.
  std::optional<std::string> written_log_text;
  // Where everything a mod makes the program write, create, restore or delete must lie:
  // the game directory, the one the install works in (found when a TP2 file starts).
  Util::Confinement game_directory;
  // --yes and --uninstall.
  Switches switches;
  // The generator of COPY_RANDOM, seeded by RANDOM_SEED.
  std::mt19937 random{std::random_device{}()};
};

const char* state_name(InstallState s);

// Whether two TP2 paths name the same mod: their last components, upper-cased, are equal.
bool same_tp2(const std::string& a, const std::string& b);

// Reads the install log file into engine.log; a missing or unreadable file gives a
// warning and an empty log.
void read_install_log(Engine& engine);
// The text of the install log file for `entries`.  Components taken off for a while are
// written as comments `while_working` (between the steps of a removal); otherwise they are
// reported and left out.
std::string install_log_text(const std::vector<InstallLogEntry>& entries, bool while_working);
void write_install_log(Engine& engine);
// The install log file written again now, between the steps of a removal or after an
// install, with components taken off for a while shown as comments.  Both writes are
// durable and skipped when the file already says the same.
void save_install_log_now(Engine& engine);

// Runs one parsed TP2 file found at `tp2_path` against the engine's game.
void handle_tp2(Engine& engine, const std::string& tp2_path, const Tp2File& tp);

// Whether component `n` of the mod is installed (its latest entry is not permanently
// uninstalled).
bool is_installed(Engine& engine, const std::string& tp2_path, int n);

// Removes component `n` of the mod, first taking off every component installed after it
// (they are put back at the end of the current TP2 file).  False when that did not work.
// The backup set open at the time (a component being installed) is kept.
bool uninstall_component(Engine& engine, const std::string& tp2_path, int n, bool interactive);

// Puts back the files that component `n` of `tp` wrote, from its backup set (and the
// string-table entries it replaced), and runs its uninstall commands.  `restored` runs
// once every file is back, before the copies are deleted.  Failures are reported here
// and not passed on: the result tells whether every file came back.
// Nothing outside `confinement` is restored or deleted.
bool restore_component(Load::Game& game, Compilers& compilers,
                       const Util::Confinement& confinement, const Tp2File& tp,
                       const std::string& tp2_path, int n, bool interactive,
                       const std::function<void()>& restored = nullptr);

}  // namespace Tp
