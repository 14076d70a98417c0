// The 2DA table actions of TP2 (APPEND, APPEND_COL, setting a column), the kits and
// music built from them, and the table helpers they use.
#include "installer/table_actions.h"

#include <set>

#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/format.h"
#include "foundation/integers.h"
#include "foundation/log.h"
#include "foundation/regexp.h"
#include "foundation/var.h"
#include "installer/action_support.h"
#include "resources/load.h"
#include "strings/strings.h"

namespace Tp {

// Adds one line of text to the end of a table and writes the result to override. The existing
// contents come from load_resource, and the line ends of the whole file are normalised on the way.
void run_append(ActionContext& ctx, const Append& a) {
  Util::print_console_and_log("Appending game text ...\n");
  check_destination(ctx, "override/" + a.file);
  auto [base, ext] = Util::split_extension(a.file);
  std::string old =
      Load::load_resource(ctx.game, true, Util::upper(base), Util::upper(ext)).bytes;
  // The conditions see the contents as loaded, before line ends are changed. If they do not hold,
  // nothing is written.
  if (!conditions_hold(ctx.variables, old, a.conditions, {Target::Append, a.text, a.file}))
    return;
  // Every run of line ends becomes one CR LF, so blank lines go.
  std::string out;
  // The added line end merges with any already there, so the new text starts on its own line
  // either way: both "a\n\nb" and "a\n\nb\n" become "a\r\nb\r\n".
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
  write_game_file(ctx, "override/" + a.file, out);
  Util::print_log_or_console("Appended text to [%s]\n", a.file.c_str());
}

namespace {

// A table's contents; nothing (after a note) when it is empty or cannot be loaded.
std::optional<std::string> table_contents(Load::Game& game, const std::string& file) {
  std::string contents;
  try {
    auto [base, ext] = Util::split_extension(file);
    contents = Load::load_resource_quietly(game, true, base, Util::upper(ext)).bytes;
  } catch (const std::exception&) {
    // A failed load is treated like an empty table, so callers have a single case to skip.
    contents.clear();
  }
  if (contents.empty()) {
    Util::print_log_or_console("[%s]: empty or does not exist\n", file.c_str());
    return std::nullopt;
  }
  return contents;
}

}  // namespace

// Adds one value to the end of each line, matching lines and values by position. A missing or
// empty table is skipped, but a wrong number of values is an error.
void run_append_col(ActionContext& ctx, const AppendCol& a) {
  Util::print_console_and_log("Appending game text column-wise ...\n");
  check_destination(ctx, "override/" + a.file);
  std::optional<std::string> contents = table_contents(ctx.game, a.file);
  if (!contents) return;
  if (!conditions_hold(ctx.variables, *contents, a.conditions,
                       {Target::AppendCol, a.file, ""}))
    return;
  std::vector<std::string> lines = split_lines(*contents);
  // The heading lines count too: a table with 3 of them and 20 rows needs 23 values. The check
  // comes before any output, so a mismatch leaves the file as it was.
  if (lines.size() != a.columns.size()) {
    Util::print_console_and_log(
        "Cannot append column-wise because there are %d lines in %s but I was only given %d "
        "things to append\n",
        static_cast<int>(lines.size()), a.file.c_str(), static_cast<int>(a.columns.size()));
    throw Util::Failure("cannot append column-wise to " + a.file);
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += lines[i] + " " + a.columns[i] + "\r\n";
  write_game_file(ctx, "override/" + a.file, out);
  Util::print_log_or_console("Appended text to [%s] column-wise\n", a.file.c_str());
}

namespace {

// Puts `values` into column k of a table, every word in a field of 20 characters.
void set_column(ActionContext& ctx, const std::string& file, size_t k,
                const std::vector<std::string>& values) {
  Util::print_console_and_log("Setting game text column-wise ...\n");
  check_destination(ctx, "override/" + file);
  std::optional<std::string> contents = table_contents(ctx.game, file);
  if (!contents) return;
  std::optional<std::vector<std::string>> lines = split_lines(*contents);
  if (lines->size() != values.size()) {
    Util::print_console_and_log(
        "Cannot set column-wise because there are %d lines in %s but I was only given %d "
        "things to append\n",
        static_cast<int>(lines->size()), file.c_str(), static_cast<int>(values.size()));
    throw Util::Failure("cannot set column-wise to " + file);
  }
  std::string out;
  // Each line is split and laid out afresh, so its former spacing is lost.
  for (size_t i = 0; i < lines->size(); ++i) {
    std::vector<std::string> words = Table_2da::split_words((*lines)[i]);
    // k counts words from 0, the row label included. With k = 3, "A 1 2 3" has its last word
    // replaced, while the shorter "A 1" gets the value as its third word.
    if (words.size() > k)
      words[k] = values[i];
    else
      words.push_back(values[i]);
    for (const std::string& w : words) out += Util::format("%-20s", w.c_str());
    out += "\r\n";
  }
  write_game_file(ctx, "override/" + file, out);
  Util::print_log_or_console("Set text in [%s] column-wise\n", file.c_str());
}

}  // namespace

// Registers a song as a new SONGLIST.2DA row, copies its file to the music directory and sets a
// variable named after the song to the row number.
void run_add_music(ActionContext& ctx, const AddMusic& a) {
  Util::print_console_and_log("Adding %s Music ...\n", a.music_name.c_str());
  // Read before the append, which would itself raise the result by one. If the last numbered row
  // is 41, the song gets 42.
  int n = Table_2da::next_row_number(ctx.game, "SONGLIST.2DA");
  // The same bare file name goes into the row and the copy destination, so the two agree.
  std::string file = Util::base_name(a.music_file);
  run_append(ctx, Append{"SONGLIST.2DA",
                         Util::format("%d %s %s", n, a.music_name.c_str(), file.c_str()),
                         {}});
  run_copy(ctx, Copy{false, false, {{a.music_file, "music/" + file}}, {}, {}});
  ctx.variables.set(a.music_name, std::to_string(n));
  Util::print_console_and_log("Added %s Music\n", a.music_name.c_str());
}

namespace {

// Files a table of `game` may lack while a kit is added; the earlier list comes back
// afterwards.
struct AllowMissing {
  // Keeps a copy of the whole earlier set rather than removing the added names later, so a name
  // that was already allowed stays allowed.
  AllowMissing(Load::Game& game, const std::vector<std::string>& names)
      : game_(game), saved_(game.allowed_missing) {
    for (const std::string& n : names) game.allowed_missing.insert(n);
  }
  // Runs on exceptions as well, so a kit that fails halfway does not leave the names allowed.
  ~AllowMissing() { game_.allowed_missing = saved_; }
  AllowMissing(const AllowMissing&) = delete;
  AllowMissing& operator=(const AllowMissing&) = delete;

 private:
  Load::Game& game_;
  std::set<std::string> saved_;
};

// Resolves one of the kit's three strings. Any error is replaced by a message saying which one
// failed, followed by a general Failure.
int resolve_kit_string(ActionContext& ctx, const Strings::StringSource& s, const char* which) {
  try {
    return Strings::resolve_string(ctx.strings, ctx.game, s);
  } catch (const std::exception&) {
    Util::print_console_and_log("ERROR: cannot resolve KIT %s string\n", which);
    throw Util::Failure("resolve");
  }
}

}  // namespace

// Adds a kit by extending a series of tables in turn. The numbers that link them, k (the kit's
// KITLIST row) and c (its weapon proficiency column), are worked out first and then reused, so the
// order of steps matters.
void run_add_kit(ActionContext& ctx, const KitDefinition& kit) {
  const char* name = kit.name.c_str();
  Util::print_console_and_log("Adding %s Kit ...\n", name);
  const std::string kitlist = "override/kitlist.2da";
  // Looks for the name only in the override copy, and tests the size first so that a missing or
  // empty file is not read. A kit found there is skipped without setting its variable.
  if (Util::size_of_file(kitlist) > 0 &&
      Util::Regex(kit.name, true).contains(Util::read_whole_file(kitlist))) {
    Util::print_console_and_log("\n\nERROR: Kit [%s] already present! Skipping!\n\n", name);
    return;
  }
  // The strings are resolved before any table is written, so a bad reference stops the kit while
  // the tables are still unchanged.
  int lower = resolve_kit_string(ctx, kit.lower, "lower");
  int mixed = resolve_kit_string(ctx, kit.mixed, "mixed");
  int help = resolve_kit_string(ctx, kit.help, "help");
  int k = Table_2da::next_row_number(ctx.game, "KITLIST.2DA");
  // Must come before the WEAPPROF append below. With 9 value columns now, numbered 0 to 8, the new
  // one is number 9, which is what the count gives.
  int c = Table_2da::column_count(ctx.game, "WEAPPROF.2DA");
  // For a kit file "mod/abc.2da" the copy is named ABC.2DA, and the KITLIST line refers to it as
  // ABC.
  std::string kit_file_name = Util::upper(Util::base_name(kit.kit_file));
  std::string kitfile = Util::split_extension(kit_file_name).first;
  {
    AllowMissing missing(ctx.game, {"LUABBR.2DA", "25STWEAP.2DA"});
    auto append = [&](const std::string& file, const std::string& text) {
      run_append(ctx, Append{file, text, {}});
    };
    append("CLASWEAP.2DA", kit.clasweap);
    // The first two lines of a 2DA file are its signature and default value, so they get empty
    // texts. The first word of weapprof then falls on the third line, the column headings.
    std::vector<std::string> prof{"", ""};
    for (const std::string& w : Table_2da::split_words(kit.weapprof)) prof.push_back(w);
    run_append_col(ctx, AppendCol{"WEAPPROF.2DA", prof, {}});
    append("ABCLASRQ.2DA", kit.abclasrq);
    append("ABDCDSRQ.2DA", kit.abdcdsrq);
    append("ABDCSCRQ.2DA", kit.abdcscrq);
    append("ALIGNMNT.2DA", kit.alignmnt);
    run_copy(ctx, Copy{false, false, {{kit.kit_file, "override/" + kit_file_name}}, {}, {}});
    append("KITLIST.2DA", Util::format("%d  %s %d %d %d %s %d %s", k, name, lower, mixed, help,
                                       kitfile.c_str(), c, kit.kitlist_tail.c_str()));
    append("LUABBR.2DA", Util::format("%s     %s", name, kit.abbreviation.c_str()));
    // Same layout as for WEAPPROF, except that the column heading is the kit name and stweap
    // supplies the rows below it.
    std::vector<std::string> stweap{"", "", kit.name};
    stweap.insert(stweap.end(), kit.stweap.begin(), kit.stweap.end());
    // Word 0 of a row is its label, so value column c is word c + 1.
    set_column(ctx, "25STWEAP.2DA", static_cast<size_t>(c) + 1, stweap);
    append("ABCLSMOD.2DA", kit.abclsmod);
    append("DUALCLAS.2DA", kit.dualclas);
    for (const std::string& w : Table_2da::split_words(kit.include_in)) {
      // Each listed table has its own numbering, so the row is read from that table just before
      // the append. A table listed twice gets two successive rows. The value stored is always k.
      int row = Table_2da::next_row_number(ctx.game, w + ".2DA");
      append(w + ".2DA", Util::format("%d  %d", row, k));
    }
  }
  // Set last, so the variable exists only for a kit whose steps all succeeded.
  ctx.variables.set(kit.name, std::to_string(k));
  Util::print_console_and_log("Added %s Kit\n", name);
}

}  // namespace Tp

namespace Table_2da {

std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
    // Blanks at the end of the text leave j equal to i, and no empty word is added.
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

// Searches backwards for the last line that starts with a digit, so unnumbered or indented lines
// after it are ignored. A table ending in "7 A" gives 8.
int next_row_number(Load::Game& game, const std::string& file) {
  auto [base, ext] = Util::split_extension(file);
  std::string text = Load::load_resource(game, true, base, Util::upper(ext)).bytes;
  auto fail = [&]() -> int {
    Util::print_console_and_log("ERROR: cannot find line numbers in %s\n", file.c_str());
    throw Util::Failure("cannot find line numbers in " + file);
  };
  // Stops at index 1 because each step looks at the character before. The very first line is
  // therefore not considered, and an empty text goes straight to the failure.
  for (size_t i = text.size(); i-- > 1;) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!(c >= '0' && c <= '9') || (text[i - 1] != '\r' && text[i - 1] != '\n')) continue;
    // The first word of that line.
    size_t end = text.find_first_of("\r\n", i);
    std::vector<std::string> words =
        split_words(text.substr(i, end == std::string::npos ? std::string::npos : end - i));
    std::optional<long long> n = words.empty() ? std::nullopt : Util::parse_integer(words[0]);
    // Only this one line is tried: if its first word is not a number, the search does not go on to
    // earlier lines. The upper limit keeps n + 1 within an int.
    if (!n || *n < -1 || *n >= INT32_MAX) return fail();
    return static_cast<int>(*n + 1);
  }
  return fail();
}

int column_count(Load::Game& game, const std::string& file) {
  auto [base, ext] = Util::split_extension(file);
  std::string text = Load::load_resource(game, true, base, Util::upper(ext)).bytes;
  std::vector<std::string> lines = Tp::split_lines(text);
  if (lines.size() < 6) {
    Util::print_console_and_log("ERROR: cannot find col numbers in %s\n", file.c_str());
    throw Util::Failure("cannot find col numbers in " + file);
  }
  // The sixth line is a data row, and its label is not a column: ten words mean nine columns.
  return static_cast<int>(split_words(lines[5]).size()) - 1;
}

}  // namespace Table_2da
