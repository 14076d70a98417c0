// Whole files read into memory, exact reads and writes, and questions about paths.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace Util {

// An open file descriptor, closed when the object goes.  A writer that must know whether
// the close worked calls close() itself.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { close(); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes it now; the result of the system call (0 when it was closed already).
  int close();

 private:
  int fd_;
};

// ---- files --------------------------------------------------------------------------
inline constexpr long long max_file_size = 16777211;  // 2^24 - 5
// A file read whole into memory, with the messages of the program's file loading: a
// warning for an empty file, an error for one too big, a note in the log.
std::string read_whole_file(const std::string& name);
// The one reader of whole files under read_whole_file, the parsers and setup mode: opens
// `name` (found whatever its case) and fills one buffer, printing nothing.  A directory
// fails with EISDIR, a file above `limit` bytes with "[%s] is too big (%lld bytes)".
std::string read_file_quietly(const std::string& name, long long limit = max_file_size);
void read_exact(size_t total, int fd, char* buffer, const std::string& name);
void write_exact(size_t total, int fd, const char* buffer, const std::string& name);
long long size_of_file(const std::string& name);
bool file_exists(const std::string& name);
bool path_is_directory(const std::string& name);
std::pair<std::string, std::string> split_extension(const std::string& name);
// The last path component (after the last '/' or '\\').
std::string base_name(const std::string& path);
// The names in a directory (found whatever its case), "." and ".." left out, sorted so that
// a run does not depend on the order in which the file system keeps them.  A directory
// that cannot be read fails with Sys_error.
std::vector<std::string> directory_names(const std::string& dir);

}  // namespace Util
