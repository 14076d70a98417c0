// The TP2 action runner.
#include "installer/tp_actions.h"

#include <sys/stat.h>

#include <algorithm>
#include <random>
#include <set>

#include "dialogues/strings.h"
#include "foundation/arch.h"
#include "foundation/confine.h"
#include "foundation/failure.h"
#include "foundation/format.h"
#include "foundation/paths.h"
#include "foundation/regexp.h"
#include "foundation/stats.h"
#include "foundation/util.h"
#include "foundation/var.h"
#include "installer/tp_patch.h"
#include "resources/key.h"
#include "resources/load.h"
#include "resources/tlk.h"
#include "scripts/bcs.h"

namespace Tp {

namespace {

// ---- small helpers --------------------------------------------------------------------

std::mt19937& generator() {
  // One engine serves the whole process. It is seeded from the system's random device on first
  // use, and seed_random can later replace that state.
  static std::mt19937 g{std::random_device{}()};
  return g;
}

// Uses the lowest bit of one engine draw. Each call moves the shared engine on, so after a fixed
// seed the results depend on how many bits were drawn before.
bool random_bit() { return (generator()() & 1u) != 0; }

// A translation scope that stays open while the object lives.
struct TranslationScope {
  // Translation files loaded while the scope is open go on top of a copy of the current
  // translations, so the enclosing scope gets its own set back afterwards, also when an exception
  // leaves the block.
  TranslationScope() { Dc::push_copied_translations(); }
  ~TranslationScope() { Dc::pop_translations(); }
  // A copy would pop a second time for a single push, so copying is ruled out.
  TranslationScope(const TranslationScope&) = delete;
  TranslationScope& operator=(const TranslationScope&) = delete;
};

// The game is available for resolving strings while the object lives; afterwards the
// earlier setting comes back (the engine may have set it for the whole component).
struct ResolutionGame {
  // The earlier setting is saved in the member initialiser, which runs before the body replaces
  // it. Swapping the two would save the new game instead.
  explicit ResolutionGame(Load::Game& game) : saved_(Dc::string_resolution_game()) {
    Dc::set_string_resolution_game(&game);
  }
  ~ResolutionGame() { Dc::set_string_resolution_game(saved_); }
  ResolutionGame(const ResolutionGame&) = delete;
  ResolutionGame& operator=(const ResolutionGame&) = delete;

 private:
  // Borrowed, not owned; it is kept just to be handed back in the destructor.
  Load::Game* saved_;
};

// `%s` in AUTO_TRA and USING paths stands for the chosen language's directory.
std::string with_language(const ActionContext& ctx, const std::string& path) {
  // Without a chosen language the path goes back unchanged, with any %s still in it.
  if (!ctx.language) return path;
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    // The bound check lets a lone % at the end of the path through as an ordinary character. With
    // the directory "english", "tra/%s/setup.tra" becomes "tra/english/setup.tra". Inserted text
    // is not scanned again.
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
  // Files are loaded in list order into whatever translation scope is open, so run_compile and
  // run_extend open a TranslationScope before calling this.
  for (const std::string& f : files) ctx.ops.load_tra_file(with_language(ctx, f));
}

// A game resource named NAME.EXT (split at the last dot).
std::string load_game_file(Load::Game& game, const std::string& file) {
  // The extension is upper-cased and the base name is passed on as written: "sword.itm" is asked
  // for as "sword" and "ITM".
  auto [base, ext] = Util::split_extension(file);
  return Load::load_resource(game, true, base, Util::upper(ext)).bytes;
}

// Refuses, before any work, a destination that really lies outside the game (the file
// layer would refuse it again when it is written).
void check_destination(const std::string& path, const char* verb = "write") {
  Util::check_write(path, verb);
}

// Writes a whole file, after backing up its old version.
void write_game_file(const std::string& path, const std::string& bytes) {
  check_destination(path);
  Stats::Section timing("saving files");
  std::unique_ptr<Util::AtomicFile> out = Util::open_output_with_backup(path, true);
  out->write(bytes);
  // The new contents are committed after the whole write has succeeded; an exception from write
  // leaves before this step.
  out->commit();
  timing.done();
}

// Lines at runs of CR and LF, empty lines dropped.
std::vector<std::string> split_lines(const std::string& text) {
  // Since empty lines are dropped, indexes into the result count non-empty lines: "a\r\n\r\nb"
  // gives "a" and "b". The column helpers and column_count rely on this numbering. A line holding
  // just blanks is kept.
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find_first_of("\r\n", i);
    if (j == std::string::npos) j = text.size();
    // When the text starts with line ends, j equals i and nothing is added; the inner loop below
    // then steps over the whole run, so the outer loop still moves on.
    if (j > i) lines.push_back(text.substr(i, j - i));
    i = j;
    while (i < text.size() && (text[i] == '\r' || text[i] == '\n')) ++i;
  }
  return lines;
}

// Every "NAME.EXT" of the resource index that the pattern matches at its start.
std::vector<std::string> matching_resources(const Load::Game& game,
                                            const std::string& pattern) {
  Util::Regex re(pattern, true);
  std::vector<std::string> out;
  // The match is anchored at the start but not at the end, so the pattern "SW1H" also takes
  // "SW1H01.ITM". Results keep the order in which the index names are listed.
  for (const std::string& name : Key::all_resource_names(game.key))
    if (re.matches_start(name)) out.push_back(name);
  return out;
}

// ---- copy conditions ------------------------------------------------------------------

enum class Target { Copy, Append, AppendCol };

// What the messages name: (source, destination) for copies, (text, file) for appends,
// the file for columns.
struct CondLabels {
  // Chooses which messages are logged; the outcome of a condition does not depend on it.
  Target target;
  std::string first;
  std::string second;
};

// Conditions are joined by AND and tested in order, stopping at the first that does not hold, so
// later expressions are then not evaluated. An empty list holds. The callers pass the contents as
// they were loaded, before patches or added text.
bool conditions_hold(const std::string& contents, const std::vector<CopyCondition>& conditions,
                     const CondLabels& l) {
  const char* a = l.first.c_str();
  const char* b = l.second.c_str();
  for (const CopyCondition& c : conditions) {
    if (const auto* ic = std::get_if<IfContains>(&c)) {
      const char* t = ic->text.c_str();
      // This is a plain, case-sensitive substring search, not a pattern. An empty text is found in
      // every file, so IfContains then holds and Unless does not.
      bool holds = contents.find(ic->text) != std::string::npos;
      switch (l.target) {
        case Target::Copy:
          if (!holds)
            Util::print_log_only("Not copying [%s] to [%s] because it does NOT contain [%s]\n",
                                 a, b, t);
          break;
        case Target::Append:
          // Appends log both outcomes, while copies log just the refusal. The %.10s in the message
          // keeps a long appended text down to its first ten characters.
          if (holds)
            Util::print_log_only("May append [%.10s...] to [%s] because it DOES contain [%s]\n",
                                 a, b, t);
          else
            Util::print_log_only(
                "Not appending [%.10s...] to [%s] because it does NOT contain [%s]\n", a, b, t);
          break;
        case Target::AppendCol:
          if (holds)
            Util::print_log_only("May append cols to [%s] because it DOES contain [%s]\n", a,
                                 t);
          else
            Util::print_log_only(
                "Not appending cols to [%s] because it does NOT contain [%s]\n", a, t);
          break;
      }
      if (!holds) return false;
    } else if (const auto* un = std::get_if<Unless>(&c)) {
      const char* t = un->text.c_str();
      bool holds = contents.find(un->text) == std::string::npos;
      switch (l.target) {
        case Target::Copy:
          if (!holds)
            Util::print_log_only("Not copying [%s] to [%s] because it DOES contain [%s]\n", a,
                                 b, t);
          break;
        case Target::Append:
          if (holds)
            Util::print_log_only(
                "May append [%.10s...] to [%s] because it does NOT contain [%s]\n", a, b, t);
          else
            Util::print_log_only(
                "Not appending [%.10s...] to [%s] because it DOES contains [%s]\n", a, b, t);
          break;
        case Target::AppendCol:
          if (holds)
            Util::print_log_only("May append cols to [%s] because it does NOT contain [%s]\n",
                                 a, t);
          else
            Util::print_log_only("Not appending cols to [%s] because it DOES contains [%s]\n",
                                 a, t);
          break;
      }
      if (!holds) return false;
    } else if (const auto* sz = std::get_if<IfSizeIs>(&c)) {
      // Only copies carry a size message; appends stop silently.
      bool holds = static_cast<long long>(contents.size()) == sz->size;
      if (!holds && l.target == Target::Copy)
        Util::print_log_only("Not copying [%s] to [%s] because size is %d, NOT %d\n", a, b,
                             static_cast<int>(contents.size()), sz->size);
      if (!holds) return false;
    } else {
      // The expression is not given the contents. For copies, run_copy has already called
      // read_pass on the file, so the expression is evaluated after that pass.
      long v = eval_expr(std::get<IfEval>(c).expr);
      bool holds = v != 0;
      switch (l.target) {
        case Target::Copy:
          if (!holds)
            Util::print_log_only("Not copying [%s] to [%s] because condition evaluates to %ld\n",
                                 a, b, v);
          break;
        case Target::Append:
          if (holds)
            Util::print_log_only(
                "May appending [%.10s] to [%s] because condition evaluates to %ld\n", a, b, v);
          else
            Util::print_log_only(
                "Not appending [%.10s] to [%s] because condition evaluates to %ld\n", a, b, v);
          break;
        case Target::AppendCol:
          if (holds)
            Util::print_log_only("May append cols to [%s] because condition evaluates to %ld\n",
                                 a, v);
          else
            Util::print_log_only(
                "Not appending cols to [%s] because condition evaluates to %ld\n", a, v);
          break;
      }
      if (!holds) return false;
    }
  }
  return true;
}

// Patches a file's contents, naming the action in the failure report.
std::string patched(Load::Game& game, const std::string& contents,
                    const std::vector<Tp2Patch>& patches, const std::string& source,
                    const std::string& dest, const char* action) {
  try {
    // The patches yield a new string and leave the input as it was, so a failure here happens
    // before anything has been written for this file.
    return apply_patches(game, contents, patches);
  } catch (const std::exception& e) {
    Util::print_console_and_log("ERROR: [%s] -> [%s] Patching Failed (%s) (%s)\n",
                                source.c_str(), dest.c_str(), action,
                                Util::describe(e).c_str());
    // A bare throw passes on the same exception object, so callers still see its original type and
    // text after the message has been logged.
    throw;
  }
}

// ---- the actions ----------------------------------------------------------------------

void run_copy(ActionContext& ctx, const Copy& a) {
  // The number counts the pairs as listed; a pattern counts as one here, however many files it
  // matches.
  Util::print_console_and_log("Copying %d file(s) ...\n", static_cast<int>(a.pairs.size()));
  // Patterns are expanded for the whole action before the first file is written, so files created
  // by this copy do not change what the patterns match.
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& [src, dst] : a.pairs) {
    if (!a.regexp) {
      pairs.emplace_back(src, dst);
      continue;
    }
    std::vector<std::string> names = matching_resources(ctx.game, src);
    // A pattern without matches stays in the list as if it were a file name, so the load below is
    // attempted with it instead of the pair being dropped silently.
    if (names.empty()) pairs.emplace_back(src, dst);
    // For a pattern the destination is taken as a directory: the match SW1H01.ITM with destination
    // "override" becomes "override/SW1H01.ITM".
    for (const std::string& n : names) pairs.emplace_back(n, dst + "/" + n);
  }
  for (const auto& [src, dst] : pairs) {
    // Each pair is read, patched and written before the next one is read. The existing flag
    // selects a lookup through the game's resources instead of a plain path on disk.
    std::string contents = a.existing ? load_game_file(ctx.game, src) : Util::read_whole_file(src);
    // The read pass must come before the conditions, which may hold expressions, and before the
    // patches are applied to the same contents.
    read_pass(contents, a.patches);
    // A condition that does not hold skips this pair alone; the rest of the list is still copied.
    if (!conditions_hold(contents, a.conditions, {Target::Copy, src, dst})) continue;
    contents = patched(ctx.game, contents, a.patches, src, dst, "COPY");
    // With source "mymod/sword.itm", the destination "override" becomes "override/sword.itm" if it
    // is a directory; otherwise the destination is itself the file name.
    std::string out = Util::path_is_directory(dst) ? dst + "/" + Util::base_name(src) : dst;
    write_game_file(out, contents);
    Util::print_log_only("Copied [%s] to [%s]\n", src.c_str(), out.c_str());
  }
}

// A stable merge sort whose every comparison is one random bit.
void random_merge_sort(std::vector<size_t>& v) {
  // Zero or one element is already in order and uses no random bit, which also ends the recursion.
  if (v.size() < 2) return;
  // The halves are copied out because the merge below overwrites v in place.
  std::vector<size_t> left(v.begin(), v.begin() + v.size() / 2);
  std::vector<size_t> right(v.begin() + v.size() / 2, v.end());
  random_merge_sort(left);
  random_merge_sort(right);
  // A set bit takes from the right half: {0, 1} becomes {1, 0} on 1 and stays as it is on 0.
  // Drawing stops once a half is used up, so the number of bits spent varies. Changing the split
  // or the order of the recursive calls changes the shuffle that a fixed seed gives.
  size_t i = 0, j = 0, k = 0;
  while (i < left.size() && j < right.size()) v[k++] = random_bit() ? right[j++] : left[i++];
  while (i < left.size()) v[k++] = left[i++];
  while (j < right.size()) v[k++] = right[j++];
}

void run_copy_random(ActionContext& ctx, const CopyRandom& a) {
  Util::print_console_and_log("Randomizing %d file(s) ...\n", static_cast<int>(a.files.size()));
  std::vector<std::string> contents;
  std::vector<std::string> dests;
  for (const std::string& f : a.files) {
    dests.push_back("override/" + f);
    // Every destination is checked in this first loop, so a refused one stops the action before
    // any file has changed.
    check_destination(dests.back());
    // All contents must be in memory before the first write. The sources and destinations share
    // the same names, so loading later could pick up a file that this action had already replaced.
    contents.push_back(load_game_file(ctx.game, f));
  }
  std::vector<size_t> order(a.files.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  random_merge_sort(order);
  for (size_t i = 0; i < order.size(); ++i) {
    // The file named at position i receives the contents of position order[i]. With the order {2,
    // 0, 1}, the first name gets the third file's bytes, the second the first's and the third the
    // second's.
    const std::string& src = a.files[order[i]];
    std::string bytes = contents[order[i]];
    // Patches follow the moved contents, so they are applied to what a name receives, not to what
    // it held before.
    read_pass(bytes, a.patches);
    bytes = patched(ctx.game, bytes, a.patches, src, dests[i], "COPY_RANDOM");
    write_game_file(dests[i], bytes);
    Util::print_log_only("Copied [%s] to [%s]\n", src.c_str(), dests[i].c_str());
  }
}

// Every entry of a directory that is not itself a directory, by name.
std::vector<std::string> directory_files(const std::string& dir) {
  std::vector<std::string> out;
  // The listing goes one level deep: subdirectories are left out and not entered. Each result
  // carries the directory in front, ready to be opened.
  for (const std::string& name : Util::directory_names(dir)) {
    std::string path = dir + "/" + name;
    if (!Util::path_is_directory(path)) out.push_back(path);
  }
  return out;
}

void compile_one(ActionContext& ctx, const std::string& file) {
  // Each file gets its own scope inside the one of run_compile, so AUTO_TRA texts loaded for one
  // file do not reach the next.
  TranslationScope scope;
  std::string base = Util::split_extension(Util::base_name(file)).first;
  // Each AUTO_TRA directory is tried in flag order with the source's own base name. For
  // "scripts/guard.baf" and the path "tra/%s" with language directory "english", the file is
  // "tra/english/guard.TRA".
  for (const Tp2Flag& f : ctx.tp.flags)
    if (const auto* at = std::get_if<AutoTra>(&f))
      ctx.ops.load_tra_file(with_language(ctx, at->path) + "/" + base + ".TRA");
  ResolutionGame resolving(ctx.game);
  // The extension is compared without regard to case, and whatever is not BAF goes to the D
  // parser. A BAF file is compiled to the override here, while parsed D files wait for
  // process_d_actions in run_compile.
  if (Util::upper(Util::split_extension(file).second) == "BAF")
    ctx.ops.compile_baf_to_override(file);
  else
    ctx.ops.parse_d_file(file);
}

void run_compile(ActionContext& ctx, const Compile& a) {
  // A directory counts as one entry here, however many files it holds.
  int count = static_cast<int>(a.files.size());
  Util::print_console_and_log("Compiling %d dialogues/scripts ...\n", count);
  // Stays open until the end of the function, so the USING translations serve each file and also
  // the final processing step.
  TranslationScope scope;
  load_using(ctx, a.using_tra);
  for (const std::string& path : a.files) {
    if (Util::path_is_directory(path)) {
      for (const std::string& f : directory_files(path)) compile_one(ctx, f);
    } else {
      compile_one(ctx, path);
    }
  }
  Util::print_console_and_log("Processing %d dialogues/scripts ...\n", count);
  // Runs once, after every file has been parsed. The scopes that compile_one opened for single
  // files are closed again by now.
  ctx.ops.process_d_actions(ctx.game, "override");
}

void run_mkdir(const Mkdir& a) {
  Util::print_console_and_log("Creating %d directories\n", static_cast<int>(a.dirs.size()));
  for (const std::string& d : a.dirs) {
    check_destination(d, "create");
    // The path on disk may differ from the one written in the action, so the resolved form is both
    // created and recorded.
    std::string on_disk = Util::resolve_path_for_write(d);
    // Just directories that this call really made are recorded. When mkdir fails, for instance
    // because the directory already exists, the action goes on without a message. One level is
    // created per entry, so the parent has to exist first.
    if (::mkdir(on_disk.c_str(), 0777) == 0) Util::note_path_created(on_disk);
  }
}

void run_require(ActionContext& ctx, const RequireFile& a) {
  Util::print_console_and_log("Checking for required files ...\n");
  long long size = Util::size_of_file(a.file);
  // Size decides, not mere presence: an empty file is treated like a missing one and fails the
  // requirement.
  if (size > 0) {
    Util::print_log_or_console("[%s] %d bytes", a.file.c_str(), static_cast<int>(size));
    return;
  }
  Util::print_console_and_log("[%s] not found\n", a.file.c_str());
  Util::print_console_and_log("\n%s\n", Dc::display_text(ctx.game, a.message).c_str());
  // The explanation has already been shown, so the exception carries just the file name.
  throw Util::Failure(a.file);
}

void run_forbid(ActionContext& ctx, const ForbidFile& a) {
  Util::print_console_and_log("Checking for forbidden files ...\n");
  long long size = Util::size_of_file(a.file);
  // The mirror image of run_require: an empty file counts as absent and lets the action pass.
  if (size > 0) {
    Util::print_console_and_log("[%s] found: %d bytes\n", a.file.c_str(), static_cast<int>(size));
    Util::print_console_and_log("\n%s\n", Dc::display_text(ctx.game, a.message).c_str());
    throw Util::Failure(a.file);
  }
  Util::print_log_or_console("[%s] not found (as desired)\n", a.file.c_str());
}

void run_append(ActionContext& ctx, const Append& a) {
  Util::print_console_and_log("Appending game text ...\n");
  check_destination("override/" + a.file);
  auto [base, ext] = Util::split_extension(a.file);
  std::string old =
      Load::load_resource(ctx.game, true, Util::upper(base), Util::upper(ext)).bytes;
  // The conditions see the old text before its line ends are changed. One that does not hold ends
  // the action normally, without a write.
  if (!conditions_hold(old, a.conditions, {Target::Append, a.text, a.file})) return;
  // Every run of line ends becomes one CR LF, so blank lines go.
  std::string out;
  // The extra line end closes a last line that lacks one; if there already was one, the loop folds
  // both together. "a\n\nb" becomes "a\r\nb\r\n", and the new text starts on its own line. Empty
  // contents become a single CR LF before the text.
  std::string with_end = old + "\r\n";
  for (size_t i = 0; i < with_end.size();) {
    if (with_end[i] == '\r' || with_end[i] == '\n') {
      while (i < with_end.size() && (with_end[i] == '\r' || with_end[i] == '\n')) ++i;
      out += "\r\n";
    } else {
      out += with_end[i++];
    }
  }
  out += a.text + "\r\n";
  write_game_file("override/" + a.file, out);
  Util::print_log_or_console("Appended text to [%s]\n", a.file.c_str());
}

// A table's contents; nothing (after a note) when it is empty or cannot be loaded.
std::optional<std::string> table_contents(Load::Game& game, const std::string& file) {
  std::string contents;
  try {
    auto [base, ext] = Util::split_extension(file);
    contents = Load::load_resource_quietly(game, true, base, Util::upper(ext)).bytes;
  } catch (const std::exception&) {
    contents.clear();
  }
  // A failed load and an empty file end the same way. Both callers then return without failing, so
  // a missing table is passed over, unlike one with the wrong number of lines.
  if (contents.empty()) {
    Util::print_log_or_console("[%s]: empty or does not exist\n", file.c_str());
    return std::nullopt;
  }
  return contents;
}

void run_append_col(ActionContext& ctx, const AppendCol& a) {
  Util::print_console_and_log("Appending game text column-wise ...\n");
  check_destination("override/" + a.file);
  std::optional<std::string> contents = table_contents(ctx.game, a.file);
  if (!contents) return;
  if (!conditions_hold(*contents, a.conditions, {Target::AppendCol, a.file, ""})) return;
  std::vector<std::string> lines = split_lines(*contents);
  // One value is needed for each non-empty line, header lines included. A mismatch stops the
  // action before anything is written, as values would otherwise land on the wrong rows.
  if (lines.size() != a.columns.size()) {
    Util::print_console_and_log(
        "Cannot append column-wise because there are %d lines in %s but I was only given %d "
        "things to append\n",
        static_cast<int>(lines.size()), a.file.c_str(), static_cast<int>(a.columns.size()));
    throw Util::Failure("cannot append column-wise to " + a.file);
  }
  std::string out;
  // An empty value still adds its separating space, so callers can pass "" for header lines that
  // must not gain a word.
  for (size_t i = 0; i < lines.size(); ++i) out += lines[i] + " " + a.columns[i] + "\r\n";
  write_game_file("override/" + a.file, out);
  Util::print_log_or_console("Appended text to [%s] column-wise\n", a.file.c_str());
}

// Puts `values` into column k of a table, every word in a field of 20 characters.
void set_column(ActionContext& ctx, const std::string& file, size_t k,
                const std::vector<std::string>& values) {
  Util::print_console_and_log("Setting game text column-wise ...\n");
  check_destination("override/" + file);
  std::optional<std::string> contents = table_contents(ctx.game, file);
  if (!contents) return;
  std::optional<std::vector<std::string>> lines = split_lines(*contents);
  // As in run_append_col, there must be one value for each non-empty line, header lines included.
  if (lines->size() != values.size()) {
    Util::print_console_and_log(
        "Cannot set column-wise because there are %d lines in %s but I was only given %d "
        "things to append\n",
        static_cast<int>(lines->size()), file.c_str(), static_cast<int>(values.size()));
    throw Util::Failure("cannot set column-wise to " + file);
  }
  std::string out;
  for (size_t i = 0; i < lines->size(); ++i) {
    std::vector<std::string> words = Tptable::split_words((*lines)[i]);
    // The index k counts from zero and includes the row's label. With k = 3, a row of four words
    // has its last one replaced and a row of three gains a fourth. A row too short to have a word
    // k gets the value at its end.
    if (words.size() > k)
      words[k] = values[i];
    else
      words.push_back(values[i]);
    for (const std::string& w : words) out += Util::format("%-20s", w.c_str());
    out += "\r\n";
  }
  write_game_file("override/" + file, out);
  Util::print_log_or_console("Set text in [%s] column-wise\n", file.c_str());
}

void run_extend(ActionContext& ctx, const Extend& a) {
  Util::print_console_and_log("Extending game scripts ...\n");
  std::vector<std::string> targets;
  if (a.regexp) {
    targets = matching_resources(ctx.game, a.script);
    // Matched scripts are handled in the reverse of the order in which the index names them.
    std::reverse(targets.begin(), targets.end());
    // As in run_copy, a pattern without matches is kept as a name, so loading it is still
    // attempted.
    if (targets.empty()) targets.push_back(a.script);
  } else {
    targets.push_back(a.script);
  }
  // All targets are checked up front, so a refused one stops the action before any script has been
  // extended.
  for (const std::string& t : targets) check_destination("override/" + t);
  TranslationScope scope;
  load_using(ctx, a.using_tra);
  // The source is read, patched and parsed once, and the resulting blocks are shared by all
  // targets.
  std::string text = Util::read_whole_file(a.source);
  read_pass(text, a.patches);
  try {
    text = apply_patches(ctx.game, text, a.patches);
  } catch (const std::exception&) {
    Util::print_console_and_log("ERROR: [%s] -> [%s] Patching Failed (EXTEND_TOP/BOTTOM)\n",
                                a.source.c_str(), a.script.c_str());
    throw;
  }
  Bcs::Script addition;
  {
    // Limited to this block: the added script is parsed with the game available for its strings,
    // while the targets' own scripts are parsed below under the earlier setting.
    ResolutionGame resolving(ctx.game);
    addition = ctx.ops.parse_script_text(a.source, text);
  }
  for (const std::string& t : targets) {
    Bcs::Script old = ctx.ops.parse_script_text(t, load_game_file(ctx.game, t));
    Bcs::Script merged;
    // The order of the blocks is the one difference between the two forms: the added blocks go in
    // front for top and behind otherwise. References avoid copying a script just to choose the
    // order.
    const Bcs::Script& first = a.top ? addition : old;
    const Bcs::Script& second = a.top ? old : addition;
    merged.blocks = first.blocks;
    merged.blocks.insert(merged.blocks.end(), second.blocks.begin(), second.blocks.end());
    std::string bytes;
    Bcs::ScriptOutput output(bytes);
    Bcs::print_bcs(ctx.game, output, merged);
    write_game_file("override/" + t, bytes);
    Util::print_log_or_console("Extended script [%s] with [%s]\n", t.c_str(), a.source.c_str());
  }
}

void queue_exit_command(const std::string& command) {
  // The command is converted before the search, so duplicates are compared in the form in which
  // they are queued.
  std::string c = Arch::view_command(command);
  std::vector<std::string>& q = Util::exit_commands();
  // New commands go to the front: queueing A and then B gives B, A. Queueing A again changes
  // nothing, not even its place.
  if (std::find(q.begin(), q.end(), c) == q.end()) q.insert(q.begin(), c);
}

void run_add_music(ActionContext& ctx, const AddMusic& a) {
  Util::print_console_and_log("Adding %s Music ...\n", a.music_name.c_str());
  // Must be read before the append below, which adds the row that takes this number.
  int n = Tptable::next_row_number(ctx.game, "SONGLIST.2DA");
  std::string file = Util::base_name(a.music_file);
  // The row holds number, name and bare file name; the directory of the source path is dropped
  // because the copy below puts the file straight into music.
  run_append(ctx, Append{"SONGLIST.2DA",
                         Util::format("%d %s %s", n, a.music_name.c_str(), file.c_str()),
                         {}});
  run_copy(ctx, Copy{false, false, {{a.music_file, "music/" + file}}, {}, {}});
  // Set after both the row and the file are in place, so a failure in either leaves the variable
  // untouched.
  Var::set_text_variable(a.music_name, std::to_string(n));
  Util::print_console_and_log("Added %s Music\n", a.music_name.c_str());
}

// The text a STRING_SET value stands for: a literal, or the literal a translation leads to.
Dc::LocalString string_set_value(const Dc::StringSource& value) {
  Dc::StringSource s = value;
  // Follows translation references until a literal turns up. If @1 leads to @2 and @2 to the text
  // "Sword", the result is "Sword".
  for (int depth = 0;; ++depth) {
    if (const auto* l = std::get_if<Dc::LocalString>(&s)) return *l;
    if (std::holds_alternative<Dc::TlkIndex>(s))
      throw Util::Failure("SET_STRING does not allow #strrefs");
    int k = std::get<Dc::TraRef>(s).number;
    std::optional<Dc::StringSource> t = Dc::find_translation(k);
    if (!t) {
      Util::print_console_and_log("ERROR: No translation provided for @%d\n", k);
      Util::fail("No translation provided for @%d", k);
    }
    // Two translations that name each other would never reach a literal, so the walk gives up
    // after more than a thousand steps.
    if (depth > 1000) Util::fail("translation @%d refers to itself through other translations", k);
    s = *t;
  }
}

void run_string_set(ActionContext& ctx, const StringSet& a) {
  std::vector<long long> targets;
  // A target that reads as an integer is a string number, even if some string has those digits as
  // its text. Anything else must equal the whole text of a string, and every string that does is
  // changed.
  if (std::optional<long long> n = Util::parse_integer(a.target)) {
    targets.push_back(*n);
  } else {
    // The matches are collected before the first replacement, so new texts cannot affect which
    // strings are chosen. Without a match the action does nothing.
    for (size_t i = 0; i < ctx.game.dialog.size(); ++i)
      if (ctx.game.dialog[i].text == a.target) targets.push_back(static_cast<long long>(i));
  }
  for (long long n : targets) {
    Util::print_console_and_log("Changing string #%d\n", static_cast<int>(n));
    // The value is looked up per target, so an untranslated reference causes a failure just when
    // there is a string to change.
    auto [male, female] = Tlk::entries_of_string_pair(string_set_value(a.value));
    Tlk::replace_tlk_string(ctx.game, n, male, female);
  }
}

void run_uninstall(ActionContext& ctx, const Uninstall& a) {
  // Both callbacks are supplied by the caller and may be empty. They are tested together before
  // use, since the second is needed as soon as the first says yes.
  if (!ctx.is_installed || !ctx.uninstall_component)
    throw Util::Failure("UNINSTALL cannot be used here");
  // A component that is not installed already meets the goal, so this is a normal return.
  if (!ctx.is_installed(a.tp2_file, a.component)) {
    Util::print_log_or_console("%s component #%d not present, good.\n", a.tp2_file.c_str(),
                               a.component);
    return;
  }
  if (!ctx.uninstall_component(a.tp2_file, a.component, false))
    Util::fail("unable to uninstall %s component #%d", a.tp2_file.c_str(), a.component);
}

// Files a table may lack while a kit is added; the earlier list comes back afterwards.
struct AllowMissing {
  // The whole list is copied before the names go in. Putting the copy back, instead of erasing the
  // added names, keeps a name that was on the list before.
  explicit AllowMissing(const std::vector<std::string>& names)
      : saved_(Load::settings().allowed_missing) {
    for (const std::string& n : names) Load::settings().allowed_missing.insert(n);
  }
  ~AllowMissing() { Load::settings().allowed_missing = saved_; }
  AllowMissing(const AllowMissing&) = delete;
  AllowMissing& operator=(const AllowMissing&) = delete;

 private:
  std::set<std::string> saved_;
};

int resolve_kit_string(Load::Game& game, const Dc::StringSource& s, const char* which) {
  try {
    return Dc::resolve_string(game, s);
  } catch (const std::exception&) {
    Util::print_console_and_log("ERROR: cannot resolve KIT %s string\n", which);
    // The caller gets this short failure in place of the original exception; the message above
    // says which of the kit's strings was at fault.
    throw Util::Failure("resolve");
  }
}

void run_add_kit(ActionContext& ctx, const KitDefinition& kit) {
  const char* name = kit.name.c_str();
  Util::print_console_and_log("Adding %s Kit ...\n", name);
  const std::string kitlist = "override/kitlist.2da";
  // The size test keeps a missing or empty list from being read. The kit's name is used as a
  // pattern, and a match anywhere in the list counts as present. The kit is then skipped with a
  // normal return, so later actions still run.
  if (Util::size_of_file(kitlist) > 0 &&
      Util::Regex(kit.name, true).contains(Util::read_whole_file(kitlist))) {
    Util::print_console_and_log("\n\nERROR: Kit [%s] already present! Skipping!\n\n", name);
    return;
  }
  // The strings are resolved before the first table is touched, so one that cannot be resolved
  // stops the kit while all tables are still as they were.
  int lower = resolve_kit_string(ctx.game, kit.lower, "lower");
  int mixed = resolve_kit_string(ctx.game, kit.mixed, "mixed");
  int help = resolve_kit_string(ctx.game, kit.help, "help");
  // Both numbers describe the tables before this kit: k becomes its row in KITLIST, and c is the
  // column count without the column that is about to be added.
  int k = Tptable::next_row_number(ctx.game, "KITLIST.2DA");
  int c = Tptable::column_count(ctx.game, "WEAPPROF.2DA");
  // "mymod/myk.2da" gives the file name "MYK.2DA" for the copy and the stem "MYK" for the KITLIST
  // row.
  std::string kit_file_name = Util::upper(Util::base_name(kit.kit_file));
  std::string kitfile = Util::split_extension(kit_file_name).first;
  {
    // These two tables may be absent while the kit is added; the guard ends with this block, so
    // later actions are strict about them again.
    AllowMissing missing({"LUABBR.2DA", "25STWEAP.2DA"});
    auto append = [&](const std::string& file, const std::string& text) {
      run_append(ctx, Append{file, text, {}});
    };
    append("CLASWEAP.2DA", kit.clasweap);
    // The two empty entries leave the signature and default-value lines of the 2DA table without a
    // new word. The first word of weapprof then becomes the column heading, so a table with n
    // words needs n + 2 non-empty lines.
    std::vector<std::string> prof{"", ""};
    for (const std::string& w : Tptable::split_words(kit.weapprof)) prof.push_back(w);
    run_append_col(ctx, AppendCol{"WEAPPROF.2DA", prof, {}});
    append("ABCLASRQ.2DA", kit.abclasrq);
    append("ABDCDSRQ.2DA", kit.abdcdsrq);
    append("ABDCSCRQ.2DA", kit.abdcscrq);
    append("ALIGNMNT.2DA", kit.alignmnt);
    run_copy(ctx, Copy{false, false, {{kit.kit_file, "override/" + kit_file_name}}, {}, {}});
    append("KITLIST.2DA", Util::format("%d  %s %d %d %d %s %d %s", k, name, lower, mixed, help,
                                       kitfile.c_str(), c, kit.kitlist_tail.c_str()));
    append("LUABBR.2DA", Util::format("%s     %s", name, kit.abbreviation.c_str()));
    // Again two blanks for the lines above the headings, then the kit's name as heading, then one
    // value per row.
    std::vector<std::string> stweap{"", "", kit.name};
    stweap.insert(stweap.end(), kit.stweap.begin(), kit.stweap.end());
    // The added one skips the row label. If a WEAPPROF row had four words, c is 3 and the new
    // column there has word index 4; the same index is used here.
    set_column(ctx, "25STWEAP.2DA", static_cast<size_t>(c) + 1, stweap);
    append("ABCLSMOD.2DA", kit.abclsmod);
    append("DUALCLAS.2DA", kit.dualclas);
    // Each word names a table without its extension. The row number is read afresh for each one,
    // so a table named twice gets two consecutive rows.
    for (const std::string& w : Tptable::split_words(kit.include_in)) {
      int row = Tptable::next_row_number(ctx.game, w + ".2DA");
      append(w + ".2DA", Util::format("%d  %d", row, k));
    }
  }
  // Set at the very end, so the variable holds the kit's row number when all tables have been
  // updated.
  Var::set_text_variable(kit.name, std::to_string(k));
  Util::print_console_and_log("Added %s Kit\n", name);
}

}  // namespace

// Resets the shared engine, so the same seed followed by the same random copies gives the same
// shuffles. The effect lasts beyond the current action.
void seed_random(uint32_t seed) { generator().seed(seed); }

bool eval_condition(Load::Game& game, const Tp2Condition& condition) {
  return std::visit(
      [&](const auto& c) -> bool {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, CondAnd>) {
          // The usual short circuit applies: the right side is not looked at when the left one
          // already decides. The same goes for the OR case.
          return eval_condition(game, *c.left) && eval_condition(game, *c.right);
        } else if constexpr (std::is_same_v<T, CondOr>) {
          return eval_condition(game, *c.left) || eval_condition(game, *c.right);
        } else if constexpr (std::is_same_v<T, CondNot>) {
          return !eval_condition(game, *c.operand);
        } else if constexpr (std::is_same_v<T, FileExists>) {
          // An empty file counts as not existing, as in run_require.
          return Util::size_of_file(c.path) > 0;
        } else if constexpr (std::is_same_v<T, FileExistsInGame>) {
          try {
            auto [base, ext] = Util::split_extension(c.name);
            // Quietly: a resource that is not there is an answer, not an error.  A name
            // on the missing-files list loads as nothing, which is no file either.
            Load::LoadedResource r =
                Load::load_resource_quietly(game, true, base, Util::upper(ext));
            // An empty resource still counts as existing unless its name is on the missing-files
            // list, so this test differs from FileExists for empty files.
            return !(r.bytes.empty() && Load::is_allowed_missing(c.name));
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
          // The pattern may match anywhere in the text, unlike in matching_resources, where it
          // must match at the start.
          return Util::Regex(c.pattern, true).contains(text);
        }
      },
      condition.v);
}

// Picks the handler from the action's type at compile time. The assertion in the last branch makes
// a newly added action type a compile error until it gets a branch here. Failures travel as
// exceptions to the caller; what earlier actions did is not undone here.
void run_action(ActionContext& ctx, const Tp2Action& action) {
  std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, Copy>) {
          run_copy(ctx, a);
        } else if constexpr (std::is_same_v<T, CopyRandom>) {
          run_copy_random(ctx, a);
        } else if constexpr (std::is_same_v<T, RandomSeed>) {
          // The conversion keeps the low 32 bits, so a seed of -1 becomes 4294967295.
          seed_random(static_cast<uint32_t>(a.seed));
        } else if constexpr (std::is_same_v<T, Compile>) {
          run_compile(ctx, a);
        } else if constexpr (std::is_same_v<T, Mkdir>) {
          run_mkdir(a);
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
          queue_exit_command(a.command);
        } else if constexpr (std::is_same_v<T, AtInteractiveExit>) {
          // In a run that is not interactive the command is dropped, not kept for later.
          if (ctx.interactive) queue_exit_command(a.command);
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
          std::string text = Dc::display_text(ctx.game, a.message);
          Util::print_console_and_log("FAILURE:\n%s\n", text.c_str());
          // The text is both shown and carried by the exception, so the caller can report it as
          // well.
          throw Util::Failure(text);
        } else if constexpr (std::is_same_v<T, Print>) {
          Util::print_console_and_log("\n%s\n", Dc::display_text(ctx.game, a.message).c_str());
        } else if constexpr (std::is_same_v<T, ActionIf>) {
          // The condition is evaluated once, before the branch runs, so actions inside it cannot
          // change which branch was taken. Nested IFs come back through run_action.
          bool holds = eval_condition(ctx.game, a.condition);
          Util::print_log_or_console("IF evaluates to %s\n", holds ? "true" : "false");
          for (const Tp2Action& sub : holds ? a.then_actions : a.else_actions)
            run_action(ctx, sub);
        } else {
          static_assert(std::is_same_v<T, Uninstall>);
          run_uninstall(ctx, a);
        }
      },
      action.v);
}

}  // namespace Tp

namespace Tptable {

// Blanks and tabs are the sole separators. CR and LF would stay inside a word, so callers pass
// single lines without their ends.
std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
    // After trailing blanks both indexes stand at the end of the text, and this test keeps an
    // empty word out.
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

int next_row_number(Load::Game& game, const std::string& file) {
  auto [base, ext] = Util::split_extension(file);
  std::string text = Load::load_resource(game, true, base, Util::upper(ext)).bytes;
  // Declared to return int so that it can be used in a return statement; in fact it leaves by
  // throwing.
  auto fail = [&]() -> int {
    Util::print_console_and_log("ERROR: cannot find line numbers in %s\n", file.c_str());
    throw Util::Failure("cannot find line numbers in " + file);
  };
  // Searches backwards for the last line that begins with a digit. If that is "7  FOO", the result
  // is 8. The index stops at 1 because the character before it is read, so the very first line is
  // not considered and a text shorter than two characters goes straight to the failure.
  for (size_t i = text.size(); i-- > 1;) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!(c >= '0' && c <= '9') || (text[i - 1] != '\r' && text[i - 1] != '\n')) continue;
    // The first word of that line.
    size_t end = text.find_first_of("\r\n", i);
    std::vector<std::string> words =
        split_words(text.substr(i, end == std::string::npos ? std::string::npos : end - i));
    std::optional<long long> n = words.empty() ? std::nullopt : Util::parse_integer(words[0]);
    // The upper limit keeps n + 1 within an int. A first word that does not parse as a number
    // fails at once instead of trying an earlier line.
    if (!n || *n < -1 || *n >= INT32_MAX) return fail();
    return static_cast<int>(*n + 1);
  }
  return fail();
}

int column_count(Load::Game& game, const std::string& file) {
  auto [base, ext] = Util::split_extension(file);
  std::string text = Load::load_resource(game, true, base, Util::upper(ext)).bytes;
  // split_lines sits in an unnamed namespace inside Tp, which can be reached through Tp:: within
  // this same source file.
  std::vector<std::string> lines = Tp::split_lines(text);
  if (lines.size() < 6) {
    Util::print_console_and_log("ERROR: cannot find col numbers in %s\n", file.c_str());
    throw Util::Failure("cannot find col numbers in " + file);
  }
  // The sixth non-empty line stands for the whole table, and its first word is the row label,
  // hence the minus one: "LABEL 1 2 3" gives 3.
  return static_cast<int>(split_words(lines[5]).size()) - 1;
}

}  // namespace Tptable
