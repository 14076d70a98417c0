#include "resources/load_settings.h"

#include "foundation/platform.h"

namespace Load {


static std::string directory_part(const std::string& path) {
  // The registry gives the full path of the executable; the built-in default ends with
  // a backslash.  Both lose their last component.
  size_t cut = path.find_last_of("\\/");
  if (cut == std::string::npos) return path;
  return path.substr(0, cut);
}

std::vector<std::string> default_game_dirs() {
  std::vector<std::string> dirs{"."};
  for (const std::string& p : Platform::registry_game_paths()) dirs.push_back(directory_part(p));
  return dirs;
}

}  // namespace Load
