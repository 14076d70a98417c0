// The loaded game and resource lookup: which bytes NAME.EXT holds, and where they came
// from (search directories, override directories, then the KEY's archives).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/output.h"
#include "resources/biff.h"
#include "resources/ids.h"
#include "resources/key.h"
#include "resources/load_settings.h"
#include "resources/tlk.h"

namespace Load {

struct Game {
  Key::KeyIndex key;
  std::string game_dir;
  std::vector<std::string> cd_paths;
  std::vector<std::string> override_dirs;
  // Archives opened so far, by the KEY's archive path.
  std::map<std::string, std::unique_ptr<Biff::BiffArchive>> biff_cache;
  // IDS tables parsed so far, by the name they were asked for (Bcs::load_ids).  Reading
  // one changes nothing a reader of the game sees, so a game read as const learns them too.
  mutable std::unordered_map<std::string, std::unique_ptr<Bcs::IdsTable>> ids_tables;
  // Numbers read from resources (number_in_resource), learnt while the files stay as they
  // were: the files' generation, and by "NAME\0EXT\0offset" the number or none.
  struct ResourceNumbers {
    unsigned long long generation = 0;
    std::unordered_map<std::string, std::optional<int32_t>> numbers;
  };
  mutable ResourceNumbers resource_numbers;
  Tlk::Entries dialog;
  Tlk::TextIndex text_index;  // of `dialog`
  std::optional<Tlk::Entries> dialogf;
  std::string dialog_path;
  std::string dialogf_path = "(none)";
  bool dialog_modified = false;
  bool dialogf_modified = false;
  bool has_subrace = false;
  // NAME.EXT of the resources the lookup lets be missing (giving no bytes): the
  // ALLOW_MISSING files of the TP2 file at work.
  std::set<std::string> allowed_missing;

  Game() = default;
  Game(Game&&) = default;
  Game& operator=(Game&&) = default;
};

struct LoadedResource {
  std::string bytes;
  std::string where;
};

// The game that `settings` name (the first candidate directory holding a KEY), or none.
Game load_game(const Settings& settings);
Game empty_game(const Settings& settings);

LoadedResource load_resource(Game& game, bool use_override, const std::string& name,
                             const std::string& ext);
LoadedResource load_resource_quietly(Game& game, bool use_override, const std::string& name,
                                     const std::string& ext);
// Streams the resource from its archive to `output`; returns game_dir + "/" + archive path.
std::string copy_resource(Game& game, const std::string& name, const std::string& ext,
                          Util::Output& output);
Biff::BiffArchive& archive_for(Game& game, const std::string& path);

// The little-endian 32-bit number at `offset` of NAME.EXT (overrides first), or none when
// the resource is missing, shorter, or cannot be read.  While the files stay as they were
// (trusted directory listings) an answer whose lookup printed nothing is learnt by the game,
// so a resource named again and again is searched for once; the messages of a damaged
// archive come at every lookup.
std::optional<int32_t> number_in_resource(const Game& game, const std::string& name,
                                          const std::string& ext, size_t offset);

bool is_allowed_missing(const Game& game, const std::string& name_ext);

// The CD paths that the text of an INI file of the game directory names, in the order
// they are found: the value of every "CD<digits>...=" line, split at ';'.
std::vector<std::string> cd_paths_in_ini(const std::string& text);

// A name that carries its own place (absolute, drive letter, "./" or "../", either slash).
bool is_explicit_path(const std::string& name);

}  // namespace Load
