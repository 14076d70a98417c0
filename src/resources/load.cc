/*
 * Builds a Game from the key file, the dialog tables and the INI files of its directory, then
 * answers requests for NAME.EXT from it. load_game or empty_game must run first, because lookups
 * read the override_dirs, cd_paths and key they fill in. A request tries the override directories,
 * then the key, and archive_for opens the archive named there and caches it in the Game.
 * copy_resource uses only the archive half of that path, and number_in_resource remembers small
 * answers on top of the quiet lookup.
 */
#include "resources/load.h"

#include <dirent.h>

#include <algorithm>

#include "foundation/binary.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/output.h"
#include "foundation/parse.h"
#include "foundation/paths.h"
#include "foundation/regexp.h"
#include "resources/xor.h"

namespace Load {

namespace {


// Game files are named as the games spell them (chitin.key, dialog.tlk, override/...)
// but may exist in any case; every test and read goes through the resolver, while the
// messages show the names as the lookups spell them.
long long game_file_size(const std::string& path) { return Util::size_of_file(path); }
std::string read_game_file(const std::string& path) { return Util::read_whole_file(path); }

// The value after "CD<digits>...=", split at ';' (no empty piece for a ';' at either end).
std::vector<std::string> split_cd_value(const std::string& v) {
  static const Util::Regex semicolon(";", false);
  return semicolon.split(v);
}

// Fills cd_paths, which archive_for tries front to back before the game directory. The CD1 to CD6
// guesses are used only when the directory cannot be opened, not when its INI files name no path.
void find_cd_paths(Game& game) {
  std::string dir = Util::resolve_path(game.game_dir);
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    for (int i = 1; i <= 6; ++i) game.cd_paths.push_back(game.game_dir + "/CD" + std::to_string(i));
    return;
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) names.push_back(e->d_name);
  ::closedir(d);
  // readdir gives names in no fixed order; sorting makes the precedence of the paths repeatable.
  std::sort(names.begin(), names.end());
  try {
    for (const std::string& name : names) {
      auto [base, ext] = Util::split_extension(name);
      if (Util::upper(ext) != "INI") continue;
      std::string path = game.game_dir + "/" + name;
      if (Util::path_is_directory(Util::resolve_path(path))) continue;
      for (const std::string& part : cd_paths_in_ini(read_game_file(path))) {
        // Each path goes to the front, so the last one found is tried first: X;Y in a.ini and then
        // Z in b.ini give Z, Y, X.
        game.cd_paths.insert(game.cd_paths.begin(), part);
        Util::print_log_only("Possible CD Path: [%s]\n", part.c_str());
      }
    }
  } catch (const std::exception&) {
    // An unreadable INI file ends the scan; the paths found so far stay.
  }
}

// Whether a lookup of SUBRACE.IDS would succeed, without building the lookup tables.
bool key_lists_subrace(const Key::KeyIndex& key) {
  for (const Key::ResourceRef& r : key.resources)
    if (r.type_code == 1008 && Util::iequals(r.name, "SUBRACE")) return true;
  return false;
}

}  // namespace

std::vector<std::string> cd_paths_in_ini(const std::string& text) {
  static const Util::Regex cd_line("CD[0-9]+.*=\\([^\r\n]*\\)", false);
  std::vector<std::string> parts;
  size_t from = 0;
  while (from <= text.size()) {
    auto m = cd_line.search(text, from);
    if (!m) break;
    auto [gs, ge] = m->groups[1];
    for (std::string& part : split_cd_value(text.substr(gs, ge - gs))) parts.push_back(std::move(part));
    // Resumes one byte after the start of the match, not at its end, so a second "CD<digits>...="
    // within the same line is found too. It also makes `from` grow each round, which ends the
    // loop.
    from = static_cast<size_t>(m->start()) + 1;
  }
  return parts;
}

// Judges the spelling alone, without looking at the disk: "C:foo" is explicit, while "foo/bar" and
// "..foo" are not.
bool is_explicit_path(const std::string& name) {
  if (name.empty()) return false;
  if (name[0] == '/' || name[0] == '\\') return true;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    return true;
  for (const char* p : {"./", "../", ".\\", "..\\"})
    if (name.rfind(p, 0) == 0) return true;
  return false;
}

// The key comes first because it settles game_dir, from which the default dialog paths, the CD
// scan and the override directory follow. A missing main dialog table is fatal; a missing female
// one just leaves dialogf unset.
Game load_game(const Settings& s) {
  Game game;
  bool found = false;
  for (const std::string& d : s.game_dir_candidates) {
    std::string path = d + "/chitin.key";
    if (game_file_size(path) > 0) {
      game.key = Key::load_key(path, read_game_file(path));
      game.game_dir = d;
      found = true;
      break;
    }
  }
  if (!found) {
    Util::print_console_and_log("\nERROR: Unable to find CHITIN.KEY in:\n");
    for (const std::string& d : s.game_dir_candidates)
      Util::print_console_and_log("\t%s\n", d.c_str());
    throw Util::Failure("Unable to find CHITIN.KEY: run me in your main BGII directory");
  }
  game.dialog_path = s.tlk_path_override ? *s.tlk_path_override : game.game_dir + "/dialog.tlk";
  if (game_file_size(game.dialog_path) <= 0) {
    Util::print_console_and_log("\nERROR: Unable to find DIALOG.TLK in:\n\t%s\n",
                                game.dialog_path.c_str());
    Util::print_console_and_log("\nPlease run this program in your main BGII directory.\n");
    throw Util::Failure("Unable to find DIALOG.TLK");
  }
  game.dialog = Tlk::load_tlk_file(game.dialog_path, game.dialog_path);
  find_cd_paths(game);
  std::string fpath = s.ftlk_path_override ? *s.ftlk_path_override : game.game_dir + "/dialogf.tlk";
  if (game_file_size(fpath) > 0) {
    game.dialogf = Tlk::load_tlk_file(fpath, fpath);
    game.dialogf_path = fpath;
  } else {
    game.dialogf_path = "(none)";
  }
  game.has_subrace = key_lists_subrace(game.key);
  game.override_dirs = s.search_dirs;
  // Goes last so that a file in a search directory wins over the same name in the game's own
  // override directory.
  game.override_dirs.push_back(game.game_dir + "/override");
  Tlk::rebuild_text_index(game);
  return game;
}

Game empty_game(const Settings& s) {
  Game game;
  game.key = Key::empty_key();
  game.game_dir = " -- NO GAME -- ";
  game.override_dirs = s.search_dirs;
  if (s.tlk_path_override) {
    game.dialog_path = *s.tlk_path_override;
    game.dialog = Tlk::load_tlk(game.dialog_path, read_game_file(game.dialog_path));
  } else {
    game.dialog_path = " -- NO DIALOG.TLK -- ";
  }
  game.dialogf_path = " -- NO DIALOGF.TLK -- ";
  Tlk::rebuild_text_index(game);
  return game;
}

namespace {

// A resource that the KEY does not list is reported unless `quiet`.
LoadedResource find_resource(Game& game, bool use_override, const std::string& name,
                             const std::string& ext, bool quiet) {
  std::string full = name + "." + ext;
  LoadedResource r;
  // An explicit path skips the override directories, the key and the allowed-missing list, so
  // `use_override` and `quiet` have no effect on it.
  if (is_explicit_path(name)) {
    r.bytes = read_game_file(full);
    r.where = full;
  } else {
    bool done = false;
    if (use_override) {
      for (const std::string& d : game.override_dirs) {
        std::string path = d + "/" + full;
        // An empty file here does not hide the resource: the search moves on to the next directory
        // and then the key.
        if (game_file_size(path) > 0) {
          r.bytes = read_game_file(path);
          r.where = path;
          done = true;
          break;
        }
      }
    }
    if (!done) {
      const Key::ResourceRef* ref = Key::find_key_resource_opt(game.key, name, ext);
      if (!ref) {
        // Asked only after the key lookup found nothing, so a resource on the allowed list is
        // still loaded when it exists.
        if (is_allowed_missing(game, full)) return LoadedResource{"", "(resource not found)"};
        if (!quiet) {
          Util::print_console_and_log("\nERROR locating resource:\n");
          Util::print_console_and_log("Resource [%s.%s] not found in KEY file:\n\t[%s]\n",
                                      name.c_str(), ext.c_str(),
                                      (game.game_dir + "/chitin.key").c_str());
        }
        throw Util::Failure("resource [" + full + "] not found");
      }
      Key::Location loc = Key::locate_resource(game.key, name, ext);
      Biff::BiffArchive& archive = archive_for(game, loc.archive_path);
      // The key counts tilesets from 1 and the archive from 0, so tileset_index 1 asks for tileset
      // 0; file_index is passed unchanged.
      r.bytes = ext == "TIS" ? Biff::extract_biff_tileset(archive, loc.tileset_index - 1)
                             : Biff::extract_biff_file(archive, loc.file_index);
      r.where = game.game_dir + "/" + loc.archive_path;
    }
  }
  // Applied whatever the source was, so an encrypted table from an override directory or an
  // explicit path is decoded as well.
  if ((ext == "IDS" || ext == "2DA") && Xor::is_encrypted_text(r.bytes))
    r.bytes = Xor::decrypt_text(r.bytes);
  return r;
}

}  // namespace

LoadedResource load_resource(Game& game, bool use_override, const std::string& name,
                             const std::string& ext) {
  return find_resource(game, use_override, name, ext, false);
}

// Only the report of a resource missing from the key is suppressed; the Failure is still thrown.
LoadedResource load_resource_quietly(Game& game, bool use_override, const std::string& name,
                                     const std::string& ext) {
  return find_resource(game, use_override, name, ext, true);
}

// The cache is keyed by the path as the key gives it, so the CD paths are searched once per opened
// archive. The map holds each archive through a unique_ptr, which keeps the returned reference
// valid while others are added. If open_biff throws, nothing is cached and the next call tries
// again.
Biff::BiffArchive& archive_for(Game& game, const std::string& path) {
  auto it = game.biff_cache.find(path);
  if (it != game.biff_cache.end()) return *it->second;
  std::string file;
  for (const std::string& c : game.cd_paths) {
    std::string candidate = c + "/" + path;
    Util::print_log_only("BIFF may be in hard-drive CD-path [%s]\n", candidate.c_str());
    if (game_file_size(candidate) > 0) {
      file = candidate;
      break;
    }
  }
  if (file.empty()) file = game.game_dir + "/" + path;
  auto archive = std::make_unique<Biff::BiffArchive>(Biff::open_biff(file));
  Biff::BiffArchive& ref = *archive;
  game.biff_cache.emplace(path, std::move(archive));
  return ref;
}

// Reads from the archive even when an override file exists, and has no decryption step, unlike
// load_resource.
std::string copy_resource(Game& game, const std::string& name, const std::string& ext,
                          Util::Output& output) {
  Key::Location loc = Key::locate_resource(game.key, name, ext);
  Biff::BiffArchive& archive = archive_for(game, loc.archive_path);
  if (ext == "TIS")
    Biff::copy_biff_entry(archive, loc.tileset_index - 1, true, output);
  else
    Biff::copy_biff_entry(archive, loc.file_index, false, output);
  return game.game_dir + "/" + loc.archive_path;
}

bool is_allowed_missing(const Game& game, const std::string& name_ext) {
  std::string up = Util::upper(name_ext);
  for (const std::string& a : game.allowed_missing)
    if (Util::upper(a) == up) return true;
  return false;
}

std::optional<int32_t> number_in_resource(const Game& game, const std::string& name,
                                          const std::string& ext, size_t offset) {
  Game::ResourceNumbers& learnt = game.resource_numbers;
  const std::optional<unsigned long long> generation = Util::trusted_files_generation();
  std::string key;
  if (generation) {
    // Numbers learnt under another generation may no longer match the files, so they are dropped
    // before the table is consulted.
    if (learnt.generation != *generation) {
      learnt.numbers.clear();
      learnt.generation = *generation;
    }
    // The NUL separators keep the parts apart; without them AB with C and A with BC would share a
    // key.
    key = name + '\0' + ext + '\0' + std::to_string(offset);
    auto it = learnt.numbers.find(key);
    if (it != learnt.numbers.end()) return it->second;
  }
  std::optional<int32_t> number;
  bool quiet = true;
  try {
    // The lookup may open an archive of the game, the only state it changes.
    std::string bytes =
        load_resource_quietly(const_cast<Game&>(game), true, name, ext).bytes;
    // All four bytes must be present: offset 8 needs at least 12 bytes. A shorter resource gives
    // none, and that answer is learnt too.
    if (bytes.size() >= offset + 4) number = Util::get_i32le(bytes, offset);
  } catch (const std::exception&) {
    // Nowhere to be found (the lookup said nothing), or a failure that may have spoken.
    quiet = Key::find_key_resource_opt(game.key, name, ext) == nullptr;
    for (const std::string& d : game.override_dirs)
      if (quiet && Util::size_of_file(d + "/" + name + "." + ext) > 0) quiet = false;
  }
  if (generation && quiet) learnt.numbers.emplace(std::move(key), number);
  return number;
}

}  // namespace Load
