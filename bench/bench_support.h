// Small helpers shared by the benchmarks: generated game files, timing, child processes.
#pragma once

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace BenchSupport {

// Writes the low two bytes of v, low byte first, and drops the rest: u16(1005), which is 0x03ED,
// gives ED 03. The string is built from a list of chars, so zero bytes stay in it and count
// towards its size.
inline std::string u16(uint32_t v) { return std::string{char(v), char(v >> 8)}; }
inline std::string u32(uint32_t v) {
  return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
}

// Seconds on the steady clock. Its starting point is arbitrary, so just the difference of two
// calls means something; setting the wall clock does not disturb it.
inline double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Replaces the file with exactly these bytes. A failed open or a short write ends the whole
// process with status 1, so callers go on without checking.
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
  // mkdtemp replaces the six X's in place, so it has to work on the string's own buffer. The path
  // comes back without a trailing slash, and removing the directory is left to the caller.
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
  // The + 1 keeps seed 0 from starting the xorshift at zero, a state that the three shifts below
  // would never leave.
  uint32_t x = seed * 2654435761u + 1;
  while (s.size() < n) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s += w[x % 12];
  }
  // The cut falls at n, in the middle of a word if need be, and the digits of the seed then
  // follow: words(1000, 42) has 1002 bytes. A caller that needs an exact length cuts the result,
  // as compressed_archive does.
  s.resize(n);
  return s + std::to_string(seed);
}

// A compressed archive of entries of 4 to 60 KB of item-like bytes (text and numbers, so
// that zlib does real work), `inner_mb` MB inflated, in blocks of 50,000 bytes.
struct CompressedArchive {
  std::string bytes;
  uint32_t entries = 0;
  size_t inner_size = 0;
  std::vector<std::pair<size_t, size_t>> blocks;  // (offset of the zlib data, inflated size)
};

inline CompressedArchive compressed_archive(size_t inner_mb) {
  CompressedArchive a;
  std::vector<uint32_t> sizes;
  size_t total = 0;
  for (uint32_t i = 0; total < inner_mb * 1000000; ++i) {
    // Sizes run from 4000 to 59999 and are the same on each run: entry 0 has 4000 bytes, entry 1
    // has 11919, entry 8 has 4000 + 63352 % 56000 = 11352.
    uint32_t s = 4000 + (i * 7919u) % 56000;
    sizes.push_back(s);
    total += s;
  }
  a.entries = sizes.size();
  // Eight bytes of signature and three numbers make 20, which is why the last number, the place of
  // the file table, is 20.
  std::string inner = "BIFFV1  " + u32(a.entries) + u32(0) + u32(20);
  uint32_t offset = 20 + 16 * a.entries;
  for (uint32_t s : sizes) {
    // One record is 4 + 4 + 4 + 2 + 2 = 16 bytes, the 16 used in the first data offset above.
    // Entries follow each other without gaps, in table order.
    inner += u32(0) + u32(offset) + u32(s) + u16(1005) + u16(0);
    offset += s;
  }
  for (uint32_t i = 0; i < a.entries; ++i) {
    std::string e = words(sizes[i], i);
    for (size_t k = 0; k < e.size(); k += 97) e[k] = char(i + k);
    inner += e.substr(0, sizes[i]);
  }
  const size_t block = 50000;
  a.inner_size = inner.size();
  a.bytes = "BIFCV1.0" + u32(inner.size());
  for (size_t at = 0; at < inner.size(); at += block) {
    size_t n = std::min(block, inner.size() - at);
    // compressBound gives the largest size that n bytes can compress to, so the buffer always
    // suffices. compress2 then sets zlen to the size really used, and the string is cut to it.
    uLongf zlen = compressBound(n);
    std::string z(zlen, '\0');
    compress2(reinterpret_cast<Bytef*>(z.data()), &zlen,
              reinterpret_cast<const Bytef*>(inner.data() + at), n, 6);
    z.resize(zlen);
    a.bytes += u32(n) + u32(zlen);
    // Taken after the two sizes are appended, so it points at the zlib data itself; the four bytes
    // before it hold the compressed size.
    a.blocks.emplace_back(a.bytes.size(), n);
    a.bytes += z;
  }
  return a;
}

struct ChildRun {
  double seconds = 0;
  long max_rss_kb = 0;
  // The raw status of wait4, not an exit code: it needs WIFEXITED and WEXITSTATUS, though 0 does
  // mean a normal exit with code 0.
  int status = -1;
};

// Runs argv with standard input on /dev/null, and standard output and error on /dev/null
// or into the file `output`.
inline ChildRun run_child(const std::vector<std::string>& argv, const std::string& cwd = ".",
                          const std::string& output = "") {
  ChildRun r;
  double t0 = now();
  pid_t pid = fork();
  if (pid == 0) {
    // The directory changes before anything is opened or executed, so a relative `output` or
    // program path is taken from cwd. Failures in the child end with 127.
    if (chdir(cwd.c_str()) != 0) _exit(127);
    FILE* null = std::fopen("/dev/null", "r+");
    FILE* out = output.empty() ? null : std::fopen(output.c_str(), "w");
    if (!out) _exit(127);
    dup2(fileno(null), 0);
    dup2(fileno(out), 1);
    dup2(fileno(out), 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv does not search PATH, so argv[0] must be a path. It returns only on failure, and _exit
    // then leaves without flushing the stdio buffers copied from the parent.
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  struct rusage ru;
  // wait4 gives the resource usage of this one child, where getrusage would mix in the earlier
  // ones.
  wait4(pid, &status, 0, &ru);
  r.seconds = now() - t0;
  r.max_rss_kb = ru.ru_maxrss;
  r.status = status;
  return r;
}

inline std::string self_dir(const char* argv0) {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink does not terminate its result, so the string is built from the length n.
  std::string p = n > 0 ? std::string(buf, n) : std::string(argv0);
  return p.substr(0, p.find_last_of('/'));
}

}  // namespace BenchSupport
