#include "foundation/backup.h"

#include <sys/stat.h>

#include "foundation/confine.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/platform.h"

namespace Util {

// ---- backups ------------------------------------------------------------------------

BackupState& backup_state() {
  static BackupState s;
  return s;
}

void set_backup_directory(std::optional<std::string> dir) {
  backup_state().backup_directory = std::move(dir);
}

void close_uninstall_list() { backup_state().uninstall_list.reset(); }

namespace {

// Creates `path` and every missing directory above it; failures are left for the writes
// that follow to report.
void make_directories(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/' && path[i] != '\\') continue;
    const std::string prefix = path.substr(0, i);
    check_write(prefix, "create");
    std::string on_disk = resolve_path_for_write(prefix);
    if (::mkdir(on_disk.c_str(), 0777) == 0) note_path_created(on_disk, PathKind::directory);
  }
}

// The key under which a file counts as backed up: one spelling for every way of naming
// the same game file ("override//x.itm", "./override/X.ITM" and "OVERRIDE\\x.itm" are one).
std::string backup_key(const std::string& name) {
  const std::string s = upper(Platform::to_backslashes(name));
  std::string key = !s.empty() && s[0] == '\\' ? "\\" : "";
  size_t i = 0;
  while (i <= s.size()) {
    size_t j = s.find('\\', i);
    if (j == std::string::npos) j = s.size();
    std::string part = s.substr(i, j - i);
    if (!part.empty() && part != ".") {
      if (!key.empty() && key.back() != '\\') key += '\\';
      key += part;
    }
    i = j + 1;
  }
  return key;
}

}  // namespace

void begin_backup_set(const std::string& dir, int n) {
  auto& b = backup_state();
  std::string path = dir + "/" + std::to_string(n);
  check_write(path, "create");
  make_directories(path);
  b.backup_directory = path;
  close_uninstall_list();
  b.backed_up_files.clear();
  b.copy_name_counts.clear();
  std::string list = path + "/UNINSTALL." + std::to_string(n);
  try {
    b.uninstall_list = StreamOutput::open(list, false);
  } catch (const std::exception& e) {
    print_console_and_log("WARNING: unable to open [%s]: %s\nWill be unable to UNINSTALL later.\n",
                          list.c_str(), describe(e).c_str());
  }
}

std::string backup_copy_name(const std::string& base, int occurrence) {
  if (occurrence <= 1) return base;
  return base + ".~" + std::to_string(occurrence) + "~";
}

void backup_before_write(const std::string& name) {
  auto& b = backup_state();
  if (!b.backed_up_files.insert(backup_key(name)).second) return;
  std::string base = base_name(name);
  int occurrence = ++b.copy_name_counts[upper(base)];
  if (b.uninstall_list) {
    b.uninstall_list->write(name + "\n");
    b.uninstall_list->flush();
  }
  if (b.backup_directory && size_of_file(name) > 0) {
    std::string copy = *b.backup_directory + "/" + backup_copy_name(base, occurrence);
    std::string bytes = read_whole_file(name);
    write_file_atomically(copy, bytes);
    print_log_or_console("[%s] backed up to [%s]\n", name.c_str(), copy.c_str());
  }
}

std::unique_ptr<AtomicFile> open_output_with_backup(const std::string& name, bool /*binary*/) {
  check_write(name);
  backup_before_write(name);
  // An existing, non-empty file that its owner may not write gets owner write permission.
  std::string path = resolve_path(name);
  struct stat st;
  if (path_is_listed(path) != false && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) &&
      st.st_size > 0 &&
      !(st.st_mode & S_IWUSR)) {
    if (::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0)
      print_log_or_console("WARNING: chmod %s : %s\n", name.c_str(),
                           sys_error(name).printed().c_str());
  }
  return std::make_unique<AtomicFile>(name);
}

void reset_backups() {
  auto& b = backup_state();
  b.backup_directory.reset();
  b.uninstall_list.reset();
  b.backed_up_files.clear();
  b.copy_name_counts.clear();
}

}  // namespace Util
