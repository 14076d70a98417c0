// The TP2 action runner: the dispatch over every action, the helpers the action
// families share, and the actions that are neither copies nor table edits.
#include "installer/string_backup.h"
#include "installer/actions.h"

#include <sys/stat.h>

#include <algorithm>

#include "foundation/backup.h"
#include "foundation/confine.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/format.h"
#include "foundation/integers.h"
#include "foundation/log.h"
#include "foundation/output.h"
#include "foundation/paths.h"
#include "foundation/platform.h"
#include "foundation/regexp.h"
#include "foundation/stats.h"
#include "installer/action_support.h"
#include "installer/tp_patch.h"
#include "resources/key.h"
#include "resources/load.h"
#include "resources/tlk.h"
#include "scripts/bcs.h"
#include "strings/strings.h"

namespace Tp {

// ---- shared helpers -------------------------------------------------------------------

std::string with_language(const ActionContext& ctx, const std::string& path) {
  // With no language chosen the path comes back as written, so any `%s` in it stays in the text.
  if (!ctx.language) return path;
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    // With the directory "english", "tra/%s/a.tra" becomes "tra/english/a.tra". The bound on i + 1
    // lets a '%' at the very end be copied like any other character. The inserted name goes
    // straight to `out` and is not searched for another `%s`.
    if (path[i] == '%' && i + 1 < path.size() && path[i + 1] == 's') {
      out += ctx.language->directory;
      ++i;
    } else {
      out += path[i];
    }
  }
  return out;
}

void load_using(ActionContext& ctx, const std::vector<std::string>& files) {
  // Files load in the order listed. run_compile and run_extend open a TranslationScope before they
  // call this.
  for (const std::string& f : files) ctx.compilers.load_tra_file(with_language(ctx, f));
}

std::string load_game_file(Load::Game& game, const std::string& file) {
  auto [base, ext] = Util::split_extension(file);
  return Load::load_resource(game, true, base, Util::upper(ext)).bytes;
}

void check_destination(const ActionContext& ctx, const std::string& path, const char* verb) {
  Util::check_write(ctx.backups.confinement, path, verb);
}

void write_game_file(ActionContext& ctx, const std::string& path, const std::string& bytes) {
  // The check comes before the backup and the writer, so a refused path gets neither.
  check_destination(ctx, path);
  Stats::Section timing("saving files");
  // The writer replaces `path` only at commit(). If write() throws, commit() is never reached and
  // the old contents stay.
  std::unique_ptr<Util::AtomicFile> out = Util::open_output_with_backup(ctx.backups, path, true);
  out->write(bytes);
  out->commit();
  timing.done();
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    // "\r\na\r\n\nb" gives "a" and "b". A last line with no line break runs to the end of the
    // text.
    size_t j = text.find_first_of("\r\n", i);
    if (j == std::string::npos) j = text.size();
    // An empty piece can arise only when the text starts with a line break; after that, the loop
    // below skips each whole run of breaks, so `i` stands on a line's first character or at the
    // end.
    if (j > i) lines.push_back(text.substr(i, j - i));
    i = j;
    while (i < text.size() && (text[i] == '\r' || text[i] == '\n')) ++i;
  }
  return lines;
}

std::vector<std::string> matching_resources(const Load::Game& game,
                                            const std::string& pattern) {
  Util::Regex re(pattern, true);
  std::vector<std::string> out;
  // The match is tied to the start of the name but not to its end: "AR01" also selects AR0100.BCS.
  // A pattern meant for one file has to spell out the rest of the name.
  for (const std::string& name : Key::all_resource_names(game.key))
    if (re.matches_start(name)) out.push_back(name);
  return out;
}

namespace {

// ---- the actions ----------------------------------------------------------------------

// Every entry of a directory that is not itself a directory, by name.
std::vector<std::string> directory_files(const std::string& dir) {
  // Subdirectories are left out, not descended into. The order is the sorted one of
  // directory_names, so compilation order is the same from run to run.
  std::vector<std::string> out;
  for (const std::string& name : Util::directory_names(dir)) {
    std::string path = dir + "/" + name;
    if (!Util::path_is_directory(path)) out.push_back(path);
  }
  return out;
}

void compile_one(ActionContext& ctx, const std::string& file) {
  // This scope lies inside the one run_compile holds and closes after this one file, so each file
  // gets a scope of its own for its AUTO_TRA strings.
  TranslationScope scope(ctx.strings);
  std::string base = Util::split_extension(Util::base_name(file)).first;
  // Each AUTO_TRA flag contributes one file, in flag order. For "scripts/foo.baf" and the path
  // "tra/%s" with the directory "english", that is "tra/english/foo.TRA".
  for (const Tp2Flag& f : ctx.tp.flags)
    if (const auto* at = std::get_if<AutoTra>(&f))
      ctx.compilers.load_tra_file(with_language(ctx, at->path) + "/" + base + ".TRA");
  // The extension counts in either case. A BAF file is compiled to the override at once, while
  // anything else is parsed as D and its actions wait for process_d_actions at the end of
  // run_compile.
  if (Util::upper(Util::split_extension(file).second) == "BAF")
    ctx.compilers.compile_baf_to_override(file, ctx.backups);
  else
    ctx.compilers.parse_d_file(file);
}

void run_compile(ActionContext& ctx, const Compile& a) {
  // This counts the listed paths, so a directory counts as one however many files it holds.
  int count = static_cast<int>(a.files.size());
  Util::print_console_and_log("Compiling %d dialogues/scripts ...\n", count);
  TranslationScope scope(ctx.strings);
  load_using(ctx, a.using_tra);
  for (const std::string& path : a.files) {
    if (Util::path_is_directory(path)) {
      for (const std::string& f : directory_files(path)) compile_one(ctx, f);
    } else {
      compile_one(ctx, path);
    }
  }
  Util::print_console_and_log("Processing %d dialogues/scripts ...\n", count);
  // Runs once, after every listed file has been parsed and while the action's translation scope is
  // still open.
  ctx.compilers.process_d_actions(ctx.game, "override", ctx.backups);
}

void run_mkdir(const ActionContext& ctx, const Mkdir& a) {
  Util::print_console_and_log("Creating %d directories\n", static_cast<int>(a.dirs.size()));
  for (const std::string& d : a.dirs) {
    check_destination(ctx, d, "create");
    std::string on_disk = Util::resolve_path_for_write(d);
    // mkdir makes one level only, so a parent must be listed before its child. A failed call, as
    // for a directory that already exists, does not stop the action, and only a directory really
    // made here is noted as created.
    if (::mkdir(on_disk.c_str(), 0777) == 0) Util::note_path_created(on_disk, Util::PathKind::directory);
  }
}

void run_require(ActionContext& ctx, const RequireFile& a) {
  Util::print_console_and_log("Checking for required files ...\n");
  long long size = Util::size_of_file(a.file);
  // The test is on size, so an empty file counts as not found. run_forbid uses the same test, and
  // an empty file passes there.
  if (size > 0) {
    Util::print_log_or_console("[%s] %d bytes", a.file.c_str(), static_cast<int>(size));
    return;
  }
  Util::print_console_and_log("[%s] not found\n", a.file.c_str());
  Util::print_console_and_log("\n%s\n", Strings::display_text(ctx.strings, ctx.game, a.message).c_str());
  // The author's message has been shown by now; the failure itself carries just the file name.
  throw Util::Failure(a.file);
}

void run_forbid(ActionContext& ctx, const ForbidFile& a) {
  Util::print_console_and_log("Checking for forbidden files ...\n");
  long long size = Util::size_of_file(a.file);
  if (size > 0) {
    Util::print_console_and_log("[%s] found: %d bytes\n", a.file.c_str(), static_cast<int>(size));
    Util::print_console_and_log("\n%s\n", Strings::display_text(ctx.strings, ctx.game, a.message).c_str());
    throw Util::Failure(a.file);
  }
  Util::print_log_or_console("[%s] not found (as desired)\n", a.file.c_str());
}

void run_extend(ActionContext& ctx, const Extend& a) {
  Util::print_console_and_log("Extending game scripts ...\n");
  std::vector<std::string> targets;
  if (a.regexp) {
    targets = matching_resources(ctx.game, a.script);
    std::reverse(targets.begin(), targets.end());
    // A pattern that matches nothing is taken as a plain resource name, so the loop below still
    // runs once and tries to load it.
    if (targets.empty()) targets.push_back(a.script);
  } else {
    targets.push_back(a.script);
  }
  // Every destination is checked before the first script is written, so one refused target leaves
  // the others unextended too.
  for (const std::string& t : targets) check_destination(ctx, "override/" + t);
  TranslationScope scope(ctx.strings);
  load_using(ctx, a.using_tra);
  std::string text = Util::read_whole_file(a.source);
  // read_pass sees the source text before apply_patches changes it. It stands outside the try
  // block, so its failures do not print the patching message.
  read_pass(ctx.variables, text, a.patches);
  try {
    text = apply_patches(ctx.game, ctx.strings, ctx.variables, text, a.patches);
  } catch (const std::exception&) {
    Util::print_console_and_log("ERROR: [%s] -> [%s] Patching Failed (EXTEND_TOP/BOTTOM)\n",
                                a.source.c_str(), a.script.c_str());
    throw;
  }
  // The source is patched and parsed once, and the same blocks are added to every target.
  Bcs::Script addition = ctx.compilers.parse_script_text(a.source, text);
  for (const std::string& t : targets) {
    Bcs::Script old = ctx.compilers.parse_script_text(t, load_game_file(ctx.game, t));
    Bcs::Script merged;
    // With old blocks A B and an added block X, the top form gives X A B and the bottom form A B
    // X.
    const Bcs::Script& first = a.top ? addition : old;
    const Bcs::Script& second = a.top ? old : addition;
    merged.blocks = first.blocks;
    merged.blocks.insert(merged.blocks.end(), second.blocks.begin(), second.blocks.end());
    std::string bytes;
    // The script is printed into memory first, so a failure in print_bcs leaves this target's file
    // alone. Targets written in earlier rounds stay written.
    Bcs::ScriptOutput output(bytes);
    Bcs::print_bcs(ctx.game, output, merged);
    write_game_file(ctx, "override/" + t, bytes);
    Util::print_log_or_console("Extended script [%s] with [%s]\n", t.c_str(), a.source.c_str());
  }
}

void queue_exit_command(ActionContext& ctx, const std::string& command) {
  std::string c = Platform::view_command(command);
  std::vector<std::string>& q = ctx.exit_commands;
  // Duplicates are judged on the converted command, and a new one goes to the front. Queueing A,
  // B, A leaves B, A: the repeat neither adds an entry nor moves the old one.
  if (std::find(q.begin(), q.end(), c) == q.end()) q.insert(q.begin(), c);
}

// The text a STRING_SET value stands for: a literal, or the literal a translation leads to.
Strings::LocalString string_set_value(const Strings::RunStrings& strings,
                                       const Strings::StringSource& value) {
  Strings::StringSource s = value;
  // Follows references until a literal turns up: @5 may lead to @6, and @6 to the text. `depth`
  // counts the references already followed.
  for (int depth = 0;; ++depth) {
    if (const auto* l = Strings::literal_of(s)) return **l;
    // This also catches an index reached through a translation, not just one written in the
    // action.
    if (std::holds_alternative<Strings::TlkIndex>(s))
      throw Util::Failure("SET_STRING does not allow #strrefs");
    int k = std::get<Strings::TraRef>(s).number;
    std::optional<Strings::StringSource> t = Strings::find_translation(strings, k);
    if (!t) {
      Util::print_console_and_log("ERROR: No translation provided for @%d\n", k);
      Util::fail("No translation provided for @%d", k);
    }
    // A reference that leads back to itself would loop forever; the limit ends it with an error at
    // the 1002nd lookup.
    if (depth > 1000) Util::fail("translation @%d refers to itself through other translations", k);
    s = *t;
  }
}

void run_string_set(ActionContext& ctx, const StringSet& a) {
  std::vector<long long> targets;
  // Anything parse_integer accepts is an index, so "0x10" means string 16. An entry whose whole
  // text is a number can therefore not be picked by its text.
  if (std::optional<long long> n = Util::parse_integer(a.target)) {
    targets.push_back(*n);
  } else {
    // The whole text must be equal, and every entry that matches is changed. The list is complete
    // before the first replacement, so new texts cannot add matches. No match means nothing is
    // done, without an error.
    for (size_t i = 0; i < ctx.game.dialog.size(); ++i)
      if (ctx.game.dialog[i].text == a.target) targets.push_back(static_cast<long long>(i));
  }
  for (long long n : targets) {
    Util::print_console_and_log("Changing string #%d\n", static_cast<int>(n));
    // The value is resolved before the entry is backed up or replaced, so a missing translation
    // fails with this entry untouched.
    auto [male, female] = Tlk::entries_of_string_pair(string_set_value(ctx.strings, a.value));
    // The old texts go into the backup set first, so that removing the component puts
    // them back.
    back_up_string_entry(ctx.backups, ctx.game, n);
    Tlk::replace_tlk_string(ctx.game, n, male, female);
  }
}

void run_uninstall(ActionContext& ctx, const Uninstall& a) {
  // Both hooks may be unset, and the action needs both: one to ask, one to remove.
  if (!ctx.is_installed || !ctx.uninstall_component)
    throw Util::Failure("UNINSTALL cannot be used here");
  // A component that is not installed already meets the goal, so this counts as success.
  if (!ctx.is_installed(a.tp2_file, a.component)) {
    Util::print_log_or_console("%s component #%d not present, good.\n", a.tp2_file.c_str(),
                               a.component);
    return;
  }
  if (!ctx.uninstall_component(a.tp2_file, a.component, false))
    Util::fail("unable to uninstall %s component #%d", a.tp2_file.c_str(), a.component);
}

}  // namespace

bool eval_condition(Load::Game& game, const Tp2Condition& condition) {
  return std::visit(
      [&](const auto& c) -> bool {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, CondAnd>) {
          // The right side is evaluated only when the left holds, so a left-hand file test can
          // shield a right-hand test that would fail with an exception.
          return eval_condition(game, *c.left) && eval_condition(game, *c.right);
        } else if constexpr (std::is_same_v<T, CondOr>) {
          return eval_condition(game, *c.left) || eval_condition(game, *c.right);
        } else if constexpr (std::is_same_v<T, CondNot>) {
          return !eval_condition(game, *c.operand);
        } else if constexpr (std::is_same_v<T, FileExists>) {
          // An empty file counts as not existing, unlike in FileContains below.
          return Util::size_of_file(c.path) > 0;
        } else if constexpr (std::is_same_v<T, FileExistsInGame>) {
          try {
            auto [base, ext] = Util::split_extension(c.name);
            // Quietly: a resource that is not there is an answer, not an error.  A name
            // on the missing-files list loads as nothing, which is no file either.
            Load::LoadedResource r =
                Load::load_resource_quietly(game, true, base, Util::upper(ext));
            // An empty result means "no" only for names on the missing-files list; another
            // resource that loads with no bytes still exists.
            return !(r.bytes.empty() && Load::is_allowed_missing(game, c.name));
          } catch (const std::exception&) {
            return false;
          }
        } else if constexpr (std::is_same_v<T, FileSize>) {
          return Util::size_of_file(c.path) == c.size;
        } else {
          static_assert(std::is_same_v<T, FileContains>);
          // A file that is not there contains nothing; an empty one reads as "".
          if (!Util::file_exists(c.path) || Util::path_is_directory(c.path)) return false;
          std::string text = Util::size_of_file(c.path) > 0 ? Util::read_whole_file(c.path) : "";
          // The pattern may match anywhere in the file. A bad pattern throws out of
          // eval_condition, but only once the file has been found.
          return Util::Regex(c.pattern, true).contains(text);
        }
      },
      condition.v);
}

void run_action(ActionContext& ctx, const Tp2Action& action) {
  std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, Copy>) {
          run_copy(ctx, a);
        } else if constexpr (std::is_same_v<T, CopyRandom>) {
          run_copy_random(ctx, a);
        } else if constexpr (std::is_same_v<T, RandomSeed>) {
          // The cast wraps modulo 2^32, so a seed of -1 becomes 4294967295.
          ctx.random.seed(static_cast<uint32_t>(a.seed));
        } else if constexpr (std::is_same_v<T, Compile>) {
          run_compile(ctx, a);
        } else if constexpr (std::is_same_v<T, Mkdir>) {
          run_mkdir(ctx, a);
        } else if constexpr (std::is_same_v<T, RequireFile>) {
          run_require(ctx, a);
        } else if constexpr (std::is_same_v<T, ForbidFile>) {
          run_forbid(ctx, a);
        } else if constexpr (std::is_same_v<T, Append>) {
          run_append(ctx, a);
        } else if constexpr (std::is_same_v<T, AppendCol>) {
          run_append_col(ctx, a);
        } else if constexpr (std::is_same_v<T, Extend>) {
          run_extend(ctx, a);
        } else if constexpr (std::is_same_v<T, AtExit>) {
          queue_exit_command(ctx, a.command);
        } else if constexpr (std::is_same_v<T, AtInteractiveExit>) {
          // Outside interactive runs the command is dropped without a message.
          if (ctx.interactive) queue_exit_command(ctx, a.command);
        } else if constexpr (std::is_same_v<T, AtUninstall> ||
                             std::is_same_v<T, AtInteractiveUninstall>) {
          // Run by the engine when the component is removed.
        } else if constexpr (std::is_same_v<T, AddKit>) {
          run_add_kit(ctx, a.kit);
        } else if constexpr (std::is_same_v<T, AddMusic>) {
          run_add_music(ctx, a);
        } else if constexpr (std::is_same_v<T, StringSet>) {
          run_string_set(ctx, a);
        } else if constexpr (std::is_same_v<T, Fail>) {
          std::string text = Strings::display_text(ctx.strings, ctx.game, a.message);
          Util::print_console_and_log("FAILURE:\n%s\n", text.c_str());
          throw Util::Failure(text);
        } else if constexpr (std::is_same_v<T, Print>) {
          Util::print_console_and_log("\n%s\n", Strings::display_text(ctx.strings, ctx.game, a.message).c_str());
        } else if constexpr (std::is_same_v<T, ActionIf>) {
          // The condition is evaluated once, before any sub-action, so a branch that creates or
          // changes the tested file still runs to its end.
          bool holds = eval_condition(ctx.game, a.condition);
          Util::print_log_or_console("IF evaluates to %s\n", holds ? "true" : "false");
          // Sub-actions run in order through run_action, so they may nest. One that throws ends
          // the branch and the enclosing action.
          for (const Tp2Action& sub : holds ? a.then_actions : a.else_actions)
            run_action(ctx, sub);
        } else {
          // An action type added to the variant without a branch above stops the build here
          // instead of being run as an Uninstall.
          static_assert(std::is_same_v<T, Uninstall>);
          run_uninstall(ctx, a);
        }
      },
      action.v);
}

}  // namespace Tp
