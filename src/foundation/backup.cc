#include "foundation/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "foundation/confine.h"
#include "foundation/durable.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/platform.h"

namespace Util {

// ---- backups ------------------------------------------------------------------------

void end_backup_set(BackupSet& set) {
  set.uninstall_list.reset();
  set.backup_directory.reset();
}

namespace {

// Creates `path` and every missing directory above it; failures are left for the writes
// that follow to report.
void make_directories(const Confinement& confinement, const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/' && path[i] != '\\') continue;
    const std::string prefix = path.substr(0, i);
    check_write(confinement, prefix, "create");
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

UninstallList::~UninstallList() {
  if (fd_ >= 0) ::close(fd_);
}

void UninstallList::append(const std::string& line) {
  write_exact(line.size(), fd_, line.data(), name_);
}

void UninstallList::sync() { sync_descriptor(fd_, name_); }

std::string uninstall_list_name(int n) { return "UNINSTALL." + std::to_string(n); }
std::string string_backup_name(int n) { return "STRINGS." + std::to_string(n); }

namespace {

// The next free copy name for `base` in a set whose taken names are `taken`.
std::string take_copy_name(std::set<std::string>& taken, const std::string& base) {
  std::string name = base;
  for (int k = 2; !taken.insert(upper(name)).second; ++k)
    name = base + ".~" + std::to_string(k) + "~";
  return name;
}

std::set<std::string> reserved_names(int n) {
  return {upper(uninstall_list_name(n)), upper(string_backup_name(n))};
}

// Copies the bytes of `from` to `to` (through a synced temporary file), giving it `mode`.
void copy_file_synced(const std::string& from, const std::string& to, mode_t mode) {
  FileDescriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) throw sys_error(from);
  AtomicFile out(to);
  std::vector<char> buffer(1 << 20);
  for (;;) {
    ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      throw sys_error(from);
    }
    if (got == 0) break;
    out.write(std::string_view(buffer.data(), static_cast<size_t>(got)));
  }
  out.set_mode(mode);
  out.commit(true);
}

// Makes `copy` (a name in the backup set that no list names) a backup of the file at
// `path`: a hard link where possible (true), else a synced copy with the same mode.
bool make_backup_copy(const std::string& path, const std::string& copy, const struct stat& st) {
  struct stat old;
  if (path_is_listed(copy) != false && ::lstat(copy.c_str(), &old) == 0) {
    if (::unlink(copy.c_str()) != 0) throw sys_error(copy);
    note_path_removed(copy);
  }
  if (hard_link(path, copy)) {
    note_path_created(copy, PathKind::file);
    return true;
  }
  copy_file_synced(path, copy, st.st_mode & 07777);
  return false;
}

}  // namespace

std::vector<std::string> backup_copy_names(const std::vector<std::string>& files, int n) {
  std::set<std::string> taken = reserved_names(n);
  std::vector<std::string> names;
  for (const std::string& f : files) names.push_back(take_copy_name(taken, base_name(f)));
  return names;
}

std::string backup_copy_name(const std::string& base, int occurrence) {
  if (occurrence <= 1) return base;
  return base + ".~" + std::to_string(occurrence) + "~";
}

void begin_backup_set(BackupSet& b, const std::string& dir, int n) {
  std::string path = dir + "/" + std::to_string(n);
  check_write(b.confinement, path, "create");
  make_directories(b.confinement, path);
  b.backup_directory = path;
  b.uninstall_list.reset();
  b.backed_up_files.clear();
  b.copy_names = reserved_names(n);
  b.saved_strings.clear();
  b.component = n;
  std::string list = path + "/" + uninstall_list_name(n);
  try {
    if (size_of_file(list) > 0)
      fail("[%s] still names the files of an installation that was not removed", list.c_str());
    check_write(b.confinement, list);
    std::string on_disk = resolve_path_for_write(list);
    int fd = ::open(on_disk.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) throw sys_error(list);
    note_path_created(on_disk, PathKind::file);
    b.uninstall_list = std::make_unique<UninstallList>(fd, list);
    // The set and its empty list exist before anything is recorded in them.
    b.uninstall_list->sync();
    sync_directory(directory_of(on_disk));
  } catch (const std::exception& e) {
    b.uninstall_list.reset();
    print_console_and_log("WARNING: unable to open [%s]: %s\nWill be unable to UNINSTALL later.\n",
                          list.c_str(), describe(e).c_str());
  }
}

namespace {

// Backs `name` up as backup_before_write does; `mode` gets the mode of the file found
// there, when it was looked at and is no symbolic link (stat would say the same).
// `linked`: the old file is a regular file kept as a second name of it in the set of a
// component being installed (which is synced as a whole before it counts as installed).
void back_up(BackupSet& b, const std::string& name, std::optional<unsigned>& mode,
             bool* linked = nullptr) {
  if (b.uninstall_list)
    for (unsigned char c : name)
      if (c < 0x20 || c == 0x7f)
        fail("refusing to write [%s]: its name holds a control character",
             c_escape(name).c_str());
  if (!b.backup_directory) return;
  if (b.backed_up_files.count(backup_key(name))) return;
  const std::string path = resolve_path(name);
  struct stat st;
  const bool exists = path_is_listed(path) != false && ::lstat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) fail("[%s] is a directory", name.c_str());
  if (exists && S_ISREG(st.st_mode)) mode = st.st_mode;
  // Every listed name takes a copy name, whether a copy is made or not, so that the
  // names can be found again from the list alone.  A name not listed in the end is free
  // again.
  const std::string copy_name = take_copy_name(b.copy_names, base_name(name));
  struct Untake {
    std::set<std::string>& names;
    std::string name;
    bool keep = false;
    ~Untake() {
      if (!keep) names.erase(name);
    }
  } untake{b.copy_names, upper(copy_name)};
  const std::string copy = *b.backup_directory + "/" + copy_name;
  const std::string copy_on_disk = resolve_path_for_write(copy);
  if (exists) {
    const bool link = make_backup_copy(path, copy_on_disk, st);
    if (linked) *linked = link && S_ISREG(st.st_mode) && b.uninstall_list;
    print_log_or_console("[%s] backed up to [%s]\n", name.c_str(), copy.c_str());
  } else {
    // A stray file under the copy's name (left by a run killed between making a copy and
    // listing it) would be taken for the original.
    struct stat stray;
    if (path_is_listed(copy_on_disk) != false && ::lstat(copy_on_disk.c_str(), &stray) == 0) {
      if (::unlink(copy_on_disk.c_str()) != 0) throw sys_error(copy);
      note_path_removed(copy_on_disk);
    }
  }
  if (b.uninstall_list) b.uninstall_list->append(name + "\n");
  untake.keep = true;
  b.backed_up_files.insert(backup_key(name));
}

}  // namespace

void backup_before_write(BackupSet& set, const std::string& name) {
  std::optional<unsigned> mode;
  back_up(set, name, mode);
}

void restore_backup_copy(const std::string& copy, const std::string& target) {
  const std::string from = resolve_path(copy);
  const std::string to = resolve_path_for_write(target);
  // The target may still be the old file itself (the copy being another name of it):
  // renaming one name of a file over another would do nothing at all.
  struct stat a, b;
  if (::lstat(from.c_str(), &a) == 0 && ::lstat(to.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
      a.st_ino == b.st_ino)
    return;
  const std::string temp = new_temporary_name(to);
  if (hard_link(from, temp)) {
    if (::rename(temp.c_str(), to.c_str()) != 0) {
      int e = errno;
      ::unlink(temp.c_str());
      throw sys_error(target, e);
    }
    note_path_created(to, PathKind::file);
    return;
  }
  struct stat st;
  if (::stat(from.c_str(), &st) != 0) throw sys_error(copy);
  copy_file_synced(from, target, st.st_mode & 07777);
}

std::unique_ptr<AtomicFile> open_output_with_backup(BackupSet& set, const std::string& name,
                                                   bool /*binary*/) {
  check_write(set.confinement, name);
  std::optional<unsigned> mode;
  bool linked = false;
  back_up(set, name, mode, &linked);
  // The old file is not touched (its backup may be another name of it): the new one gets
  // owner write permission when the old one lacked it.
  if (mode) {
    auto out = std::make_unique<AtomicFile>(name, *mode & S_IWUSR ? 0u : S_IWUSR, *mode);
    if (linked) out->exchange_at_commit();
    return out;
  }
  struct stat st;
  unsigned added = 0;
  const std::string path = resolve_path(name);
  const std::optional<bool> listed = path_is_listed(path);
  // A new file of an install is listed in its journal already (see back_up).
  if (listed == false && set.uninstall_list && set.backup_directory)
    return std::make_unique<AtomicFile>(name, 0u, AtomicFile::JournaledNew{});
  if (listed != false && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) &&
      !(st.st_mode & S_IWUSR))
    added = S_IWUSR;
  return std::make_unique<AtomicFile>(name, added);
}

}  // namespace Util
