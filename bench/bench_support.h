// Small helpers shared by the benchmarks: generated game files, timing, child processes.
#pragma once

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace BenchSupport {

inline std::string u16(uint32_t v) { return std::string{char(v), char(v >> 8)}; }
inline std::string u32(uint32_t v) {
  return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

inline double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline void write_file(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fclose(f);
}

inline std::string make_temp_dir(const char* stem) {
  std::string t = std::string("/tmp/") + stem + "_XXXXXX";
  if (!mkdtemp(t.data())) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return t;
}

// Text made of words, `n` bytes, different per seed.
inline std::string words(size_t n, uint32_t seed) {
  static const char* w[] = {"the ", "sword ", "of ", "Amn ", "glows ", "softly ", "in ",
                            "dark ", "halls ", "where ", "Irenicus ", "waits. "};
  std::string s;
  uint32_t x = seed * 2654435761u + 1;
  while (s.size() < n) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s += w[x % 12];
  }
  s.resize(n);
  return s + std::to_string(seed);
}

struct ChildRun {
  double seconds = 0;
  long max_rss_kb = 0;
  int status = -1;
};

// Runs argv with standard output and error sent to /dev/null.
inline ChildRun run_child(const std::vector<std::string>& argv, const std::string& cwd = ".") {
  ChildRun r;
  double t0 = now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    FILE* null = std::fopen("/dev/null", "w");
    dup2(fileno(null), 1);
    dup2(fileno(null), 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  struct rusage ru;
  wait4(pid, &status, 0, &ru);
  r.seconds = now() - t0;
  r.max_rss_kb = ru.ru_maxrss;
  r.status = status;
  return r;
}

inline std::string self_dir(const char* argv0) {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string p = n > 0 ? std::string(buf, n) : std::string(argv0);
  return p.substr(0, p.find_last_of('/'));
}

}  // namespace BenchSupport
