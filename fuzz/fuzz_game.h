// What the fuzz targets that need files share: a scratch game directory removed at exit,
// a small loaded game over it, and the input cut into pieces.
#pragma once

#include <dirent.h>
#include <ftw.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/log.h"
#include "foundation/output.h"
#include "foundation/paths.h"
#include "foundation/files.h"
#include "resources/load.h"
#include "resources/tlk.h"

namespace FuzzGame {

inline void remove_tree(const std::string& dir) {
  ::nftw(
      dir.c_str(), [](const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); },
      16, FTW_DEPTH | FTW_PHYS);
}

// Removes the scratch directories that fuzzers no longer running left in `parent`: the
// fuzzer ends without running exit handlers when its time is up or it finds a crash.
inline void remove_stale_scratch(const std::string& parent) {
  DIR* d = ::opendir(parent.c_str());
  if (!d) return;
  const std::string prefix = "zorvu-fuzz-";
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
      remove_tree(parent + "/" + name);
  }
  ::closedir(d);
}

// The scratch directory, made on first use (named by the process, so that a later run can
// tell it is no longer used) and removed with everything in it at exit.
inline const std::string& scratch() {
  static const std::string dir = [] {
    // In memory where the system offers it: the installer syncs what it writes, which on
    // a disk costs more than the rest of an input.
    std::string parent = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    remove_stale_scratch(parent);
    std::string name = parent + "/zorvu-fuzz-" + std::to_string(::getpid()) + "-XXXXXX";
    if (!::mkdtemp(name.data())) std::abort();
    std::atexit([] { remove_tree(scratch()); });
    return name;
  }();
  return dir;
}

// Discards whatever is written to it.
struct Nowhere : Util::Output {
  void write(std::string_view) override {}
};

// The program's messages go nowhere from now on, through a reporter of the target's own;
// the fuzzer's report stays readable.
inline void silence() {
  static Nowhere nowhere;
  static Util::Reporter quiet(nowhere);
  static Util::ReporterScope scope(quiet);
}

// Ends the run for a broken property, showing `text` and the report of `again` (which
// is expected to fail as the property did) on standard error.
template <typename F>
[[noreturn]] void broken(const std::string& text, F again) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputs("\n----\n", stderr);
  Util::StreamOutput standard_error(stderr, "standard error", false);
  Util::Reporter loud(standard_error);
  Util::ReporterScope scope(loud);
  try {
    again();
  } catch (...) {
  }
  std::abort();
}

// Removes everything inside `dir` (not `dir` itself).
inline void empty_directory(const std::string& dir) {
  ::nftw(
      dir.c_str(),
      [](const char* path, const struct stat*, int, struct FTW* f) {
        return f->level > 0 ? ::remove(path) : 0;
      },
      16, FTW_DEPTH | FTW_PHYS);
  Util::forget_directory_listings();
}

// Writes `bytes` to `path`, making its directories.
inline void put(const std::string& path, std::string_view bytes) {
  for (size_t i = 1; i < path.size(); ++i)
    if (path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0777);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
}

// The input cut at every occurrence of `separator`, at most `most` pieces (the last one
// keeps the rest).
inline std::vector<std::string> pieces(const uint8_t* data, size_t size, std::string_view separator,
                                       size_t most) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> out;
  while (out.size() + 1 < most) {
    size_t at = in.find(separator);
    if (at == std::string_view::npos) break;
    out.emplace_back(in.substr(0, at));
    in.remove_prefix(at + separator.size());
  }
  out.emplace_back(in);
  return out;
}

// A game over `dir` with no KEY, three strings and `dir`/override searched for loose
// resources, made fresh for every input.
// The IDS tables that the game of the input before had parsed, taken over by `g` (a
// target that gives every game the same tables parses them once).
inline void take_ids_tables(std::optional<Load::Game>& before, Load::Game& g) {
  if (before) g.ids_tables = std::move(before->ids_tables);
}

// With `same_ids_tables` the game takes over the IDS tables of the one before.
inline Load::Game& small_game(const std::string& dir, bool same_ids_tables = false) {
  static std::optional<Load::Game> held;
  Load::Game g;
  if (same_ids_tables) take_ids_tables(held, g);
  g.game_dir = dir;
  g.dialog_path = dir + "/dialog.tlk";
  g.override_dirs = {dir + "/override"};
  for (const char* text : {"zero", "one", "two"}) g.dialog.push_back(Tlk::TlkEntry{0, "", 0, 0, text});
  Load::Game& game = held.emplace(std::move(g));
  Tlk::rebuild_text_index(game);
  return game;
}

}  // namespace FuzzGame
