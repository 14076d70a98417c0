// Keeping writes inside one directory.  While an install runs, every file it writes,
// creates, restores or deletes must really lie inside the game directory: its path is
// followed through symbolic links and ".." to the place the system would reach, so a
// link shipped by a mod or a name such as "override/../../x" cannot lead out of it,
// while "override/../x", which stays inside, is allowed.
#pragma once

#include <optional>
#include <string>

namespace Util {

// The absolute place `path` names: symbolic links and ".." followed for the part that
// exists, the rest taken as written.  Nothing when the links go round in a circle, or
// when the path holds a NUL byte (the system would read another name).
std::optional<std::string> real_location(const std::string& path);

// Whether `path` really lies inside the directory `root` (or is `root` itself).
bool lies_inside(const std::string& path, const std::string& root);

// The directory that writes must really lie in, and how messages name it ("the game
// directory").  Without a root, writes may go anywhere.
struct Confinement {
  std::optional<std::string> root;  // real location of the directory
  std::string what;
};

// The confinement to `root`, its real location found once.  Fails when the links of `root`
// lead nowhere.
Confinement confinement_to(const std::string& root, std::string what);

// True unless `confinement` has a root and `path` (as the case-insensitive lookup turns it
// into a name on disk) lies outside it.
bool write_allowed(const Confinement& confinement, const std::string& path);

// Fails, after an ERROR line naming the path and where it leads, unless write_allowed.
// `verb` says what was refused ("write", "create", "delete").
void check_write(const Confinement& confinement, const std::string& path,
                 const char* verb = "write");

// The same test against a directory given by its path.
void check_inside(const std::string& path, const std::string& root, const std::string& what);

}  // namespace Util
