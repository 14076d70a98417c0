#include "installer/install_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "foundation/backup.h"
#include "foundation/confine.h"
#include "foundation/durable.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/format.h"
#include "foundation/integers.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "installer/install_engine.h"
#include "installer/string_backup.h"

namespace Tp {

using Util::print_console_and_log;
using Util::print_log_or_console;

namespace {

// ---- records ----------------------------------------------------------------------------

const char* work_word(JournalWork w) {
  switch (w) {
    case JournalWork::Install: return "install";
    case JournalWork::Remove: return "remove";
    case JournalWork::TakeOff: return "take-off";
  }
  return "?";
}

struct Work {
  JournalWork work = JournalWork::Install;
  std::string set;
  int n = 0;
  InstallLogEntry entry;
  bool restored = false;
};

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    fields.push_back(Util::unescape_field(line.substr(start, tab == std::string::npos ? tab : tab - start)));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// The unfinished work the journal holds, oldest first.  Lines that do not read are left
// out (a record cut short by a crash was never acted upon: it is synced before the work).
std::vector<Work> unfinished_work(const std::string& text) {
  std::vector<Work> open;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // cut short
    std::vector<std::string> f = split_tabs(text.substr(start, end - start));
    start = end + 1;
    auto number = [](const std::string& s) { return Util::parse_integer(s); };
    if ((f[0] == "install" || f[0] == "remove" || f[0] == "take-off") && f.size() == 6) {
      auto n = number(f[2]), lang = number(f[4]), comp = number(f[5]);
      if (!n || !lang || !comp) continue;
      Work w;
      w.work = f[0] == "install" ? JournalWork::Install
               : f[0] == "remove" ? JournalWork::Remove
                                  : JournalWork::TakeOff;
      w.set = f[1];
      w.n = static_cast<int>(*n);
      w.entry = InstallLogEntry{f[3], static_cast<int>(*lang), static_cast<int>(*comp),
                                InstallState::Installed};
      open.push_back(w);
    } else if ((f[0] == "restored" || f[0] == "end") && f.size() == 2) {
      for (size_t k = open.size(); k-- > 0;)
        if (open[k].set == f[1]) {
          if (f[0] == "end") open.erase(open.begin() + static_cast<long>(k));
          else open[k].restored = true;
          break;
        }
    }
  }
  return open;
}

std::vector<std::string> list_lines(const std::string& text) {
  std::vector<std::string> files;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) files.push_back(line);
    start = end + 1;
  }
  return files;
}

void remove_file(const std::string& name) {
  std::string on_disk = Util::resolve_path(name);
  if (::unlink(on_disk.c_str()) == 0) {
    Util::note_path_removed(on_disk);
    return;
  }
  if (errno == ENOENT) return;
  Util::SysError e = Util::sys_error(name);
  print_console_and_log("Unable to Unlink [%s]: %s\n", name.c_str(), e.printed().c_str());
  throw e;
}

bool logged_as_installed(const std::vector<InstallLogEntry>& log, const InstallLogEntry& e) {
  for (const InstallLogEntry& l : log)
    if (same_tp2(l.tp2_file, e.tp2_file) && l.component == e.component) return true;
  return false;
}

}  // namespace

Journal::~Journal() {
  if (fd_ >= 0) ::close(fd_);
}

void Journal::append(const std::vector<std::string>& fields, bool sync) {
  if (fd_ < 0) {
    fd_ = ::open(journal_name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd_ < 0) throw Util::sys_error(journal_name);
    Util::note_path_created(journal_name, Util::PathKind::file);
    Util::sync_directory("");
  }
  std::string line;
  for (const std::string& f : fields) line += (line.empty() ? "" : "\t") + Util::escape_field(f);
  line += "\n";
  Util::write_exact(line.size(), fd_, line.data(), journal_name);
  if (sync) Util::sync_descriptor(fd_, journal_name);
}

void Journal::close_if_done() {
  if (!open_sets_.empty() || fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  if (!carried_over_ && ::unlink(journal_name) == 0) Util::note_path_removed(journal_name);
}

void Journal::begin(JournalWork work, const std::string& set, int n, const InstallLogEntry& e) {
  append({work_word(work), set, std::to_string(n), e.tp2_file, std::to_string(e.language),
          std::to_string(e.component)},
         true);
  open_sets_.insert(set);
}

void Journal::restored(const std::string& set) { append({"restored", set}, true); }

void Journal::end(const std::string& set) {
  auto it = open_sets_.find(set);
  if (it == open_sets_.end()) return;
  append({"end", set}, false);
  open_sets_.erase(it);
  close_if_done();
}

// ---- restoring a backup set -------------------------------------------------------------

int restore_backup_set(Load::Game* game, Compilers* compilers, Util::BackupSet& backups,
                       const Util::Confinement& confinement, const std::string& set, int n,
                       const std::string& tp2_path, const std::function<void()>& restored,
                       bool files_back) {
  const std::string list_name = set + "/" + Util::uninstall_list_name(n);
  // The copies and the list are deleted once everything is back.
  Util::check_write(confinement, list_name, "delete");
  // A component that wrote nothing has an empty list; one whose list is gone (its
  // removal finished, or its backups were deleted by hand) has nothing left to restore.
  std::string text;
  if (!Util::file_exists(list_name))
    print_console_and_log("WARNING: [%s] not found: no file of [%s] component %d to restore\n",
                          list_name.c_str(), tp2_path.c_str(), n);
  else if (Util::size_of_file(list_name) > 0)
    text = Util::read_whole_file(list_name);
  const std::vector<std::string> files = list_lines(text);
  const std::vector<std::string> copies = Util::backup_copy_names(files, n);
  print_console_and_log("Will uninstall %d files for [%s] component %d.\n",
                        static_cast<int>(files.size()), tp2_path.c_str(), n);

  // First every file comes back, the copies staying where they are: until the end of this
  // loop, whether a file had a copy still says whether it existed before the component.
  for (size_t k = 0; k < files.size() && !files_back; ++k) {
    const std::string& file = files[k];
    if (!Util::write_allowed(confinement, file)) {
      print_console_and_log("WARNING: not restoring [%s]: not a file of the game\n", file.c_str());
      continue;
    }
    const std::string copy = set + "/" + copies[k];
    struct stat st;
    if (::lstat(Util::resolve_path(copy).c_str(), &st) == 0) {
      print_log_or_console("  Restoring backed-up [%s]\n", copy.c_str());
      Util::restore_backup_copy(copy, file);
    } else {
      print_log_or_console("  Deleting [%s] (to restore original game condition)\n", file.c_str());
      remove_file(file);
    }
  }
  // The old texts must reach the tables before their record goes.
  const std::string record = set + "/" + Util::string_backup_name(n);
  if (!files_back && restore_string_entries(game, record) &&
      !(compilers && game && compilers->save_string_tables(*game, backups)))
    Util::fail("the string entries kept in [%s] can be put back only where the string table "
               "is written (--tlkout)",
               record.c_str());
  const bool set_exists = Util::path_is_directory(set);
  if (set_exists) Util::sync_file_system(set);
  if (restored) restored();

  // Then the copies go, and the list last: a list that still exists names only copies
  // that still exist.
  for (size_t k = 0; k < files.size(); ++k) remove_file(set + "/" + copies[k]);
  remove_file(set + "/" + Util::string_backup_name(n));
  if (Util::file_exists(list_name)) remove_file(list_name);
  if (set_exists) Util::sync_directory(Util::resolve_path(set));
  return static_cast<int>(files.size());
}

// ---- recovery ---------------------------------------------------------------------------

bool recover_interrupted_work(Journal& journal, Load::Game* game, Compilers* compilers,
                              Util::BackupSet& backups) {
  struct stat st;
  if (::stat(journal_name, &st) != 0) return true;
  // What the journal and the lists it names make us restore or delete stays in the game
  // directory, as it did while the work ran.
  const Util::Confinement game_directory = Util::confinement_to(".", "the game directory");
  std::string text;
  try {
    text = Util::read_whole_file(journal_name);
  } catch (...) {
    print_console_and_log("ERROR: cannot read [%s]: %s\n", journal_name,
                          Util::describe_current().c_str());
    Util::note_failed_job();
    return false;
  }
  std::vector<Work> open = unfinished_work(text);
  bool all_done = true;
  for (size_t k = open.size(); k-- > 0;) {
    const Work& w = open[k];
    const InstallLogEntry& e = w.entry;
    try {
      std::vector<InstallLogEntry> log;
      if (Util::file_exists(install_log_name)) log = read_install_log_file(install_log_name);
      const bool logged = logged_as_installed(log, e);
      if (w.work == JournalWork::Install && logged) {
        // Killed after the log recorded it: the install was complete.
      } else if (w.work == JournalWork::Install) {
        print_console_and_log("\nThe installation of [%s] component %d was interrupted: rolling it back\n",
                              e.tp2_file.c_str(), e.component);
        restore_backup_set(game, compilers, backups, game_directory, w.set, w.n, e.tp2_file,
                           nullptr, w.restored);
        print_console_and_log("Rolled back [%s] component %d\n", e.tp2_file.c_str(), e.component);
      } else {
        print_console_and_log("\nThe removal of [%s] component %d was interrupted: finishing it\n",
                              e.tp2_file.c_str(), e.component);
        // Once the journal says every file is back, only the copies remain to be deleted:
        // some may be gone already, so they no longer tell what existed before.
        restore_backup_set(game, compilers, backups, game_directory, w.set, w.n, e.tp2_file,
                           nullptr, w.restored);
        if (logged) {
          std::vector<InstallLogEntry> kept;
          for (const InstallLogEntry& l : log)
            if (!(same_tp2(l.tp2_file, e.tp2_file) && l.component == e.component)) kept.push_back(l);
          Util::check_write(game_directory, install_log_name);
          Util::write_file_atomically(install_log_name, install_log_text(kept, false), true);
        }
        print_console_and_log("Removed [%s] component %d\n", e.tp2_file.c_str(), e.component);
        if (w.work == JournalWork::TakeOff)
          print_console_and_log("[%s] component %d was taken off to remove an earlier component "
                                "and is no longer installed: install it again\n",
                                e.tp2_file.c_str(), e.component);
      }
    } catch (...) {
      print_console_and_log("ERROR: cannot finish the interrupted work on [%s] component %d: %s\n",
                            e.tp2_file.c_str(), e.component, Util::describe_current().c_str());
      Util::note_failed_job();
      all_done = false;
      // Older work may depend on this one's files: it waits for the next run.
      break;
    }
  }
  if (all_done && ::unlink(journal_name) == 0) Util::note_path_removed(journal_name);
  else if (!all_done) journal.keep_for_next_run();
  return all_done;
}

}  // namespace Tp
