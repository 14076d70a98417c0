// Case-insensitive path resolution over a case-sensitive file system.
//
// Each directory's listing is read once and kept, keyed by the directory's device and
// inode, with its entries grouped under their names folded to lower case (ASCII letters;
// game file names are ASCII).  Files this program creates, renames or removes are entered
// into the listings at once (note_path_created, note_path_removed), and
// forget_directory_listings drops everything (after outside commands).
//
// Two ways of keeping the listings: by default a listing is read again when the
// directory's modification or change time differs from the one seen when it was read, so
// that files added or removed behind our back are noticed (one stat per directory per
// lookup).  During a run of the program (a Disk with trusted listings) the listings are
// taken as true for the whole run: the program itself keeps them so, a directory is found by
// the path it was named by, and a resolved path costs no system call at all.  The listings
// belong to the disk in use (disk.h).

#include "foundation/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/disk.h"

namespace Util {

Disk& disk() { return InUse<Disk>::get(); }

namespace {

// The listings of the disk in use.
std::unordered_map<DirId, Listing, DirIdHash>& cache() { return disk().listings; }
ListingTrust& trust() { return disk().trust; }

bool is_sep(char c) { return c == '/' || c == '\\'; }

std::string fold(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool same_time(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// `dir` as a name to give the system: "" means the current directory.
const char* sys_name(const std::string& dir) { return dir.empty() ? "." : dir.c_str(); }

std::string join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool is_directory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The listing of `dir`, read when missing or stale; nullptr when it cannot be read.
Listing* listing_of(const std::string& dir) {
  ListingTrust& t = trust();
  auto& listings = cache();
  if (t.on) {
    auto known = t.dirs.find(dir);
    if (known != t.dirs.end()) {
      if (!known->second) return nullptr;
      auto it = listings.find(*known->second);
      if (it != listings.end()) return &it->second;
    }
  }
  struct stat st;
  if (stat(sys_name(dir), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (t.on) t.dirs[dir] = std::nullopt;
    return nullptr;
  }
  DirId id{st.st_dev, st.st_ino};
  auto it = listings.find(id);
  if (it != listings.end() &&
      (t.on || (same_time(it->second.mtime, st.st_mtim) && same_time(it->second.ctime, st.st_ctim)))) {
    t.dirs[dir] = id;
    return &it->second;
  }
  DIR* d = opendir(sys_name(dir));
  if (!d) {
    if (it != listings.end()) listings.erase(it);
    if (t.on) t.dirs[dir] = std::nullopt;
    return nullptr;
  }
  Listing fresh;
  fresh.mtime = st.st_mtim;
  fresh.ctime = st.st_ctim;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (e->d_type != DT_UNKNOWN) fresh.kinds.emplace(name, e->d_type);
    fresh.by_folded[fold(name)].push_back(std::move(name));
  }
  closedir(d);
  for (auto& [key, names] : fresh.by_folded) std::sort(names.begin(), names.end());
  Listing& slot = listings[id];
  slot = std::move(fresh);
  if (t.on) t.dirs[dir] = id;
  return &slot;
}

// The name under which `name` exists in `dir`: itself when it exists as written, else an
// entry equal to it without regard to case (a directory first when `want_dir`), else "".
std::string find_entry(const std::string& dir, const std::string& name, bool want_dir) {
  const Listing* l = listing_of(dir);
  if (l) {
    auto it = l->by_folded.find(fold(name));
    if (it != l->by_folded.end()) {
      const std::vector<std::string>& names = it->second;
      if (std::find(names.begin(), names.end(), name) != names.end()) return name;
      if (want_dir && names.size() > 1)
        for (const std::string& n : names)
          if (is_directory(join(dir, n))) return n;
      return names.front();
    }
  }
  // Not listed: with trusted listings it does not exist.  Otherwise (or when the directory
  // cannot be listed) the name as written may still exist, for instance when it was
  // created a moment ago by someone else.
  if (l && trust().on) return "";
  if (exists(join(dir, name))) return name;
  return "";
}

struct SplitPath {
  bool absolute = false;
  bool trailing_sep = false;
  std::vector<std::string> parts;
};

SplitPath split_path(const std::string& path) {
  SplitPath s;
  s.absolute = !path.empty() && is_sep(path[0]);
  s.trailing_sep = !path.empty() && is_sep(path.back());
  size_t i = 0;
  while (i < path.size()) {
    while (i < path.size() && is_sep(path[i])) ++i;
    size_t j = i;
    while (j < path.size() && !is_sep(path[j])) ++j;
    if (j > i) s.parts.emplace_back(path.substr(i, j - i));
    i = j;
  }
  return s;
}

std::string resolve(const std::string& path) {
  if (path.empty()) return path;
  // A path that exists exactly as written (with '/' as its only separator) is the answer;
  // trusted listings answer that without asking the system.
  if (!trust().on && path.find('\\') == std::string::npos && exists(path)) return path;
  SplitPath s = split_path(path);
  std::string out = s.absolute ? "/" : "";
  bool found = true;
  for (size_t i = 0; i < s.parts.size(); ++i) {
    const std::string& part = s.parts[i];
    std::string name = part;
    if (found && part != "." && part != "..") {
      bool last = i + 1 == s.parts.size();
      std::string hit = find_entry(out, part, !last || s.trailing_sep);
      if (hit.empty())
        found = false;  // the rest stays as given
      else
        name = hit;
    }
    out = join(out, name);
  }
  if (s.trailing_sep && !out.empty() && out.back() != '/') out += '/';
  return out;
}

}  // namespace

std::string resolve_path(const std::string& path) { return resolve(path); }

std::string resolve_path_for_write(const std::string& path) { return resolve(path); }

void forget_directory_listings() {
  cache().clear();
  trust().dirs.clear();
  ++trust().generation;
}


namespace {

// The listing of the directory that holds `path` (as written, '\\' taken as '/'), and the
// name of `path` in it; no listing when none is kept.
std::pair<Listing*, std::string> parent_listing(const std::string& path) {
  SplitPath s = split_path(path);
  if (s.parts.empty()) return {nullptr, ""};
  const std::string& name = s.parts.back();
  if (name == "." || name == "..") return {nullptr, ""};
  // The parent as written: the part of `path` before its last component.
  size_t end = path.size();
  while (end > 0 && is_sep(path[end - 1])) --end;
  size_t start = end;
  while (start > 0 && !is_sep(path[start - 1])) --start;
  std::string parent = path.substr(0, start);
  for (char& c : parent)
    if (c == '\\') c = '/';
  ListingTrust& t = trust();
  auto& listings = cache();
  if (t.on) {
    // The parent's listing by the name it was listed under, with or without its slash.
    for (const std::string& key : {parent, parent.size() > 1 && parent.back() == '/'
                                               ? parent.substr(0, parent.size() - 1)
                                               : parent}) {
      auto known = t.dirs.find(key);
      if (known == t.dirs.end() || !known->second) continue;
      auto it = listings.find(*known->second);
      if (it != listings.end()) return {&it->second, name};
    }
  }
  struct stat st;
  if (stat(sys_name(parent), &st) != 0) return {nullptr, ""};
  auto it = listings.find(DirId{st.st_dev, st.st_ino});
  if (it == listings.end()) return {nullptr, ""};
  // Take the directory's new times as current, so that writing many files into a large
  // directory does not read its listing again after each one.
  it->second.mtime = st.st_mtim;
  it->second.ctime = st.st_ctim;
  return {&it->second, name};
}

}  // namespace

void note_path_created(const std::string& path, PathKind kind) {
  // A new directory may be one that was looked for before and not found.
  ListingTrust& t = trust();
  ++t.generation;
  for (auto it = t.dirs.begin(); it != t.dirs.end();)
    it = it->second ? std::next(it) : t.dirs.erase(it);
  auto [l, name] = parent_listing(path);
  if (!l) return;
  std::vector<std::string>& names = l->by_folded[fold(name)];
  if (std::find(names.begin(), names.end(), name) == names.end()) {
    names.push_back(name);
    std::sort(names.begin(), names.end());
  }
  if (kind == PathKind::file)
    l->kinds[name] = DT_REG;
  else if (kind == PathKind::directory)
    l->kinds[name] = DT_DIR;
  else
    l->kinds.erase(name);
}

void note_path_removed(const std::string& path) {
  ++trust().generation;
  auto [l, name] = parent_listing(path);
  if (!l) return;
  auto it = l->by_folded.find(fold(name));
  if (it == l->by_folded.end()) return;
  std::vector<std::string>& names = it->second;
  names.erase(std::remove(names.begin(), names.end(), name), names.end());
  if (names.empty()) l->by_folded.erase(it);
  l->kinds.erase(name);
}

std::optional<bool> path_is_symbolic_link(const std::string& path) {
  if (!trust().on) return std::nullopt;
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return std::nullopt;
  std::string parent = slash == 0 ? "/" : path.substr(0, slash);
  std::string name = path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  Listing* l = listing_of(parent);
  if (!l) return std::nullopt;
  auto it = l->by_folded.find(fold(name));
  if (it == l->by_folded.end() || std::find(it->second.begin(), it->second.end(), name) ==
                                      it->second.end())
    return false;  // not there, so not a link
  auto kind = l->kinds.find(name);
  if (kind == l->kinds.end()) return std::nullopt;
  return kind->second == DT_LNK;
}

const std::string* trusted_current_directory() {
  ListingTrust& t = trust();
  if (!t.on) return nullptr;
  if (t.cwd.empty()) {
    std::vector<char> buf(4096);
    while (!::getcwd(buf.data(), buf.size())) {
      if (errno != ERANGE) return nullptr;
      buf.resize(buf.size() * 2);
    }
    t.cwd = buf.data();
  }
  return &t.cwd;
}

std::optional<unsigned long long> trusted_files_generation() {
  if (!trust().on) return std::nullopt;
  return trust().generation;
}

std::optional<bool> path_is_listed(const std::string& path) {
  if (!trust().on) return std::nullopt;
  auto [l, name] = parent_listing(path);
  if (!l) return std::nullopt;
  auto it = l->by_folded.find(fold(name));
  return it != l->by_folded.end() &&
         std::find(it->second.begin(), it->second.end(), name) != it->second.end();
}

std::optional<bool> path_is_listed_directory(const std::string& path) {
  if (!trust().on) return std::nullopt;
  auto [l, name] = parent_listing(path);
  if (!l) return std::nullopt;
  auto it = l->by_folded.find(fold(name));
  if (it == l->by_folded.end() ||
      std::find(it->second.begin(), it->second.end(), name) == it->second.end())
    return false;
  auto kind = l->kinds.find(name);
  if (kind == l->kinds.end() || (kind->second != DT_REG && kind->second != DT_DIR))
    return std::nullopt;
  return kind->second == DT_DIR;
}

}  // namespace Util
