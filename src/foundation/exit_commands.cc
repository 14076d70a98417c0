/*
 * Hands out a reference to one process-wide list, created empty on first use.
 */
#include "foundation/exit_commands.h"


namespace Util {

// ---- exit commands ------------------------------------------------------------------

std::vector<std::string>& exit_commands() {
  static std::vector<std::string> commands;
  return commands;
}

}  // namespace Util
