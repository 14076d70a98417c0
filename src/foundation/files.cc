#include "foundation/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "foundation/failure.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "foundation/stats.h"

namespace Util {

// ---- files --------------------------------------------------------------------------

namespace {

// Moves exactly `total` bytes with `transfer` (read or write), which may move fewer.
template <typename Buffer, typename Transfer>
void transfer_exact(size_t total, int fd, Buffer buffer, const std::string& name,
                    const char* verb, Transfer transfer) {
  size_t done = 0;
  while (done < total) {
    ssize_t n = transfer(fd, buffer + done, total - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw sys_error(name);
    }
    if (n == 0) fail("%s %zu of %zu bytes from [%s]", verb, done, total, name.c_str());
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void read_exact(size_t total, int fd, char* buffer, const std::string& name) {
  transfer_exact(total, fd, buffer, name, "read", ::read);
}

void write_exact(size_t total, int fd, const char* buffer, const std::string& name) {
  transfer_exact(total, fd, buffer, name, "write", ::write);
}

int FileDescriptor::close() {
  if (fd_ < 0) return 0;
  int fd = fd_;
  fd_ = -1;
  return ::close(fd);
}

namespace {

// Makes the whole pages of a large buffer about to be filled resident in one step, instead
// of one fault for each page as it is first written.  Only advice: a system without it
// faults them in as usual.
void populate(char* p, size_t n) {
#ifdef MADV_POPULATE_WRITE
  constexpr size_t page = 4096;
  if (n < 64 * page) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~uintptr_t{page - 1};
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) & ~uintptr_t{page - 1};
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)n;
#endif
}

// The bytes of the file open as `fd`, which fstat says is `st`.
std::string read_open_file(int fd, const struct stat& st, const std::string& name,
                           long long limit) {
  if (S_ISDIR(st.st_mode)) throw sys_error(name, EISDIR);
  if (st.st_size > limit)
    fail("[%s] is too big (%lld bytes)", name.c_str(), static_cast<long long>(st.st_size));
  std::string bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  populate(bytes.data(), static_cast<size_t>(st.st_size));
  bytes.resize(static_cast<size_t>(st.st_size));
  read_exact(bytes.size(), fd, bytes.data(), name);
  return bytes;
}

}  // namespace

std::string read_file_quietly(const std::string& name, long long limit) {
  FileDescriptor file(::open(resolve_path(name).c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) throw sys_error(name);
  struct stat st;
  if (::fstat(file.get(), &st) != 0) throw sys_error(name);
  return read_open_file(file.get(), st, name, limit);
}

std::string read_whole_file(const std::string& name) {
  Stats::Section section("loading files");
  try {
    std::string path = resolve_path(name);
    // Opened first and asked through the descriptor (a FIFO or a device opens without
    // waiting and without becoming the terminal); one that cannot be opened is asked by
    // its name, as its size alone may be all that is needed.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat st;
    const bool opened = file.get() >= 0 && ::fstat(file.get(), &st) == 0;
    if (!opened && ::stat(path.c_str(), &st) != 0) throw sys_error(name);
    long long size = static_cast<long long>(st.st_size);
    std::string buffer;
    if (size == 0) {
      print_console_and_log("WARNING: [%s] is a 0 byte file\n", name.c_str());
    } else if (size < 0) {
      print_console_and_log("ERROR: [%s] has reported size %lld\n", name.c_str(), size);
      fail("error loading %s", name.c_str());
    } else if (size > max_file_size) {
      print_console_and_log("ERROR: [%s] has size %lld: TOO BIG FOR ZORVU (max %lld)\n",
                            name.c_str(), size, max_file_size);
      fail("error loading %s", name.c_str());
    }
    if (size > 0)
      buffer = opened && S_ISREG(st.st_mode) ? read_open_file(file.get(), st, name, max_file_size)
                                             : read_file_quietly(name);
    print_log_only("[%s] loaded, %lld bytes\n", name.c_str(), size);
    section.done();
    return buffer;
  } catch (...) {
    print_console_and_log("ERROR: error loading [%s]\n", name.c_str());
    throw;
  }
}

long long size_of_file(const std::string& name) {
  struct stat st;
  std::string path = resolve_path(name);
  if (path_is_listed(path) == false || ::stat(path.c_str(), &st) != 0) return 0;
  if (S_ISDIR(st.st_mode)) return 0;
  return static_cast<long long>(st.st_size);
}

bool file_exists(const std::string& name) {
  struct stat st;
  std::string path = resolve_path(name);
  if (std::optional<bool> listed = path_is_listed(path)) return *listed;
  return ::stat(path.c_str(), &st) == 0;
}

bool path_is_directory(const std::string& name) {
  struct stat st;
  std::string path = resolve_path(name);
  if (std::optional<bool> listed = path_is_listed_directory(path)) return *listed;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::pair<std::string, std::string> split_extension(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {name, ""};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

std::string base_name(const std::string& path) {
  size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::vector<std::string> directory_names(const std::string& dir) {
  DIR* d = ::opendir(resolve_path(dir).c_str());
  if (!d) throw sys_error(dir);
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace Util
