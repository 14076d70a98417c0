// The commands to run when the program exits, queued by the installer.
#pragma once

#include <string>
#include <vector>

namespace Util {

// ---- exit commands ------------------------------------------------------------------
std::vector<std::string>& exit_commands();

}  // namespace Util
