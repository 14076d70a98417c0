// Loader settings: where the game is and what it is read with, filled by the command line
// and given to the loader.
#pragma once

#include <optional>
#include <string>
#include <vector>


namespace Load {

struct Settings {
  std::vector<std::string> game_dir_candidates;
  std::vector<std::string> search_dirs;
  std::optional<std::string> tlk_path_override;
  std::optional<std::string> ftlk_path_override;
  // String-number name offset used by the archive listings (--biff-name).
  std::optional<long long> biff_name_offset;
};

// ".", the directory part of each registry entry, then the built-in default directory.
std::vector<std::string> default_game_dirs();

}  // namespace Load
