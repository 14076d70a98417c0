// Finding game files whatever the case of their names.  The games were made on file
// systems that ignore case; here `override/X.ITM` must find `Override/x.itm`.
#pragma once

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
// Forget cached directory listings (after running outside commands), or one directory's.
void forget_directory_listings();
void note_path_created(const std::string& path);

}  // namespace Util
