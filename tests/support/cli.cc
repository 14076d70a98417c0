/*
 * Runs the built program as a child process and collects its exit status and output for a test.
 * Standard input, output and error are files in a temporary directory, so a large output cannot
 * block the child while the parent waits for it. Fault injection only edits the options, so it has
 * to come before the run that uses them. The same temporary directory class also holds the files
 * that tests prepare and read back.
 */
#include "support/cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// POSIX leaves declaring this variable to the program.
extern char** environ;

namespace TestSupport {

// Reads bytes unchanged, line ends included. A file that cannot be opened gives an empty string,
// so use TempDir::exists to tell the two apart.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

RunResult run_zorvu(const std::vector<std::string>& args, const RunOptions& options) {
  TempDir io;
  std::string in_path = io / "stdin", out_path = io / "stdout", err_path = io / "stderr";
  io.write("stdin", options.input);

  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    // Splits at the first '=', as a value may contain more of them.
    size_t eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : options.env) {
    if (v) env[k] = *v;
    else env.erase(k);
  }
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : env) env_strings.push_back(k + "=" + v);

  // This is only the name the program sees as argv[0]; the file executed is options.binary.
  std::string program = options.program.empty() ? options.binary : options.program;
  std::vector<std::string> argv_strings{program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());

  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    std::vector<char*> argv, envp;
    for (auto& s : argv_strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    int in = ::open(in_path.c_str(), O_RDONLY);
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The files are opened before chdir, so their paths do not depend on options.cwd, whereas a
    // relative binary is looked up from there. Status 126 means this setup failed and 127 that
    // execve did. _exit keeps the child from running the test program's exit handlers.
    if (in < 0 || out < 0 || err < 0 || ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execve(options.binary.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  // A signal can interrupt the wait, so it is repeated.
  while (::waitpid(pid, &status, 0) < 0) {
  }
  RunResult r;
  // A child killed by signal 9 gives 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = read_file(out_path);
  r.err = read_file(err_path);
  return r;
}

void inject_fault(RunOptions& options, const std::string& fault, const std::string& count_file) {
  options.env["LD_PRELOAD"] = ZORVU_FAULTS_LIB;
  options.env["ZORVU_FAULT"] = fault;
  if (!count_file.empty()) options.env["ZORVU_FAULT_COUNT"] = count_file;
  // A sanitized program wants its runtime first among the libraries.
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.env["ASAN_OPTIONS"] =
      std::string(asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0";
}

TempDir::TempDir() {
  std::string base = std::filesystem::temp_directory_path().string() + "/zorvu-test-XXXXXX";
  // mkdtemp fills in the X's in place, so it needs a writable, null-terminated copy.
  std::vector<char> buf(base.begin(), base.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  // Error codes instead of exceptions, since this is a destructor. Each directory gets its
  // permissions back before the iterator steps into it.
  std::error_code ec;
  // Restore write permission where a test removed it, so that removal succeeds.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    ::chmod(it->path().c_str(), 0755);
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  std::filesystem::path p = std::filesystem::path(path_) / name;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string TempDir::read(const std::string& name) const { return read_file(*this / name); }

bool TempDir::exists(const std::string& name) const {
  return std::filesystem::exists(std::filesystem::path(path_) / name);
}

}  // namespace TestSupport
