// Looking into the game's archives, and adding one: the listings, the resource search and
// the archive builder behind --list-biffs, --list-files, --biff, --biff-type/--biff-str
// and --make-biff.
#pragma once

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/output.h"
#include "resources/key.h"

namespace Load {
struct Game;
}

namespace Biff {

void list_biffs(const Key::KeyIndex& key, Util::Output& output);
void list_resources(const Key::KeyIndex& key, Util::Output& output);
// `names` are upper-cased archive names.
void list_biff_contents(const Key::KeyIndex& key, Util::Output& output,
                        const std::list<std::string>& names);
// Each resource of the `extensions` whose bytes match one of `patterns`; `name_offset`
// (--biff-name) names the resources by the string found at that offset.
void search_biff_resources(Load::Game& game, Util::Output& output,
                           const std::list<std::string>& extensions,
                           const std::list<std::string>& patterns,
                           std::optional<long long> name_offset);
// Writes the archive `archive_path` (stored in the index as spelled, opened with '/')
// from `file_paths` and returns the index with the archive and its resources added.  With
// `uncommitted`, the archive is left there unrenamed, to be committed with the index.
Key::KeyIndex make_biff(const Key::KeyIndex& key, const std::string& archive_path,
                        const std::vector<std::string>& file_paths,
                        std::unique_ptr<Util::AtomicFile>* uncommitted = nullptr);

}  // namespace Biff
