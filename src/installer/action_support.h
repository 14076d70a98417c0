// What the action runners of the installer share: the language and game helpers, the
// checked write of a game file, the copy conditions and patching with its report.  Only
// the installer's action files include this.
#pragma once

#include <string>
#include <vector>

#include "installer/actions.h"
#include "strings/strings.h"

namespace Tp {

// A translation scope that stays open while the object lives.
struct TranslationScope {
  explicit TranslationScope(Strings::RunStrings& strings) : strings(strings) {
    Strings::push_copied_translations(strings);
  }
  ~TranslationScope() { Strings::pop_translations(strings); }
  Strings::RunStrings& strings;
  TranslationScope(const TranslationScope&) = delete;
  TranslationScope& operator=(const TranslationScope&) = delete;
};

// `%s` in AUTO_TRA and USING paths stands for the chosen language's directory.
std::string with_language(const ActionContext& ctx, const std::string& path);
void load_using(ActionContext& ctx, const std::vector<std::string>& files);
// A game resource named NAME.EXT (split at the last dot).
std::string load_game_file(Load::Game& game, const std::string& file);
// Refuses, before any work, a destination that really lies outside the game (the backup
// set's confinement refuses it again when it is written).
void check_destination(const ActionContext& ctx, const std::string& path,
                       const char* verb = "write");
// Writes a whole file, after backing up its old version in the component's set.
void write_game_file(ActionContext& ctx, const std::string& path, const std::string& bytes);
// Lines at runs of CR and LF, empty lines dropped.
std::vector<std::string> split_lines(const std::string& text);
// Every "NAME.EXT" of the resource index that the pattern matches at its start.
std::vector<std::string> matching_resources(const Load::Game& game, const std::string& pattern);

// ---- copy conditions ------------------------------------------------------------------
enum class Target { Copy, Append, AppendCol };

// What the messages name: (source, destination) for copies, (text, file) for appends,
// the file for columns.
struct CondLabels {
  Target target;
  std::string first;
  std::string second;
};

// Whether every condition holds for `contents`; the log says why one does not.
bool conditions_hold(const Var::Variables& variables, const std::string& contents,
                     const std::vector<CopyCondition>& conditions, const CondLabels& l);

// ---- the action families ----------------------------------------------------------------
// The copy family (copy_actions.cc).
void run_copy(ActionContext& ctx, const Copy& a);
void run_copy_random(ActionContext& ctx, const CopyRandom& a);
// The 2DA table actions, kits and music (table_actions.cc).
void run_append(ActionContext& ctx, const Append& a);
void run_append_col(ActionContext& ctx, const AppendCol& a);
void run_add_music(ActionContext& ctx, const AddMusic& a);
void run_add_kit(ActionContext& ctx, const KitDefinition& kit);

}  // namespace Tp
