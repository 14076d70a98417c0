#include "foundation/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <tuple>
#include <vector>

#include "foundation/durable.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/format.h"
#include "foundation/paths.h"

namespace Util {

void Output::printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string msg = vformat(fmt, ap);
  va_end(ap);
  write(msg);
}

StreamOutput::StreamOutput(FILE* f, std::string name, bool owned)
    : f_(f), name_(std::move(name)), owned_(owned) {}

StreamOutput::~StreamOutput() {
  if (owned_ && f_) std::fclose(f_);
}

void StreamOutput::write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), f_) != bytes.size()) throw sys_error(name_);
}

void StreamOutput::flush() {
  if (std::fflush(f_) != 0) throw sys_error(name_);
}

std::unique_ptr<StreamOutput> StreamOutput::open(const std::string& name, bool append) {
  std::string path = resolve_path_for_write(name);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC),
                  0666);
  if (fd < 0) throw sys_error(name);
  FILE* f = ::fdopen(fd, append ? "a" : "w");
  if (!f) {
    int e = errno;
    ::close(fd);
    throw sys_error(name, e);
  }
  note_path_created(path, PathKind::file);
  return std::make_unique<StreamOutput>(f, name, true);
}

Output& standard_output() {
  static StreamOutput out(stdout, "standard output", false);
  return out;
}

namespace {

// The program never changes its umask: it is asked once.
mode_t current_umask() {
  static const mode_t mask = [] {
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  return mask;
}

}  // namespace

AtomicFile::AtomicFile(std::string target, unsigned added_mode)
    : AtomicFile(std::move(target), added_mode, std::optional<unsigned>(), false) {}

AtomicFile::AtomicFile(std::string target, unsigned added_mode, unsigned target_mode)
    : AtomicFile(std::move(target), added_mode, std::optional<unsigned>(target_mode), false) {}

AtomicFile::AtomicFile(std::string target, unsigned added_mode, JournaledNew)
    : AtomicFile(std::move(target), added_mode, std::optional<unsigned>(), true) {}

AtomicFile::AtomicFile(std::string target, unsigned added_mode,
                       std::optional<unsigned> target_mode, bool in_place_when_new)
    : target_(std::move(target)), added_mode_(added_mode) {
  resolved_ = resolve_path_for_write(target_);
  // The new file gets the old one's mode from the start, so that it seldom needs a change.
  struct stat st;
  if (!target_mode && path_is_listed(resolved_) != false && ::stat(resolved_.c_str(), &st) == 0)
    target_mode = st.st_mode;
  wanted_mode_ = target_mode ? ((*target_mode & 07777) | added_mode_) : (0666 & ~current_umask());
  created_mode_ = wanted_mode_ & 0777 & ~current_umask();
  // A new file (nothing there, as the listings know) is written without a name and given
  // its name at the commit: one change to the directory instead of a creation and a
  // rename, and nothing is left behind when the run ends before.
  const bool is_new = !target_mode && path_is_listed(resolved_) == false;
  if (is_new && in_place_when_new)
    in_place_ = true;
  else
    open_for_writing(is_new);
}

void AtomicFile::open_for_writing(bool unnamed_first) {
  in_place_ = false;
  if (unnamed_first) fd_ = open_unnamed();
  if (fd_ >= 0)
    unnamed_ = true;
  else
    std::tie(fd_, temp_) = create_temporary(resolved_, target_, created_mode_);
}

// The whole file, at once, under the target's name; false (nothing made) when the name
// has been taken since it was looked for.  A file that cannot be completed is removed.
bool AtomicFile::create_in_place() {
  int fd = ::open(resolved_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                  static_cast<mode_t>(created_mode_));
  if (fd < 0) {
    if (errno == EEXIST) return false;
    throw sys_error(target_);
  }
  note_path_created(resolved_, PathKind::file);
  fd_ = fd;
  try {
    write_pending();
    give_mode();
  } catch (...) {
    ::close(fd);
    fd_ = -1;
    if (::unlink(resolved_.c_str()) == 0) note_path_removed(resolved_);
    throw;
  }
  fd_ = -1;
  if (::close(fd) != 0) {
    int e = errno;
    if (::unlink(resolved_.c_str()) == 0) note_path_removed(resolved_);
    throw sys_error(target_, e);
  }
  made_in_place_ = true;
  return true;
}

namespace {

// Where an unnamed file is found by its descriptor to be linked into place.
std::string descriptor_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool unnamed_files_possible() {
  static const bool possible = ::access("/proc/self/fd", X_OK) == 0;
  return possible;
}

}  // namespace

int AtomicFile::open_unnamed() {
#ifdef O_TMPFILE
  if (!unnamed_files_possible()) return -1;
  const std::string dir = directory_of(resolved_);
  // Where the system or the file system cannot make one, a named temporary file is used.
  return ::open(dir.empty() ? "." : dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC,
                static_cast<mode_t>(created_mode_));
#else
  return -1;
#endif
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (in_place_ || made_in_place_) return;  // nothing made yet, or the file is in place
  if (unnamed_) {
    if (path_fd_ >= 0) ::close(path_fd_);
    return;
  }
  if (fd_ >= 0 || closed_) {
    ::unlink(temp_.c_str());
    note_path_removed(temp_);
  }
}

void AtomicFile::write(std::string_view bytes) {
  if (in_place_ && pending_.size() + bytes.size() >= piece_size) open_for_writing(true);
  if (fd_ < 0 && !in_place_) throw Failure("write to a closed file [" + target_ + "]");
  if (pending_.size() + bytes.size() < piece_size) {
    pending_.append(bytes);
    return;
  }
  write_pending();
  if (bytes.size() >= piece_size)
    write_exact(bytes.size(), fd_, bytes.data(), target_);
  else
    pending_.assign(bytes);
}

void AtomicFile::write_pending() {
  if (pending_.empty()) return;
  write_exact(pending_.size(), fd_, pending_.data(), target_);
  pending_.clear();
}

void AtomicFile::give_mode() {
  const unsigned mode = has_mode_ ? mode_ : wanted_mode_;
  if (mode != created_mode_ && ::fchmod(fd_, static_cast<mode_t>(mode)) != 0)
    throw sys_error(target_);
}

void AtomicFile::close_complete(bool durable) {
  if (in_place_) {
    in_place_ = false;
    if (!durable && create_in_place()) {
      closed_ = true;
      return;
    }
    open_for_writing(true);  // a durable commit, or the name was taken meanwhile
  }
  if (fd_ < 0) throw Failure("file [" + target_ + "] already closed");
  write_pending();
  give_mode();
  int fd = fd_;
  fd_ = -1;
  closed_ = true;  // the destructor removes the temporary file from now on
  if (durable) {
    try {
      sync_descriptor(fd, target_);
    } catch (...) {
      ::close(fd);
      throw;
    }
  }
  // An unnamed file is held by a second descriptor, so that closing the written one is
  // checked before the file takes its name.
  if (unnamed_) {
    path_fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (path_fd_ < 0) {
      int e = errno;
      ::close(fd);
      throw sys_error(target_, e);
    }
  }
  if (::close(fd) != 0) throw sys_error(target_);
}

int AtomicFile::link_unnamed(const std::string& to) {
  // Straight from the descriptor where the process may (it takes a capability), else
  // through its name under /proc.
  static bool from_descriptor = true;
  if (from_descriptor) {
    if (::linkat(path_fd_, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT && errno != EPERM && errno != EINVAL) return -1;
    from_descriptor = false;
  }
  return ::linkat(AT_FDCWD, descriptor_path(path_fd_).c_str(), AT_FDCWD, to.c_str(),
                  AT_SYMLINK_FOLLOW);
}

void AtomicFile::name_temporary() {
  if (!unnamed_ || !closed_) return;
  const std::string temp = new_temporary_name(resolved_);
  if (link_unnamed(temp) != 0) throw sys_error(target_);
  note_path_created(temp, PathKind::file);
  ::close(path_fd_);
  path_fd_ = -1;
  unnamed_ = false;
  temp_ = temp;
}

void AtomicFile::rename_into_place() {
  if (!closed_) throw Failure("file [" + target_ + "] not complete");
  if (made_in_place_) {
    closed_ = false;
    return;
  }
  if (unnamed_) {
    // Tried twice as a rename is; a file that has come under the name since it was looked
    // for is replaced as a rename would replace it.
    if (link_unnamed(resolved_) != 0) {
      if (errno == EEXIST) {
        name_temporary();
      } else if (link_unnamed(resolved_) != 0) {
        if (errno != EEXIST) throw sys_error(target_);
        name_temporary();
      }
    }
    if (unnamed_) {
      ::close(path_fd_);
      path_fd_ = -1;
      unnamed_ = false;
      closed_ = false;
      note_path_created(resolved_, PathKind::file);
      return;
    }
  }
  // A rename that fails is tried once more: one of the files committed together may
  // already be in place, and a passing failure must not leave the two apart.
  if (::rename(temp_.c_str(), resolved_.c_str()) != 0 &&
      ::rename(temp_.c_str(), resolved_.c_str()) != 0)
    throw sys_error(target_);
  closed_ = false;
  note_path_removed(temp_);
  note_path_created(resolved_, PathKind::file);
}

bool AtomicFile::exchange_into_place() {
#ifdef RENAME_EXCHANGE
  // Where the system or the file system cannot exchange names, the rename does.
  static bool possible = true;
  if (!exchange_ || unnamed_ || !closed_ || !possible) return false;
  if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, resolved_.c_str(), RENAME_EXCHANGE) != 0) {
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP || errno == EOPNOTSUPP)
      possible = false;
    // (A target gone since it was looked at is made by the rename as before.)
    return false;
  }
  note_path_created(resolved_, PathKind::file);
  // The temporary name now holds the old file; until it is gone the destructor removes it
  // too, and a run killed here leaves it to the next one as any temporary file.
  if (::unlink(temp_.c_str()) != 0 && ::unlink(temp_.c_str()) != 0) throw sys_error(target_);
  closed_ = false;
  note_path_removed(temp_);
  release_temporary_name(temp_);
  return true;
#else
  return false;
#endif
}

void AtomicFile::commit(bool durable) {
  close_complete(durable);
  if (!exchange_into_place()) rename_into_place();
  if (durable) sync_directory(directory_of(resolved_));
}


void commit_together(const std::vector<AtomicFile*>& files) {
  if (files.size() == 1) {
    files[0]->commit(true);
    return;
  }
  // Everything that may fail comes before the first rename.
  std::vector<std::pair<std::string, std::string>> moves;
  for (AtomicFile* f : files) {
    f->close_complete(true);
    // The next run finishes the renames by the temporary files' names.
    f->name_temporary();
    moves.emplace_back(f->temporary(), f->path_on_disk());
  }
  register_renames(moves);
  for (AtomicFile* f : files) f->rename_into_place();
  for (AtomicFile* f : files) sync_directory(directory_of(f->path_on_disk()));
}

void write_file_atomically(const std::string& name, std::string_view bytes, bool durable) {
  AtomicFile f(name);
  f.write(bytes);
  f.commit(durable);
}

}  // namespace Util
