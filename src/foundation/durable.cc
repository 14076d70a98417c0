/*
 * Syncs data to disk and keeps a register from which a later run can clean up after a killed one.
 * remove_stale_temporaries works through old registers and switches registering on; from then on
 * the first temporary name opens this run's register, and each directory is written there before a
 * name in it is handed out. Groups of renames are recorded before they are made, and
 * close_temporary_register deletes the file and resets the state. That state belongs to the disk
 * in use, and files made or removed here are noted for its listings.
 */
#include "foundation/durable.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "foundation/disk.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/paths.h"

namespace Util {

void sync_descriptor(int fd, const std::string& name) {
  flush_log();
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    // File systems that cannot sync (some special ones) have nothing to lose.
    if (errno == EINVAL || errno == EROFS) return;
    throw sys_error(name);
  }
}

std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  // "/x" must give "/", because an empty result stands for the current directory.
  return slash == 0 ? "/" : path.substr(0, slash);
}

namespace {

int open_directory(const std::string& dir) {
  return ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

void sync_directory(const std::string& dir) {
  FileDescriptor directory(open_directory(dir));
  if (directory.get() < 0) throw sys_error(dir.empty() ? "." : dir);
  sync_descriptor(directory.get(), dir.empty() ? "." : dir);
}

void sync_file_system(const std::string& path) {
  flush_log();
  struct stat st;
  // For a file, or a path that does not exist, the parent directory is opened instead; it serves
  // to reach the file system.
  std::string dir = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? path : directory_of(path);
  int fd = open_directory(dir);
  if (fd < 0) throw sys_error(dir.empty() ? "." : dir);
  int r = ::syncfs(fd);
  // Saved at once, since close may change errno.
  int e = errno;
  ::close(fd);
  if (r != 0) {
    // A kernel without syncfs gets the broader sync of all file systems.
    if (e == ENOSYS) {
      ::sync();
      return;
    }
    throw sys_error(dir.empty() ? "." : dir, e);
  }
}

bool hard_link(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) == 0) return true;
  // These errors say that this link cannot be made here, EMLINK that the file already has as many
  // names as allowed; a caller can then choose another way.
  switch (errno) {
    case EXDEV:
    case EPERM:
    case EMLINK:
    case ENOTSUP:
    case ENOSYS:
      return false;
    default:
      throw sys_error(to);
  }
}

// ---- the register of temporary files ---------------------------------------------------

namespace {

constexpr std::string_view register_prefix = ".zorvu-temporaries.";

std::string random_token();

// The register of the disk in use.
TemporaryRegister& the_register() { return disk().temporaries; }

// The register of this run, opened when the first temporary file is made; -1 when the
// current directory cannot hold it (the temporary files are then still removed on every
// normal path, only not after a kill).
int register_fd() {
  TemporaryRegister& r = the_register();
  if (!r.wanted) return -1;
  if (!r.tried) {
    // Set before the open, so a directory that refuses the register is asked only once and the
    // descriptor stays -1.
    r.tried = true;
    r.name = std::string(register_prefix) + std::to_string(::getpid());
    r.fd = ::open(r.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0666);
    if (r.fd >= 0) {
      note_path_created(r.name, PathKind::file);
      // The token goes first, since the cleanup recognises this run's files by it; registered_name
      // has chosen it before opening the register.
      std::string line = "token\t" + r.token + "\n";
      // A register without its whole token line could not identify files, so it is dropped and the
      // run goes on without one.
      if (::write(r.fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        ::close(r.fd);
        r.fd = -1;
        if (::unlink(r.name.c_str()) == 0) note_path_removed(r.name);
      }
    }
  }
  return r.fd;
}

std::string random_token() {
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[8];
  // GRND_NONBLOCK fails instead of waiting for the random pool. The token then comes from the
  // process number and the time, which is enough to tell runs apart.
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != sizeof bytes) {
    unsigned long long x = static_cast<unsigned long long>(::getpid()) * 2654435761u ^
                           static_cast<unsigned long long>(::time(nullptr));
    for (unsigned char& b : bytes) {
      x = x * 6364136223846793005u + 1442695040888963407u;
      // The low bits of such a generator repeat with short periods, so higher ones are taken.
      b = static_cast<unsigned char>(x >> 33);
    }
  }
  std::string s;
  // sizeof counts the closing NUL; without the - 1 it could end up in a file name.
  for (unsigned char b : bytes) s += letters[b % (sizeof letters - 1)];
  return s;
}

bool process_alive(long pid) {
  // kill treats zero and negative numbers as process groups; atol also gives 0 for a register name
  // with no number.
  if (pid <= 0) return false;
  // Signal 0 only tests for existence, and EPERM means the process exists under another user.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

namespace {

// The directory part of `path` with its final slash, as the register keys directories:
// empty for a name in the current directory.
std::string register_directory(const std::string& path) {
  const size_t slash = path.rfind('/');
  return path.substr(0, slash == std::string::npos ? 0 : slash + 1);
}

// A fresh temporary name beside `target`, its directory in the register.
std::string registered_name(const std::string& target, const std::string& name) {
  TemporaryRegister& r = the_register();
  if (r.token.empty()) r.token = random_token();
  const std::string dir = register_directory(target);
  int reg = register_fd();
  // The directory is recorded once, and before its name is returned, so a kill cannot leave a
  // registered run's file in an unlisted directory.
  if (reg >= 0 && !r.dirs.count(dir)) {
    std::string line = "dir\t" + escape_field(dir) + "\n";
    if (::write(reg, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      throw sys_error(name);
    r.dirs.insert(dir);
  }
  if (auto free = r.released.find(dir); free != r.released.end() && !free->second.empty()) {
    std::string temp = std::move(free->second.back());
    free->second.pop_back();
    return temp;
  }
  // Target "data/x.bin" with token T and a third new name gives "data/.x.bin.tmp-T-3". The cleanup
  // looks for the leading dot and the ".tmp-T-" part, so both places must change together.
  return dir + "." + target.substr(dir.size()) + ".tmp-" + r.token + "-" + std::to_string(++r.made);
}

}  // namespace

std::string escape_field(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    // '%' is escaped too, so that decoding is exact: a tab followed by '%' becomes "%09%25".
    if (c < 0x20 || c == 0x7f || c == '%') out += format("%%%02X", c);
    else out += static_cast<char>(c);
  }
  return out;
}

std::string unescape_field(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A '%' with fewer than two characters after it is copied as it stands.
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string new_temporary_name(const std::string& target) {
  // As many tries as create_temporary makes: a name the system reads differently (one
  // holding a NUL byte names an existing directory) must not keep us here for ever.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = registered_name(target, target);
    struct stat st;
    // lstat sees a dangling link as an existing name. The name is only found free, not reserved,
    // so the caller's own creation must still fail if it has appeared meanwhile.
    if (::lstat(temp.c_str(), &st) != 0) return temp;
  }
  throw sys_error(target, EEXIST);
}

std::pair<int, std::string> create_temporary(const std::string& target, const std::string& name,
                                             unsigned mode) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temp = registered_name(target, name);
    // O_EXCL never opens an existing file or follows a link at that name; on EEXIST the next try
    // takes another name.
    int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd >= 0) return {fd, temp};
    if (errno != EEXIST) throw sys_error(name);
  }
  throw sys_error(name, EEXIST);
}

void release_temporary_name(const std::string& temp) {
  // A name in a rename line must not come here: after a kill, the next run would move whatever
  // file then bore it.
  the_register().released[register_directory(temp)].push_back(temp);
}

void register_renames(const std::vector<std::pair<std::string, std::string>>& moves) {
  int reg = register_fd();
  if (reg < 0) return;
  // One line, written with one call: a group is there whole or not at all.
  std::string line = "rename";
  // Moves a to b and c to d become one line of five tab-separated fields: rename, a, b, c, d.
  for (const auto& [from, to] : moves) line += "\t" + escape_field(from) + "\t" + escape_field(to);
  line += "\n";
  if (::write(reg, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    throw sys_error(the_register().name);
  // The line must be on disk before the caller makes its first rename, or a crash could leave a
  // half-made group with no record.
  sync_descriptor(reg, the_register().name);
}

void remove_stale_temporaries() {
  // Set before the directory is read, so this run registers its own files even if the listing
  // fails.
  the_register().wanted = true;
  DIR* d = ::opendir(".");
  if (!d) return;
  std::vector<std::string> registers;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n.substr(0, register_prefix.size()) != register_prefix) continue;
    long pid = std::atol(std::string(n.substr(register_prefix.size())).c_str());
    // (A register under this process's number is an older process's until this one
    // makes its own.)
    if ((pid == ::getpid() && the_register().tried) || (pid != ::getpid() && process_alive(pid)))
      continue;
    registers.emplace_back(n);
  }
  ::closedir(d);
  // Names were collected first, so files are not renamed or deleted while the directory is still
  // being read.
  for (const std::string& reg : registers) {
    std::FILE* f = std::fopen(reg.c_str(), "rb");
    if (!f) continue;
    std::string text;
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
    std::fclose(f);
    // Turns false when a rename or deletion fails; the register then stays for a later run to try
    // again.
    bool all_gone = true;
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) break;  // cut short by the crash
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    // Renames that were to be made together are finished first; then whatever temporary
    // file of that run is left in its directories goes.
    std::string token;
    std::vector<std::string> dirs;
    for (const std::string& line : lines) {
      std::vector<std::string> f;
      for (size_t s = 0;;) {
        size_t tab = line.find('\t', s);
        // Splitting comes before unescaping, so a tab inside a name does not act as a separator.
        f.push_back(unescape_field(line.substr(s, tab == std::string::npos ? tab : tab - s)));
        if (tab == std::string::npos) break;
        s = tab + 1;
      }
      if (f[0] == "token" && f.size() == 2) token = f[1];
      if (f[0] == "dir" && f.size() == 2) dirs.push_back(f[1]);
      if (f[0] != "rename") continue;
      for (size_t k = 1; k + 1 < f.size(); k += 2) {
        struct stat st;
        // A missing source is taken as a rename already made, which lets an interrupted cleanup be
        // repeated.
        if (::lstat(f[k].c_str(), &st) != 0) continue;
        if (::rename(f[k].c_str(), f[k + 1].c_str()) == 0) {
          note_path_removed(f[k]);
          note_path_created(f[k + 1], PathKind::file);
          print_console_and_log("Finished writing [%s], interrupted with the files written with it\n",
                                f[k + 1].c_str());
        } else {
          all_gone = false;
        }
      }
    }
    const std::string mark = ".tmp-" + token + "-";
    for (const std::string& dir : dirs) {
      // Without a token the mark belongs to no particular run, so nothing is deleted.
      if (token.empty()) break;
      DIR* dd = ::opendir(dir.empty() ? "." : dir.c_str());
      if (!dd) continue;
      std::vector<std::string> found;
      while (dirent* e = ::readdir(dd)) {
        std::string n = e->d_name;
        if (n.size() > mark.size() && n[0] == '.' && n.find(mark) != std::string::npos)
          found.push_back(dir + n);
      }
      ::closedir(dd);
      for (const std::string& temp : found) {
        struct stat st;
        // Links and directories are left alone, even if their names carry the mark.
        if (::lstat(temp.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlink(temp.c_str()) == 0) {
          note_path_removed(temp);
          print_console_and_log("Removed [%s], left by an interrupted run\n", temp.c_str());
        } else {
          all_gone = false;
        }
      }
    }
    // The register goes last: a kill during the cleanup still leaves the list for the next run.
    if (all_gone && ::unlink(reg.c_str()) == 0) note_path_removed(reg);
  }
}

Disk::~Disk() {
  if (temporaries.fd >= 0) ::close(temporaries.fd);
}

void close_temporary_register() {
  TemporaryRegister& r = the_register();
  if (r.fd >= 0) {
    ::close(r.fd);
    if (::unlink(r.name.c_str()) == 0) note_path_removed(r.name);
  }
  // This also clears `wanted`, the token and the released names, so later temporary files are
  // unregistered until remove_stale_temporaries runs again.
  r = TemporaryRegister{};
}

}  // namespace Util
