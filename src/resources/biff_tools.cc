/*
 * Lists and searches the resources of a KEY index and builds new plain BIFF archives from loose
 * files. The listing functions work from the index alone, while the search loads each candidate
 * resource and tests its bytes against the patterns. make_biff sorts its inputs into files and
 * tilesets, computes the complete header from their sizes, then writes the header and the data in
 * that same order. It leaves the given index alone and returns an extended copy that points at the
 * new archive.
 */
#include "resources/biff_tools.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "foundation/binary.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/output.h"
#include "foundation/paths.h"
#include "foundation/platform.h"
#include "foundation/regexp.h"
#include "resources/load.h"

namespace Biff {

namespace {

constexpr int tis_type = 1003;
constexpr long long tile_size = 5120;
constexpr size_t copy_chunk = 10240;

const std::string& archive_name(const Key::KeyIndex& key, const Key::ResourceRef& r) {
  // Static because a reference is returned; an index outside the table gives this empty name
  // instead of failing.
  static const std::string none;
  if (r.biff_index < 0 || static_cast<size_t>(r.biff_index) >= key.biffs.size()) return none;
  return key.biffs[r.biff_index].file_name;
}

struct BuildEntry {
  long long size = 0;
  std::string path;
  std::string name;  // upper-cased base name
  std::string ext;   // upper-cased extension
  int type_code = 0;
};

// Copies exactly the size measured earlier, not whatever the file holds now, because the header
// already fixes where the next entry begins. Bytes added to the file since then are ignored.
void copy_file_into(const std::string& path, long long size, Util::Output& out) {
  Util::FileDescriptor file(::open(Util::resolve_path(path).c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) throw Util::sys_error(path);
  char buffer[copy_chunk];
  long long done = 0;
  while (done < size) {
    size_t part = static_cast<size_t>(std::min<long long>(copy_chunk, size - done));
    Util::read_exact(part, file.get(), buffer, path);
    out.write(std::string_view(buffer, part));
    done += part;
  }
}

}  // namespace

void list_biffs(const Key::KeyIndex& key, Util::Output& output) {
  for (const Key::BiffRef& b : key.biffs)
    output.printf("[%s]\t%9u bytes, %3d locations\n", b.file_name.c_str(), b.length, b.locations);
}

void list_resources(const Key::KeyIndex& key, Util::Output& output) {
  for (const Key::ResourceRef& r : key.resources)
    output.printf("%s.%s\n", r.name.str().c_str(), Key::extension_of_type(r.type_code).c_str());
}

void list_biff_contents(const Key::KeyIndex& key, Util::Output& output,
                        const std::list<std::string>& names) {
  std::set<std::string> wanted;
  // Both sides are upper-cased, so archive names match whatever their case.
  for (const std::string& n : names) wanted.insert(Util::upper(n));
  for (const Key::ResourceRef& r : key.resources) {
    if (r.biff_index < 0 || static_cast<size_t>(r.biff_index) >= key.biffs.size()) continue;
    const std::string& archive = key.biffs[r.biff_index].file_name;
    if (!wanted.count(Util::upper(archive))) continue;
    std::string ext = Key::extension_of_type(r.type_code);
    // Tilesets are numbered apart from other resources, so the type decides which of the two
    // indexes is shown.
    output.printf("[%s] contains %8s.%3s at index %d\n", archive.c_str(), r.name.str().c_str(),
                  ext.c_str(), r.type_code == tis_type ? r.tileset_index : r.file_index);
  }
}

void search_biff_resources(Load::Game& game, Util::Output& output,
                           const std::list<std::string>& extensions,
                           const std::list<std::string>& patterns,
                           std::optional<long long> name_offset) {
  std::set<int> types;
  // Outside the try block below, so an exception from an extension or a pattern ends the whole
  // search instead of skipping one resource.
  for (const std::string& e : extensions) types.insert(Key::type_of_extension(e));
  std::vector<Util::Regex> regexes;
  for (const std::string& p : patterns) regexes.emplace_back(p, true);
  for (const Key::ResourceRef& r : game.key.resources) {
    if (!types.count(r.type_code)) continue;
    try {
      std::string ext = Key::extension_of_type(r.type_code);
      Load::LoadedResource res = Load::load_resource(game, true, r.name.str(), ext);
      bool matched = false;
      // One matching pattern is enough, and the rest are not tried. With no patterns at all,
      // nothing matches.
      for (const Util::Regex& re : regexes)
        if (re.contains(res.bytes)) {
          matched = true;
          break;
        }
      if (!matched) continue;
      const std::string& archive = archive_name(game.key, r);
      // The name is four bytes long, so offset 8 needs at least 12 bytes. Without an offset, or
      // when it does not fit, the match is still printed, just without a name.
      if (name_offset && *name_offset >= 0 &&
          static_cast<long long>(res.bytes.size()) >= *name_offset + 4) {
        int32_t strref = Util::get_i32le(res.bytes, static_cast<size_t>(*name_offset));
        output.printf("%8s.%3s in [%s] matches [%s]\n", r.name.str().c_str(), ext.c_str(),
                      archive.c_str(), Tlk::tlk_display(game.dialog, strref).c_str());
      } else {
        output.printf("%8s.%3s in [%s] matches\n", r.name.str().c_str(), ext.c_str(), archive.c_str());
      }
    } catch (const std::exception&) {
      // A resource that cannot be read is left out of the search.
    }
  }
}

// Files that are empty or of unknown type are left out and take no table entry. Types must be
// settled before anything is written, since the header size depends on how many of each kind there
// are.
Key::KeyIndex make_biff(const Key::KeyIndex& key, const std::string& archive_path,
                        const std::vector<std::string>& file_paths,
                        std::unique_ptr<Util::AtomicFile>* uncommitted) {
  std::vector<BuildEntry> entries;
  long long total = 0;
  for (const std::string& path : file_paths) {
    long long size = Util::size_of_file(Util::resolve_path(path));
    if (size <= 0) continue;
    auto [base, ext] = Util::split_extension(Util::base_name(path));
    std::string up_ext = Util::upper(ext);
    int code;
    try {
      code = Key::type_of_extension(up_ext);
    } catch (const Util::NotFound&) {
      Util::print_console_and_log("WARNING: Not including [%s]: unknown resource type\n",
                                  path.c_str());
      continue;
    }
    entries.push_back(BuildEntry{size, path, Util::upper(base), up_ext, code});
    total += size;
  }
  Util::print_console_and_log("[%s] will contain %d resources totalling %lld bytes\n",
                              archive_path.c_str(), int(entries.size()), total);
  std::vector<const BuildEntry*> files, tilesets;
  // The lists point into `entries`, so nothing may be added to it from here on. Input order is
  // kept within each list.
  for (const BuildEntry& e : entries) (e.type_code == tis_type ? tilesets : files).push_back(&e);
  const size_t nf = files.size(), nt = tilesets.size();

  std::string header(20 + 16 * nf + 20 * nt, '\0');
  auto put32 = [&](size_t at, uint32_t v) { header.replace(at, 4, Util::u32le_bytes_exact(v)); };
  header.replace(0, 8, "BIFFV1  ");
  put32(8, uint32_t(nf));
  put32(12, uint32_t(nt));
  put32(16, 20);
  // Data starts right behind the tables. Two files and one tileset make a header of 20 + 32 + 20 =
  // 72 bytes; with file sizes 100 and 50, the entries begin at 72, 172 and 222.
  long long offset = static_cast<long long>(header.size());
  for (size_t k = 0; k < nf; ++k) {
    size_t at = 20 + 16 * k;
    put32(at, 1);
    put32(at + 4, uint32_t(offset));
    put32(at + 8, uint32_t(files[k]->size));
    header.replace(at + 12, 2, Util::u16le_bytes(files[k]->type_code));
    offset += files[k]->size;
  }
  for (size_t k = 0; k < nt; ++k) {
    size_t at = 20 + 16 * nf + 20 * k;
    put32(at, 1);
    put32(at + 4, uint32_t(offset));
    // Tilesets store a tile count and a tile size instead of a byte length: 51200 bytes become 10
    // tiles of 5120.
    put32(at + 8, uint32_t(tilesets[k]->size / tile_size));
    put32(at + 12, uint32_t(tile_size));
    header.replace(at + 16, 2, Util::u16le_bytes(tis_type));
    offset += tilesets[k]->size;
  }

  // The KEY keeps the path as spelled (the game reads it with backslashes); here it is
  // opened with slashes, in the existing directory whatever its case.
  const std::string target = Util::resolve_path_for_write(Platform::to_slashes(archive_path));
  {
    auto out = std::make_unique<Util::AtomicFile>(target);
    out->write(header);
    // Must follow the order in which the offsets were given out, all files first and then all
    // tilesets, or the tables would point at the wrong data.
    for (const auto* list : {&files, &tilesets})
      for (const BuildEntry* e : *list) {
        Util::print_console_and_log("[%s] incorporating [%s]\n", archive_path.c_str(),
                                    e->path.c_str());
        copy_file_into(e->path, e->size, *out);
      }
    // A caller that passes `uncommitted` takes over the open file and must commit it; otherwise
    // that happens here. The returned index already names the archive in both cases.
    if (uncommitted)
      *uncommitted = std::move(out);
    else
      out->commit();
  }

  Key::KeyIndex result;
  result.biffs = key.biffs;
  result.resources = key.resources;
  // The size before the push is the index the new archive will have, and every new resource refers
  // to it.
  const int b = static_cast<int>(result.biffs.size());
  result.biffs.push_back(
      Key::BiffRef{static_cast<uint32_t>(offset), archive_path, 1});
  for (size_t k = 0; k < nf; ++k)
    result.resources.push_back(
        Key::ResourceRef{files[k]->name, files[k]->type_code, int(k), 0, b});
  for (size_t k = 0; k < nt; ++k)
    result.resources.push_back(
        Key::ResourceRef{tilesets[k]->name, tilesets[k]->type_code, 0, int(k + 1), b});
  return result;
}

}  // namespace Biff
