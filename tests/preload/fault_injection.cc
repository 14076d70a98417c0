// A library preloaded into the program by the tests: it counts the system calls that
// change files (opens for writing, writes, renames, links, unlinks, closes of written files,
// syncs, directory and mode changes) and, at the Nth of them, kills the process or makes
// the call fail with an error, as a full disk or a failing device would.
//
//   ZORVU_FAULT=count            count only
//   ZORVU_FAULT=kill:N           SIGKILL just before the Nth call
//   ZORVU_FAULT=enospc:N         the Nth call fails with ENOSPC (eio:N with EIO)
//   ZORVU_FAULT_COUNT=PATH       at exit, the number of calls counted is written to PATH
//   ZORVU_FAULT_NO_LINKS=1       hard links fail with EPERM, as on a file system without them
//
// Syncs are counted (and may fail) but not carried out: the tests need the order of the
// calls, not the disk's, and a sweep makes thousands of them.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum class Mode { Off, Count, Kill, Fail };

Mode mode = Mode::Off;
long target = 0;
int fail_errno = 0;
long calls = 0;
bool ready = false;
// Descriptors opened for writing: only their writes and closes count.
bool writable[4096];

void setup() {
  if (ready) return;
  ready = true;
  const char* f = std::getenv("ZORVU_FAULT");
  if (!f) return;
  if (std::strcmp(f, "count") == 0) {
    mode = Mode::Count;
    return;
  }
  const char* colon = std::strchr(f, ':');
  if (!colon) return;
  target = std::atol(colon + 1);
  if (std::strncmp(f, "kill:", 5) == 0) mode = Mode::Kill;
  else if (std::strncmp(f, "enospc:", 7) == 0) mode = Mode::Fail, fail_errno = ENOSPC;
  else if (std::strncmp(f, "eio:", 4) == 0) mode = Mode::Fail, fail_errno = EIO;
}

// True when this call is to fail (errno is set).
bool fault() {
  setup();
  if (mode == Mode::Off) return false;
  ++calls;
  if (calls != target) return false;
  if (mode == Mode::Kill) ::raise(SIGKILL);
  if (mode == Mode::Fail) {
    errno = fail_errno;
    return true;
  }
  return false;
}

bool writes(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0; }

void note_fd(int fd, bool w) {
  if (fd >= 0 && fd < 4096) writable[fd] = w;
}

bool is_writable(int fd) { return fd >= 0 && fd < 4096 && writable[fd]; }

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

struct Report {
  ~Report() {
    setup();
    const char* path = std::getenv("ZORVU_FAULT_COUNT");
    if (!path || mode == Mode::Off) return;
    if (FILE* f = std::fopen(path, "w")) {
      std::fprintf(f, "%ld\n", calls);
      std::fclose(f);
    }
  }
} report;

}  // namespace

namespace {

mode_t mode_argument(int flags, va_list ap) {
  return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
}

bool no_links() {
  const char* no = std::getenv("ZORVU_FAULT_NO_LINKS");
  return no && *no == '1';
}

// Such a file system makes no unnamed files either (they are named by a link).
bool refused_unnamed(int flags) {
  if ((flags & O_TMPFILE) != O_TMPFILE || !no_links()) return false;
  errno = EOPNOTSUPP;
  return true;
}

int opened(int fd, int flags) {
  note_fd(fd, writes(flags));
  return fd;
}

}  // namespace

extern "C" {


#define ZORVU_MODE(flags) \
  va_list ap;             \
  va_start(ap, flags);    \
  mode_t m = mode_argument(flags, ap); \
  va_end(ap)

int open(const char* path, int flags, ...) {
  ZORVU_MODE(flags);
  if (refused_unnamed(flags) || (writes(flags) && fault())) return -1;
  return opened(next<int (*)(const char*, int, ...)>("open")(path, flags, m), flags);
}

int open64(const char* path, int flags, ...) {
  ZORVU_MODE(flags);
  if (refused_unnamed(flags) || (writes(flags) && fault())) return -1;
  return opened(next<int (*)(const char*, int, ...)>("open64")(path, flags, m), flags);
}

int openat(int dir, const char* path, int flags, ...) {
  ZORVU_MODE(flags);
  if (refused_unnamed(flags) || (writes(flags) && fault())) return -1;
  return opened(next<int (*)(int, const char*, int, ...)>("openat")(dir, path, flags, m), flags);
}

int openat64(int dir, const char* path, int flags, ...) {
  ZORVU_MODE(flags);
  if (refused_unnamed(flags) || (writes(flags) && fault())) return -1;
  return opened(next<int (*)(int, const char*, int, ...)>("openat64")(dir, path, flags, m),
                flags);
}

#undef ZORVU_MODE

// The checked forms that _FORTIFY_SOURCE builds call.
int __open_2(const char* path, int flags) {
  if (refused_unnamed(flags) || (writes(flags) && fault())) return -1;
  return opened(next<int (*)(const char*, int)>("__open_2")(path, flags), flags);
}

int __open64_2(const char* path, int flags) {
  if (refused_unnamed(flags) || (writes(flags) && fault())) return -1;
  return opened(next<int (*)(const char*, int)>("__open64_2")(path, flags), flags);
}

int mkostemp(char* templ, int flags) {
  if (fault()) return -1;
  int fd = next<int (*)(char*, int)>("mkostemp")(templ, flags);
  note_fd(fd, true);
  return fd;
}

int mkstemp(char* templ) {
  if (fault()) return -1;
  int fd = next<int (*)(char*)>("mkstemp")(templ);
  note_fd(fd, true);
  return fd;
}

ssize_t write(int fd, const void* buf, size_t n) {
  if (is_writable(fd) && fault()) return -1;
  return next<ssize_t (*)(int, const void*, size_t)>("write")(fd, buf, n);
}

int close(int fd) {
  bool w = is_writable(fd);
  note_fd(fd, false);
  int r = next<int (*)(int)>("close")(fd);
  // A failing close has still closed the descriptor.
  if (w && fault()) return -1;
  return r;
}

int rename(const char* from, const char* to) {
  if (fault()) return -1;
  return next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fd1, const char* from, int fd2, const char* to) {
  if (fault()) return -1;
  return next<int (*)(int, const char*, int, const char*)>("renameat")(fd1, from, fd2, to);
}

int renameat2(int fd1, const char* from, int fd2, const char* to, unsigned int flags) {
  if (fault()) return -1;
  return next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(
      fd1, from, fd2, to, flags);
}

int link(const char* from, const char* to) {
  if (fault()) return -1;
  if (const char* no = std::getenv("ZORVU_FAULT_NO_LINKS"); no && *no == '1') {
    errno = EPERM;
    return -1;
  }
  return next<int (*)(const char*, const char*)>("link")(from, to);
}

int linkat(int fd1, const char* from, int fd2, const char* to, int flags) {
  if (fault()) return -1;
  if (no_links()) {
    errno = EPERM;
    return -1;
  }
  return next<int (*)(int, const char*, int, const char*, int)>("linkat")(fd1, from, fd2, to,
                                                                         flags);
}

int unlink(const char* path) {
  if (fault()) return -1;
  return next<int (*)(const char*)>("unlink")(path);
}

int unlinkat(int dir, const char* path, int flags) {
  if (fault()) return -1;
  return next<int (*)(int, const char*, int)>("unlinkat")(dir, path, flags);
}

int rmdir(const char* path) {
  if (fault()) return -1;
  return next<int (*)(const char*)>("rmdir")(path);
}

int mkdir(const char* path, mode_t m) {
  if (fault()) return -1;
  return next<int (*)(const char*, mode_t)>("mkdir")(path, m);
}

int chmod(const char* path, mode_t m) {
  if (fault()) return -1;
  return next<int (*)(const char*, mode_t)>("chmod")(path, m);
}

int fchmod(int fd, mode_t m) {
  if (fault()) return -1;
  return next<int (*)(int, mode_t)>("fchmod")(fd, m);
}

int ftruncate(int fd, off_t len) {
  if (fault()) return -1;
  return next<int (*)(int, off_t)>("ftruncate")(fd, len);
}

int fsync(int) {
  if (fault()) return -1;
  return 0;
}

int fdatasync(int) {
  if (fault()) return -1;
  return 0;
}

int syncfs(int) {
  if (fault()) return -1;
  return 0;
}

}  // extern "C"
