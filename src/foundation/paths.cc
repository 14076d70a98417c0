// Case-insensitive path resolution over a case-sensitive file system.
//
// Each directory's listing is read once and kept, keyed by the directory's device and
// inode, with its entries grouped under their names folded to lower case (ASCII letters;
// game file names are ASCII).  A listing is read again when the directory's modification
// or change time differs from the one seen when it was read, so files added or removed
// behind our back are noticed too; files this program creates are added at once through
// note_path_created, and forget_directory_listings drops everything (after outside
// commands).

#include "foundation/paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Util {

namespace {

struct DirId {
  dev_t dev;
  ino_t ino;
  bool operator==(const DirId&) const = default;
};

struct DirIdHash {
  size_t operator()(const DirId& d) const {
    return std::hash<unsigned long long>()(static_cast<unsigned long long>(d.ino) * 1000003u ^
                                           static_cast<unsigned long long>(d.dev));
  }
};

struct Listing {
  timespec mtime{}, ctime{};
  // Folded name -> the entries with that folded name, in byte order.
  std::unordered_map<std::string, std::vector<std::string>> by_folded;
};

std::unordered_map<DirId, Listing, DirIdHash>& cache() {
  static std::unordered_map<DirId, Listing, DirIdHash> listings;
  return listings;
}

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
const Listing* listing_of(const std::string& dir) {
  struct stat st;
  if (stat(sys_name(dir), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
  DirId id{st.st_dev, st.st_ino};
  auto& listings = cache();
  auto it = listings.find(id);
  if (it != listings.end() && same_time(it->second.mtime, st.st_mtim) &&
      same_time(it->second.ctime, st.st_ctim))
    return &it->second;
  DIR* d = opendir(sys_name(dir));
  if (!d) {
    if (it != listings.end()) listings.erase(it);
    return nullptr;
  }
  Listing fresh;
  fresh.mtime = st.st_mtim;
  fresh.ctime = st.st_ctim;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    fresh.by_folded[fold(name)].push_back(std::move(name));
  }
  closedir(d);
  for (auto& [key, names] : fresh.by_folded) std::sort(names.begin(), names.end());
  Listing& slot = listings[id];
  slot = std::move(fresh);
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
  // Not listed (or the directory cannot be listed): the name as written may still exist,
  // for instance when it was created a moment ago by someone else.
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
  // A path that exists exactly as written (with '/' as its only separator) is the answer.
  if (path.find('\\') == std::string::npos && exists(path)) return path;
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

void forget_directory_listings() { cache().clear(); }

void note_path_created(const std::string& path) {
  SplitPath s = split_path(path);
  if (s.parts.empty()) return;
  const std::string& name = s.parts.back();
  if (name == "." || name == "..") return;
  // The parent as written: the part of `path` before its last component.
  size_t end = path.size();
  while (end > 0 && is_sep(path[end - 1])) --end;
  size_t start = end;
  while (start > 0 && !is_sep(path[start - 1])) --start;
  std::string parent = path.substr(0, start);
  for (char& c : parent)
    if (c == '\\') c = '/';
  struct stat st;
  if (stat(sys_name(parent), &st) != 0) return;
  auto& listings = cache();
  auto it = listings.find(DirId{st.st_dev, st.st_ino});
  if (it == listings.end()) return;
  Listing& l = it->second;
  // Add the entry and take the directory's new times as current, so that writing many
  // files into a large directory does not read its listing again after each one.
  std::vector<std::string>& names = l.by_folded[fold(name)];
  if (std::find(names.begin(), names.end(), name) == names.end()) {
    names.push_back(name);
    std::sort(names.begin(), names.end());
  }
  l.mtime = st.st_mtim;
  l.ctime = st.st_ctim;
}

}  // namespace Util
