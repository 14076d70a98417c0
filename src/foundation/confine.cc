/*
 * Resolves paths to the absolute place they lead to and refuses writes whose place is not under a
 * given root. The resolver walks a stack of pending components, pushing the parts of each link's
 * target onto the same stack. The tests then compare two resolved places by prefix; a path that
 * cannot be resolved counts as outside. A Confinement holds a root already resolved, while
 * check_inside resolves its root at each call.
 */
#include "foundation/confine.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "foundation/failure.h"
#include "foundation/paths.h"
#include "foundation/log.h"

namespace Util {

namespace {

// As many links as the system itself follows in one path before giving up (ELOOP).
constexpr int max_links = 40;


std::string current_directory() {
  std::vector<char> buf(PATH_MAX);
  for (;;) {
    if (::getcwd(buf.data(), buf.size())) return buf.data();
    if (errno != ERANGE) throw sys_error("getcwd");
    buf.resize(buf.size() * 2);
  }
}

// Pushes the components of `path` so that the first comes off the stack first.
void push_components(std::vector<std::string>& stack, const std::string& path) {
  // Empty parts are dropped, so "a//b/" yields a and b, stacked as b, a.
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    if (j > i) parts.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  stack.insert(stack.end(), parts.rbegin(), parts.rend());
}

// "/a/b" becomes "/a"; the slash at 0 is kept, so "/a" becomes "/" and "/" stays as it is.
void go_up(std::string& dir) {
  size_t slash = dir.rfind('/');
  dir.erase(slash == 0 ? 1 : slash);
}

// Both paths must already be resolved. The byte after the prefix must be a slash, so root "/game"
// takes in "/game/x" but not "/game2".
bool is_within(const std::string& place, const std::string& root) {
  if (root == "/") return true;
  return place.compare(0, root.size(), root) == 0 &&
         (place.size() == root.size() || place[root.size()] == '/');
}

}  // namespace

std::optional<std::string> real_location(const std::string& path) {
  // The system would read such a name only up to its NUL byte: it names another file.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  // `place` is always absolute and free of links as far as it exists, so ".." is its
  // parent directory.
  const std::string* cwd = trusted_current_directory();
  std::string place = !path.empty() && path[0] == '/' ? "/" : cwd ? *cwd : current_directory();
  std::vector<std::string> pending;
  push_components(pending, path);
  int links = 0;
  while (!pending.empty()) {
    std::string part = std::move(pending.back());
    pending.pop_back();
    if (part == ".") continue;
    if (part == "..") {
      go_up(place);
      continue;
    }
    std::string next = place == "/" ? "/" + part : place + "/" + part;
    // The kept directory listings mostly know without asking the system.
    struct stat st;
    // When the listings answer, lstat is not called; the zero then makes the link buffer fall back
    // to PATH_MAX.
    st.st_size = 0;
    std::optional<bool> link = path_is_symbolic_link(next);
    // A component that lstat cannot find is no link and is appended as written, which lets a file
    // not yet created be resolved.
    if (link ? *link : ::lstat(next.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      // A circle of links would keep refilling the stack; the 41st link ends the walk.
      if (++links > max_links) return std::nullopt;
      // The spare byte shows truncation: readlink filling the whole buffer means the target may be
      // longer than was read.
      std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
      ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
      if (n < 0 || static_cast<size_t>(n) >= target.size()) return std::nullopt;
      std::string to(target.data(), static_cast<size_t>(n));
      // An absolute target starts again at "/"; a relative one continues from `place`, which is
      // still the directory holding the link.
      if (!to.empty() && to[0] == '/') place.assign(1, '/');
      push_components(pending, to);
      continue;
    }
    place = std::move(next);
  }
  return place;
}

bool lies_inside(const std::string& path, const std::string& root) {
  std::optional<std::string> place = real_location(path);
  std::optional<std::string> dir = real_location(root);
  return place && dir && is_within(*place, *dir);
}

Confinement confinement_to(const std::string& root, std::string what) {
  std::optional<std::string> dir = real_location(resolve_path(root));
  if (!dir) fail("the directory [%s] cannot be resolved: too many symbolic links", root.c_str());
  return Confinement{std::move(dir), std::move(what)};
}

bool write_allowed(const Confinement& c, const std::string& path) {
  if (!c.root) return true;
  std::optional<std::string> place = real_location(resolve_path_for_write(path));
  return place && is_within(*place, *c.root);
}

namespace {

void refuse(const std::string& path, const std::optional<std::string>& place,
            const std::string& root, const std::string& what, const char* verb) {
  // An empty `place` has more than one cause, so the name is searched for a NUL; that name is
  // printed escaped, since "%s" would stop at the NUL.
  if (place)
    print_console_and_log("ERROR: refusing to %s [%s]: it lies at [%s], outside %s [%s]\n", verb,
                          path.c_str(), place->c_str(), what.c_str(), root.c_str());
  else if (path.find('\0') != std::string::npos)
    print_console_and_log("ERROR: refusing to %s [%s]: its name holds a NUL byte\n", verb,
                          Util::c_escape(path).c_str());
  else
    print_console_and_log("ERROR: refusing to %s [%s]: its symbolic links go round in a circle\n",
                          verb, path.c_str());
  throw Failure("destination outside " + what + ": " + path);
}

}  // namespace

void check_write(const Confinement& c, const std::string& path, const char* verb) {
  if (!c.root) return;
  std::optional<std::string> place = real_location(resolve_path_for_write(path));
  if (!place || !is_within(*place, *c.root)) refuse(path, place, *c.root, c.what, verb);
}

void check_inside(const std::string& path, const std::string& root, const std::string& what) {
  std::optional<std::string> dir = real_location(resolve_path(root));
  std::optional<std::string> place = real_location(resolve_path_for_write(path));
  // If the root itself cannot be resolved, the message shows it as the caller gave it.
  if (!dir || !place || !is_within(*place, *dir))
    refuse(path, place, dir.value_or(root), what, "write");
}

}  // namespace Util
