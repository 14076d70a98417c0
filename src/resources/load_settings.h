// Loader settings: filled by the command line and by the installer.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/in_use.h"

namespace Load {

struct Settings {
  std::vector<std::string> game_dir_candidates;
  std::vector<std::string> search_dirs;
  std::optional<std::string> tlk_path_override;
  std::optional<std::string> ftlk_path_override;
  std::set<std::string> allowed_missing;   // NAME.EXT, upper-cased
  // String-number name offset used by the archive listings (--biff-name).
  std::optional<long long> biff_name_offset;
};

// The settings in use: the innermost SettingsScope's, else one for loads outside any.
Settings& settings();

// Loads made while the object lives follow `settings`; then the earlier ones are back.
using SettingsScope = Util::InUse<Settings>;
// ".", the directory part of each registry entry, then the built-in default directory.
std::vector<std::string> default_game_dirs();

}  // namespace Load
