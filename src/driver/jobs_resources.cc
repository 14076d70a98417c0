// The jobs on game data: loading the game, the string and archive queries, new strings,
// merged tables and the writing of the string tables.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "driver/jobs.h"
#include "driver/run.h"
#include "foundation/backup.h"
#include "foundation/confine.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/output.h"
#include "foundation/paths.h"
#include "foundation/regexp.h"
#include "foundation/stats.h"
#include "resources/biff_tools.h"
#include "resources/key.h"
#include "resources/load.h"
#include "resources/tlk.h"
#include "strings/strings.h"

namespace Main {

namespace {

// Prints one line, or two when the female table has a text of its own for this number that
// displays differently from the male one.
void print_string(Load::Game& g, long long n) {
  std::string male = Tlk::tlk_display(g.dialog, n);
  Util::Output& out = Util::standard_output();
  // The order of these tests matters: the table must exist and `n` must lie within it before the
  // entry is indexed. The female table's own size is used, since it need not equal the male one's.
  if (g.dialogf && n >= 0 && n < static_cast<long long>(g.dialogf->size()) &&
      !(*g.dialogf)[n].text.empty()) {
    std::string female = Tlk::tlk_display(*g.dialogf, n);
    if (female != male) {
      out.printf("String #%lld is %s (MALE)\nString #%lld is %s (FEMALE)\n", n, male.c_str(), n,
                 female.c_str());
      out.flush();
      return;
    }
  }
  out.printf("String #%lld is %s\n", n, male.c_str());
  out.flush();
}

void string_job(DriverOptions& o, Load::Game& g) {
  if (o.string_refs.empty()) return;
  // Once either bound is given, the listed numbers no longer choose what is printed. Numbers {5}
  // with bounds 10 and 12 print 10, 11 and 12, and not 5.
  if (!o.range_min && !o.range_max) {
    for (long long n : o.string_refs) print_string(g, n);
    return;
  }
  // The size is made signed before 1 is taken off, so an empty table gives -1 and the loop does
  // not run. A table of 100 entries gives 99.
  long long last = o.range_max ? *o.range_max : static_cast<long long>(g.dialog.size()) - 1;
  for (long long n = o.range_min.value_or(0); n <= last; ++n) print_string(g, n);
}

void strfind_job(DriverOptions& o, Load::Game& g) {
  if (o.strfind_patterns.empty()) return;
  std::vector<Util::Regex> regexes;
  for (const std::string& p : o.strfind_patterns) regexes.emplace_back(p, true);
  Util::Output& out = Util::standard_output();
  for (size_t n = 0; n < g.dialog.size(); ++n)
    for (const Util::Regex& re : regexes)
      if (re.contains(g.dialog[n].text)) {
        out.printf("String #%d is %s\n", int(n), Tlk::tlk_display(g.dialog, n).c_str());
        // One matching pattern is enough; stopping here keeps a string that matches several
        // patterns from being printed more than once.
        break;
      }
  out.flush();
}

// Extracts one resource NAME.EXT to out_dir/NAME.EXT (the name as matched or typed).  A
// name that would lead out of the output directory ("../../x" in a damaged KEY) is refused.
void biff_get_one(DriverOptions& o, Load::Game& g, Util::BackupSet& backups,
                  const std::string& name) {
  auto [base, ext] = Util::split_extension(name);
  // Only the lookup uses upper case. The output path is built from `name` as it was passed in.
  base = Util::upper(base);
  ext = Util::upper(ext);
  std::string out_path = o.out_dir + "/" + name;
  // The check stands before the open, so a refused name never reaches the backup or the output
  // file.
  Util::check_inside(out_path, o.out_dir, "the output directory");
  std::unique_ptr<Util::AtomicFile> out = Util::open_output_with_backup(backups, out_path, true);
  std::string where;
  if (ext == "IDS" || ext == "2DA") {
    Load::LoadedResource r = Load::load_resource(g, false, base, ext);
    out->write(r.bytes);
    where = r.where;
  } else {
    where = Load::copy_resource(g, base, ext, *out);
  }
  // The output is committed only once all the bytes are in it; a failed load or copy leaves by
  // exception before this point.
  out->commit();
  Util::print_console_and_log("[%s] created from [%s]\n", out->path_on_disk().c_str(),
                              where.c_str());
}

// Failures are caught at two levels. One resource that cannot be extracted is noted and the next
// name is tried; a pattern that fails as a whole, for instance while its expression is being
// built, is noted and the next pattern is tried. Neither ends the run, but both mark it as failed.
void biff_get_job(DriverOptions& o, Load::Game& g, Util::BackupSet& backups) {
  if (o.biff_get_patterns.empty()) return;
  std::vector<std::string> names = Key::all_resource_names(g.key);
  for (const std::string& pattern : o.biff_get_patterns) {
    try {
      Util::Regex re(pattern, true);
      std::vector<std::string> chosen;
      for (const std::string& n : names)
        if (re.matches_start(n)) chosen.push_back(n);
      // A pattern that matches no name in the KEY is tried as a plain resource name. If that
      // cannot be found either, the inner catch reports it.
      if (chosen.empty()) chosen.push_back(pattern);
      for (const std::string& n : chosen) {
        try {
          biff_get_one(o, g, backups, n);
        } catch (const std::exception& e) {
          Util::print_console_only("[%s] --biff-get error: %s\n", n.c_str(),
                                   Util::describe(e).c_str());
          Util::note_failed_job();
        }
      }
    } catch (const std::exception& e) {
      Util::print_console_and_log("\nERROR: %s\n", Util::describe(e).c_str());
      Util::note_failed_job();
    }
  }
}

void make_biff_job(DriverOptions& o, Load::Game& g, Util::BackupSet& backups) {
  if (!o.make_biff_dir) return;
  const std::string& dir = *o.make_biff_dir;
  std::vector<std::string> names = Util::directory_names(dir);
  // With nothing to pack, neither an archive nor a new KEY is written.
  if (names.empty()) return;
  // The directory's own order is taken as sorted by name; the builder gets it reversed.
  std::vector<std::string> paths;
  for (auto it = names.rbegin(); it != names.rend(); ++it) paths.push_back(dir + "/" + *it);
  // The archive and the index that points into it change together.
  std::unique_ptr<Util::AtomicFile> archive;
  // The directory name becomes part of the archive's name in the index, with a backslash: "mymod"
  // gives data\mymod.bif. The archive comes back through the last argument still uncommitted.
  Key::KeyIndex key = Biff::make_biff(g.key, "data\\" + dir + ".bif", paths, &archive);
  std::unique_ptr<Util::AtomicFile> out =
      Util::open_output_with_backup(backups, "CHITIN.KEY", true);
  {
    Stats::Section timing("saving files");
    out->write(Key::marshal_key(key));
    Util::commit_together({archive.get(), out.get()});
    timing.done();
  }
  Util::print_log_or_console("KEY saved (%d biffs, %d resources)\n", int(key.biffs.size()),
                             int(key.resources.size()));
}

}  // namespace

// Puts the game into the run. The other jobs reach it through run.loaded_game(), so this one has
// to come before them.
void load_game_job(Run& run) {
  DriverOptions& o = run.options;
  Load::Game g =
      o.no_game ? Load::empty_game(run.load_settings) : Load::load_game(run.load_settings);
  // New strings are numbered from the end of the table: with 1000 entries, 0 to 999, the first new
  // one is 1000. This is set before any string is resolved, and before `g` is moved away.
  run.strings.next_number = static_cast<int>(g.dialog.size());
  run.game = std::make_unique<Load::Game>(std::move(g));
}

// Runs the read-only queries first, then the extraction and the archive building, which write
// files. The string queries print to the standard output, while the archive listings go to
// `o.text_out()`.
void string_and_archive_queries_job(Run& run) {
  DriverOptions& o = run.options;
  Load::Game& g = run.loaded_game();
  string_job(o, g);
  strfind_job(o, g);
  Util::Output& text = o.text_out();
  if (o.list_biffs) Biff::list_biffs(g.key, text);
  if (o.list_files) Biff::list_resources(g.key, text);
  if (!o.biff_files.empty()) Biff::list_biff_contents(g.key, text, o.biff_files);
  // The search needs both types and strings. With only one of them it is replaced by a warning,
  // and the run goes on.
  if (!o.biff_types.empty() && !o.biff_strings.empty())
    Biff::search_biff_resources(g, text, o.biff_types, o.biff_strings,
                                run.load_settings.biff_name_offset);
  else if (!o.biff_types.empty() || !o.biff_strings.empty())
    Util::print_console_and_log(
        "WARNING: Please specify both --biff-type EXT and --biff-str STRING\n");
  // The listings are flushed before the next two jobs print messages of their own.
  text.flush();
  biff_get_job(o, g, run.backups);
  make_biff_job(o, g, run.backups);
}

// The result of each call is dropped; what counts is the effect on `run.strings`, from which
// new_strings_job later takes the new texts.
void strapp_job(Run& run) {
  DriverOptions& o = run.options;
  if (o.strapp_texts.empty()) return;
  Load::Game& g = run.loaded_game();
  for (const std::string& text : o.strapp_texts)
    Strings::resolve_string(run.strings, g, Strings::local_string(text));
}

void test_translations_job(Run& run) {
  DriverOptions& o = run.options;
  if (!o.test_trans) return;
  Strings::test_translations(run.strings, run.loaded_game(), o.text_out());
  o.text_out().flush();
}

// Runs ahead of the TP2 files, so an output table that cannot be written stops the run before
// anything is installed. Every failed check ends in the one catch below, which prints the same
// advice whatever the cause.
void tlk_writable_check_job(Run& run) {
  DriverOptions& o = run.options;
  if (!o.tlk_out) return;
  const std::string path = Util::resolve_path_for_write(*o.tlk_out);
  // A missing or empty file has nothing to be tested, so it passes.
  if (Util::size_of_file(path) <= 0) return;
  try {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) throw Util::sys_error(*o.tlk_out);
    // A file without any write permission counts as read-only even for a user whom the
    // system would let write it anyway, as on the games' own platform.
    if (::access(path.c_str(), W_OK) != 0) throw Util::sys_error(*o.tlk_out);
    // The error code is given explicitly because stat and access have both succeeded by now, so
    // errno says nothing about this case.
    if ((st.st_mode & 0222) == 0) throw Util::sys_error(*o.tlk_out, EACCES);
    Util::print_log_or_console("[%s] claims to be writeable.\n", o.tlk_out->c_str());
    if (!S_ISREG(st.st_mode)) throw Util::Failure(*o.tlk_out + " is a not a regular file");
    Util::print_log_or_console("[%s] claims to be a regular file.\n", o.tlk_out->c_str());
  } catch (const std::exception&) {
    Util::print_console_and_log(
        "\nERROR: The file [%s] cannot be written to.\nPerhaps it is in use by another process "
        "(close ShadowKeeper, all Infinity\nEngine games and editors, etc.). It may also be "
        "naturally read-only: use\nWindows Explorer and right-click on the file to pull up its "
        "properties.\nMake sure that the \"read-only\" box is NOT checked. Please fix this\n"
        "problem and try again.\n",
        o.tlk_out->c_str());
    // run_program waits for ENTER when this is set, which keeps the message on screen if the
    // console window would close with the program.
    run.pause_at_exit = true;
    throw;
  }
}

// Moves the queued strings into the loaded tables in memory. Writing them to disk is left to
// save_string_tables_job, so this has to run before it.
void new_strings_job(Run& run) {
  DriverOptions& o = run.options;
  if (run.strings.queue.empty()) return;
  if (!o.tlk_out && !o.ftlk_out) {
    Util::print_log_or_console(
        "You did not specify '--tlkout dialog.tlk', so %d strings were not saved.\n",
        int(run.strings.queue.size()));
    // The queue and the loaded tables are left as they were.
    return;
  }
  Tlk::append_tlk_strings(run.loaded_game(), Strings::new_string_texts(run.strings));
  // Emptying the queue keeps the same strings from being appended again by a later call.
  Strings::clear_new_strings(run.strings);
}

// Copies each file's entries over the male table from number 0 up. Files are taken in order, so
// where two of them cover the same number the later one wins.
void tlkmerge_job(Run& run) {
  DriverOptions& o = run.options;
  if (o.tlk_merge_files.empty()) return;
  Load::Game& g = run.loaded_game();
  for (const std::string& path : o.tlk_merge_files) {
    auto [base, ext] = Util::split_extension(path);
    Load::LoadedResource r = Load::load_resource(g, true, base, Util::upper(ext));
    Tlk::Entries merge = Tlk::load_tlk(path, r.bytes);
    Tlk::prepare_entry_change(g);
    // The table never grows here. Merging 50 entries into 100 replaces 0 to 49; merging 120 into
    // 100 replaces 0 to 99 and ignores the last 20.
    size_t count = std::min(merge.size(), g.dialog.size());
    std::move(merge.begin(), merge.begin() + count, g.dialog.begin());
    // save_modified_tables skips a table whose flag is not set, so without this the merge would
    // stay in memory.
    g.dialog_modified = true;
  }
}

namespace {

// Writes the modified tables of `g` to --tlkout and --ftlkout, both or neither: a table of
// new strings never goes without its female twin.
void save_modified_tables(const std::optional<std::string>& tlk_out,
                          const std::optional<std::string>& ftlk_out, Load::Game& g,
                          Util::BackupSet& backups) {
  // The path and the entries are references into the caller's arguments and the game, so a Table
  // must not outlive this call.
  struct Table {
    const std::string& path;
    const Tlk::Entries& entries;
    std::unique_ptr<Util::AtomicFile> out;
  };
  std::vector<Table> tables;
  // A table is written only when it has a destination and has changed; an unchanged one is not
  // even opened.
  if (tlk_out && g.dialog_modified)
    tables.push_back(
        Table{*tlk_out, g.dialog, Util::open_output_with_backup(backups, *tlk_out, true)});
  if (ftlk_out && g.dialogf && g.dialogf_modified)
    tables.push_back(
        Table{*ftlk_out, *g.dialogf, Util::open_output_with_backup(backups, *ftlk_out, true)});
  if (tables.empty()) return;
  std::vector<Util::AtomicFile*> outs;
  {
    Stats::Section timing("saving files");
    // All tables are turned into bytes before any is committed, so a failure on the second one
    // leaves the first uncommitted too.
    for (Table& t : tables) {
      t.out->write(Tlk::marshal_tlk(t.entries));
      outs.push_back(t.out.get());
    }
    Util::commit_together(outs);
    timing.done();
  }
  for (const Table& t : tables)
    Util::print_console_and_log("[%s] created, %d string entries\n",
                                t.out->path_on_disk().c_str(), int(t.entries.size()));
  // The flags are cleared only after the commit, so a failed save leaves them set. A table without
  // a destination also keeps its flag.
  if (tlk_out) g.dialog_modified = false;
  if (ftlk_out) g.dialogf_modified = false;
}

}  // namespace

void save_string_tables_job(Run& run) {
  DriverOptions& o = run.options;
  Load::Game* g = run.game.get();
  if (!g) return;
  save_modified_tables(o.tlk_out, o.ftlk_out, *g, run.backups);
}

// Saves the tables in the middle of a run, as the installer needs. False means there was nowhere
// to write them; true is returned even when no table had changed and no file was touched.
bool save_string_tables_now(DriverOptions& o, Load::Game& g, Strings::RunStrings& strings,
                            Util::BackupSet& backups, bool or_loaded) {
  if (!o.tlk_out && !o.ftlk_out) {
    // With no output option given, the game's own table files are the target, but only if the
    // caller allows it and a male table path is known.
    if (!or_loaded || g.dialog_path.empty()) return false;
    save_modified_tables(g.dialog_path,
                         g.dialogf ? std::optional<std::string>(g.dialogf_path) : std::nullopt, g,
                         backups);
    return true;
  }
  // Queued strings must join the tables before the save. The queue is then emptied, so
  // new_strings_job at the end of the run finds only those queued later.
  if (!strings.queue.empty()) {
    Tlk::append_tlk_strings(g, Strings::new_string_texts(strings));
    Strings::clear_new_strings(strings);
  }
  save_modified_tables(o.tlk_out, o.ftlk_out, g, backups);
  return true;
}

}  // namespace Main
