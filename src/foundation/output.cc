#include "foundation/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <tuple>
#include <vector>

#include "foundation/confine.h"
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
  check_write(name);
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
    : AtomicFile(std::move(target), added_mode, std::optional<unsigned>()) {}

AtomicFile::AtomicFile(std::string target, unsigned added_mode, unsigned target_mode)
    : AtomicFile(std::move(target), added_mode, std::optional<unsigned>(target_mode)) {}

AtomicFile::AtomicFile(std::string target, unsigned added_mode,
                       std::optional<unsigned> target_mode)
    : target_(std::move(target)), added_mode_(added_mode) {
  check_write(target_);
  resolved_ = resolve_path_for_write(target_);
  // The new file gets the old one's mode from the start, so that it seldom needs a change.
  struct stat st;
  if (!target_mode && path_is_listed(resolved_) != false && ::stat(resolved_.c_str(), &st) == 0)
    target_mode = st.st_mode;
  wanted_mode_ = target_mode ? ((*target_mode & 07777) | added_mode_) : (0666 & ~current_umask());
  created_mode_ = wanted_mode_ & 0777 & ~current_umask();
  std::tie(fd_, temp_) = create_temporary(resolved_, target_, created_mode_);
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (fd_ >= 0 || closed_) {
    ::unlink(temp_.c_str());
    note_path_removed(temp_);
  }
}

void AtomicFile::write(std::string_view bytes) {
  if (fd_ < 0) throw Failure("write to a closed file [" + target_ + "]");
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
  if (::close(fd) != 0) throw sys_error(target_);
}

void AtomicFile::rename_into_place() {
  if (!closed_) throw Failure("file [" + target_ + "] not complete");
  // A rename that fails is tried once more: one of the files committed together may
  // already be in place, and a passing failure must not leave the two apart.
  if (::rename(temp_.c_str(), resolved_.c_str()) != 0 &&
      ::rename(temp_.c_str(), resolved_.c_str()) != 0)
    throw sys_error(target_);
  closed_ = false;
  note_path_removed(temp_);
  note_path_created(resolved_, PathKind::file);
}

void AtomicFile::commit(bool durable) {
  close_complete(durable);
  rename_into_place();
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
