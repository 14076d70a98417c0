// Running the built program in a test: its arguments, environment, standard input and
// working directory, and what it printed.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

struct RunResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;  // standard output
  std::string err;  // standard error
};

struct RunOptions {
  std::string cwd = ".";
  std::string input;                                   // standard input
  std::map<std::string, std::optional<std::string>> env;  // nullopt removes a variable
  std::string program;                                 // argv[0]; default: the built program
  std::string binary = ZORVU_BIN;                      // what runs: the built program
};

RunResult run_zorvu(const std::vector<std::string>& args, const RunOptions& options = {});

// Makes the run fail or die at a chosen system call that changes files (the preloaded
// library of tests/preload): "kill:N", "enospc:N", "eio:N", or "count" with the number of
// calls written to `count_file`.
void inject_fault(RunOptions& options, const std::string& fault, const std::string& count_file = "");

// Whether `output` holds `piece` (what a run printed, or a file it wrote).
inline bool contains(const std::string& output, const std::string& piece) {
  return output.find(piece) != std::string::npos;
}

// A fresh empty directory, removed (with its contents) when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Writes `bytes` to `name` (relative to the directory), creating directories.
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::string path_;
};

std::string read_file(const std::string& path);

}  // namespace TestSupport
