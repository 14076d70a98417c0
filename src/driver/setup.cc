/*
 * Prepares a run whose program name, not its arguments, says which mod to install.
 * prepare_setup_mode presets the run's options and load settings, opens the log, and lets
 * update_other_setups work before it looks for the TP2 file. That update copies the running
 * program over older setup programs in the current directory, judging age by modification time
 * alone.
 */
#include "driver/setup.h"

#include "driver/run.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <limits>
#include <memory>
#include <optional>

#include "driver/run.h"
#include "foundation/backup.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/regexp.h"
#include "resources/load_settings.h"

namespace Main {

namespace {

std::optional<struct timespec> modification_time(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return st.st_mtim;
}

double seconds_of(const struct timespec& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The program's own file: the path it was started by, or the running executable.
std::string own_file(const std::string& program) {
  // A name without a slash may have been found through PATH, so it says nothing about where the
  // file lies.
  if (program.find('/') != std::string::npos && Util::file_exists(program)) return program;
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) return std::string(buf, static_cast<size_t>(n));
  return program;
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The program's own bytes.  A program is no game file: it may be larger than the largest
// file the system otherwise reads.
std::string program_bytes(const std::string& path) {
  return Util::read_file_quietly(path, std::numeric_limits<long long>::max());
}

}  // namespace

// Matches anywhere in the name and in any case: Setup-foo and mysetup both count.
bool is_setup_name(const std::string& base) {
  return Util::upper(base).find("SETUP") != std::string::npos;
}

void update_other_setups(const std::string& program, Util::BackupSet& backups) {
  std::string self = own_file(program);
  auto own_time = modification_time(self);
  if (!own_time) return;
  double own = seconds_of(*own_time);
  Util::print_log_or_console("[%s] this file time = %g\n", program.c_str(), own);
  DIR* dir = ::opendir(".");
  if (!dir) return;
  Util::Regex pattern("setup-.*exe", true);
  std::optional<std::string> own_bytes;
  int updated = 0;
  while (struct dirent* ent = ::readdir(dir)) {
    std::string name = ent->d_name;
    if (!pattern.matches_start(name)) continue;
    auto t = modification_time(name);
    if (!t) continue;
    Util::print_log_or_console("[%s] file time = %g\n", name.c_str(), seconds_of(*t));
    // Only files more than 60 seconds older are replaced: with own = 1000, a file at 940 stays and
    // one at 939 is updated. The inode check skips links to the running program itself.
    if (!(own - seconds_of(*t) > 60.0) || same_file(name, self)) continue;
    try {
      // Read at the first outdated file and kept for the rest; with nothing to update, the program
      // is never read.
      if (!own_bytes) own_bytes = program_bytes(self);
      auto out = Util::open_output_with_backup(backups, name, true);
      out->write(*own_bytes);
      out->commit();
      // The copy takes this program's time, so the next run sees a difference of 0. With a fresh
      // time it would look newer than its source and, once started, could overwrite it.
      struct timespec times[2] = {*own_time, *own_time};
      ::utimensat(AT_FDCWD, name.c_str(), times, 0);
      Util::print_log_or_console("\tUpdated [%s]\n", name.c_str());
      ++updated;
    } catch (const std::exception& e) {
      Util::print_console_and_log("WARNING: could not update [%s]: %s\n", name.c_str(),
                                  Util::describe(e).c_str());
    }
  }
  ::closedir(dir);
  if (updated > 0)
    Util::print_console_and_log("(Updated %d other Setup files to this version of Zorvu)\n",
                                updated);
}

void prepare_setup_mode(Run& run, const std::string& program, const std::string& base) {
  DriverOptions& o = run.options;
  run.pause_at_exit = true;
  o.tlk_out = "dialog.tlk";
  o.ftlk_out = "dialogf.tlk";
  run.load_settings.tlk_path_override = "dialog.tlk";
  run.load_settings.ftlk_path_override = "dialogf.tlk";
  // Opened before the update below, so that its messages can reach the log.
  Util::open_log_file(base + ".DEBUG");
  update_other_setups(program, run.backups);
  std::string tp2 = base + ".TP2";
  // An empty TP2 file counts as not found.
  if (Util::size_of_file(tp2) > 0) {
    o.tp2_inputs.insert(o.tp2_inputs.begin(), tp2);
  } else {
    // The fallback drops everything up to the first dash: setup-my-mod tries my-mod.TP2.
    size_t dash = base.find('-');
    if (dash != std::string::npos) {
      std::string second = base.substr(dash + 1) + ".TP2";
      if (Util::size_of_file(second) > 0) o.tp2_inputs.insert(o.tp2_inputs.begin(), second);
    }
  }
  // This only reports; the function still returns normally, with pause_at_exit already set.
  if (o.tp2_inputs.empty())
    Util::print_console_and_log(
        "\n\n** ERROR ** [%s] not found.\nMake sure that you have unpacked the archive correctly "
        "and\nthat you are not trying to run this file from inside an archive.",
        tp2.c_str());
}

}  // namespace Main
