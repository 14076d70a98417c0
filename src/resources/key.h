// The resource index CHITIN.KEY: the archives of the game and, for every resource, its
// name, type and place in an archive.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/output.h"
#include "foundation/packed_text.h"

namespace Key {

struct BiffRef {
  uint32_t length = 0;
  std::string file_name;  // as stored (backslashes, any case), cut at the first NUL
  int locations = 0;
};

struct ResourceRef {
  Util::PackedText name;  // as stored, case kept
  int type_code = 0;
  int file_index = 0;
  int tileset_index = 0;  // counted from 1 for TIS resources
  int biff_index = 0;
};

// The lookup tables over `resources`, built on first use (a run that lists or extracts
// nothing never pays for them).
struct Lookup;

struct KeyIndex {
  std::vector<BiffRef> biffs;
  std::vector<ResourceRef> resources;
  // Built from `resources` when first needed; rebuilt when `resources` changed length.
  mutable std::shared_ptr<Lookup> lookup;
};

KeyIndex load_key(const std::string& name, std::string_view bytes);
KeyIndex empty_key();

// "0x%X" for a code outside the table.
std::string extension_of_type(int code);
// Prints "ERROR: unknown resource extension [%s]\n" and throws Not_found for an unknown
// extension.
int type_of_extension(const std::string& ext);

// The exact pair, then both upper-cased, then any case; the later of two equal entries
// wins.  Throws Not_found.
const ResourceRef& find_key_resource(const KeyIndex& key, const std::string& name,
                                     const std::string& ext);
// Same, without failing.
const ResourceRef* find_key_resource_opt(const KeyIndex& key, const std::string& name,
                                         const std::string& ext);

struct Location {
  std::string archive_path;  // the KEY's path with ':' and '\\' turned into '/'
  int file_index = 0;
  int tileset_index = 0;
};
// Throws Not_found for an unknown resource and Failure for an archive index past the
// archive table.
Location locate_resource(const KeyIndex& key, const std::string& name, const std::string& ext);

// "NAME.EXT" of every resource in table order.
std::vector<std::string> all_resource_names(const KeyIndex& key);

// The bytes of a KEY file for `key` (tables packed behind a 24-byte header).
std::string marshal_key(const KeyIndex& key);
// Writes the index and commits the output.
void save_key(const KeyIndex& key, Util::AtomicFile& output);

}  // namespace Key
