// Finding game files whatever the case of their names.  The games were made on file
// systems that ignore case; here `override/X.ITM` must find `Override/x.itm`.
#pragma once

#include <optional>
#include <string>

namespace Util {

// The existing path that `path` names when its components are compared without regard to
// case ('\\' counts as a separator too).  An exact match always wins; when nothing exists
// the path comes back with its existing leading directories resolved and the rest as
// given.
std::string resolve_path(const std::string& path);
// The path to write `path` to: its directories resolved as above, and an existing file of
// the same name in another case reused.
std::string resolve_path_for_write(const std::string& path);
// Directory listings are kept for the lookups.  Whatever this program creates, renames or
// removes must be noted here, under the name it was given to the system (a rename is a
// removal and a creation); after outside commands, forget the listings.
void forget_directory_listings();
enum class PathKind { unknown, file, directory };
void note_path_created(const std::string& path, PathKind kind = PathKind::unknown);
void note_path_removed(const std::string& path);
// With trusted listings, whether the resolved path `path` exists; nothing when that is
// not known without asking the system.
std::optional<bool> path_is_listed(const std::string& path);
// With trusted listings, whether the resolved path `path` is a directory (stat's answer, a
// symbolic link followed); nothing when the listing cannot tell.
std::optional<bool> path_is_listed_directory(const std::string& path);
// With trusted listings, a number that changes whenever a file is noted as created or
// removed or the listings are forgotten: what was learnt from the files under one number
// still holds; nothing without trusted listings.
std::optional<unsigned long long> trusted_files_generation();
// With trusted listings, whether the absolute path `path` (its name as on disk) is a
// symbolic link (a missing name is not); nothing when the listing cannot tell.
std::optional<bool> path_is_symbolic_link(const std::string& path);
// With trusted listings, the current directory, read once (the program never changes it).
const std::string* trusted_current_directory();

}  // namespace Util
