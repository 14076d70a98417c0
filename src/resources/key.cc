/*
 * Reads a KEY index into lists of archives and resources, finds resources in it, and writes it
 * back. Lookups go through hash tables built on first use and kept with the index; they hold
 * positions in the resource list and are rebuilt when its length changes. A search tries the exact
 * spelling, then upper case, then a comparison without regard to case. Loading and marshalling use
 * the same record sizes and bit layout, so a change to one needs the same change in the other.
 */
#include "resources/key.h"

#include <cstring>
#include <optional>
#include <vector>

#include "foundation/binary.h"
#include "foundation/failure.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/output.h"
#include "foundation/stats.h"

namespace Key {

// Open-addressing tables of resource numbers (plus one; 0 is an empty slot), keyed by the
// name and the type: as stored, and with the name and the extension upper-cased.
struct Lookup {
  size_t built_for = 0;  // number of resources the tables describe
  std::vector<uint32_t> exact;
  // The second table is built only after both exact searches have missed. A rebuilt Lookup starts
  // with this false, so an outdated folded table goes away together with the exact one.
  bool folded_built = false;
  std::vector<uint32_t> folded;
};

namespace {

struct TypeRow {
  int code;
  const char* ext;
};
constexpr TypeRow resource_types[] = {
    {1, "BMP"},    {2, "MVE"},    {4, "WAV"},    {5, "WFX"},    {6, "PLT"},    {1000, "BAM"},
    {1001, "WED"}, {1002, "CHU"}, {1003, "TIS"}, {1004, "MOS"}, {1005, "ITM"}, {1006, "SPL"},
    {1007, "BCS"}, {1008, "IDS"}, {1009, "CRE"}, {1010, "ARE"}, {1011, "DLG"}, {1012, "2DA"},
    {1013, "GAM"}, {1014, "STO"}, {1015, "WMP"}, {1016, "EFF"}, {1017, "BS"},  {1018, "CHR"},
    {1019, "VVC"}, {1020, "VEF"}, {1021, "PRO"}, {1022, "BIO"}, {1100, "BAH"}, {2050, "INI"},
    {2051, "SRC"},
};

// A name that fills its field has no NUL and is taken whole. Callers check that the range lies
// inside the bytes first.
std::string cstring_at(std::string_view b, size_t off, size_t len) {
  std::string_view s = b.substr(off, len);
  size_t nul = s.find('\0');
  return std::string(nul == std::string_view::npos ? s : s.substr(0, nul));
}

[[noreturn]] void outside(const std::string& name, const char* what) {
  Util::fail("KEY file [%s] is damaged: %s lies outside the file", name.c_str(), what);
}

char upper_char(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper_char(a[i]) != upper_char(b[i])) return false;
  return true;
}

// Folding here must match the comparison used in build and probe, or equal names would start at
// different slots and be missed. The last shift mixes high bits into the low ones, which are all
// that the callers' mask keeps.
uint64_t slot_hash(std::string_view name, int code, bool folded) {
  uint64_t h = 1469598103934665603ull;
  for (char c : name) h = (h ^ static_cast<unsigned char>(folded ? upper_char(c) : c)) * 1099511628211ull;
  h ^= static_cast<uint64_t>(static_cast<uint32_t>(code)) * 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 29);
}

// The type whose extension is `ext` (compared exactly, or without regard to case).
std::optional<int> code_of(std::string_view ext, bool folded) {
  for (const TypeRow& t : resource_types)
    if (folded ? equal_folded(ext, t.ext) : ext == t.ext) return t.code;
  // Codes outside the table are shown as "0x%X".
  if (ext.size() < 3 || ext.size() > 10 || ext[0] != '0' || (ext[1] != 'x' && !(folded && ext[1] == 'X')))
    return std::nullopt;
  // The length check leaves at most eight digits after the prefix, so this cannot overflow.
  unsigned long long v = 0;
  for (char c : ext.substr(2)) {
    int d = c >= '0' && c <= '9' ? c - '0' : upper_char(c) >= 'A' && upper_char(c) <= 'F' ? upper_char(c) - 'A' + 10 : -1;
    // The exact comparison takes upper-case digits only, as extension_of_type writes them.
    if (d < 0 || (!folded && c >= 'a')) return std::nullopt;
    v = v * 16 + static_cast<unsigned>(d);
  }
  if (v > 0xFFFFFFFFull) return std::nullopt;
  int code = static_cast<int>(static_cast<uint32_t>(v));
  // Accepts only the spelling that extension_of_type would produce. "0x07" is refused because 7 is
  // shown as "0x7", and "0x3ED" is refused because 1005 is shown as "ITM".
  std::string shown = extension_of_type(code);
  if (folded ? !equal_folded(shown, ext) : shown != ext) return std::nullopt;
  return code;
}

// The capacity is a power of two, so the mask can replace a modulo, and at least twice the
// resource count, so empty slots remain to end each search. Ten resources give 32 slots.
void build(std::vector<uint32_t>& slots, const std::vector<ResourceRef>& resources, bool folded) {
  size_t cap = 16;
  while (cap < resources.size() * 2) cap <<= 1;
  slots.assign(cap, 0);
  const size_t mask = cap - 1;
  for (uint32_t i = 0; i < resources.size(); ++i) {
    const ResourceRef& r = resources[i];
    for (size_t s = slot_hash(r.name, r.type_code, folded) & mask;; s = (s + 1) & mask) {
      if (slots[s] != 0) {
        const ResourceRef& o = resources[slots[s] - 1];
        bool same = o.type_code == r.type_code &&
                    (folded ? equal_folded(o.name, r.name) : o.name == r.name);
        // Another resource holds this slot, so the next one is tried. An equal key falls through
        // and is overwritten instead.
        if (!same) continue;
      }
      slots[s] = i + 1;  // a later entry hides an earlier one
      break;
    }
  }
}

// An empty slot ends the search: entries are never removed, so a chain has no gaps. An extension
// with no known code gives null without searching.
const ResourceRef* probe(const std::vector<uint32_t>& slots, const std::vector<ResourceRef>& resources,
                         std::string_view name, std::string_view ext, bool folded) {
  std::optional<int> code = code_of(ext, folded);
  if (!code || slots.empty()) return nullptr;
  const size_t mask = slots.size() - 1;
  for (size_t s = slot_hash(name, *code, folded) & mask; slots[s] != 0; s = (s + 1) & mask) {
    const ResourceRef& r = resources[slots[s] - 1];
    if (r.type_code == *code && (folded ? equal_folded(r.name, name) : r.name == name)) return &r;
  }
  return nullptr;
}

// The resource count is the only sign of change, so an edit that keeps the count must also reset
// the lookup. This writes to the cache even through a const index, so simultaneous lookups from
// several threads need a lock.
Lookup& lookup_of(const KeyIndex& key) {
  if (!key.lookup || key.lookup->built_for != key.resources.size()) {
    auto l = std::make_shared<Lookup>();
    l->built_for = key.resources.size();
    build(l->exact, key.resources, false);
    key.lookup = std::move(l);
  }
  return *key.lookup;
}

}  // namespace

KeyIndex load_key(const std::string& name, std::string_view bytes) {
  Stats::Section timing("unmarshal KEY");
  if (bytes.size() < 8 || bytes.substr(0, 8) != "KEY V1  ")
    throw Util::Failure("not a valid KEY file (wrong sig)");
  if (bytes.size() < 24) outside(name, "the header");
  uint32_t nb = Util::u32le(bytes.data() + 8), nr = Util::u32le(bytes.data() + 12);
  uint32_t biff_off = Util::u32le(bytes.data() + 16), res_off = Util::u32le(bytes.data() + 20);
  // Every count is checked against the file before anything is allocated for it.
  if (uint64_t(res_off) + 14ull * nr > bytes.size()) outside(name, "the resource table");
  // The sums are made in 64 bits; in 32 bits a large offset and count could wrap round and pass
  // the check.
  if (uint64_t(biff_off) + 12ull * nb > bytes.size()) outside(name, "the BIFF table");

  KeyIndex key;
  key.resources.reserve(nr);
  for (uint32_t i = 0; i < nr; ++i) {
    size_t at = res_off + 14ull * i;
    ResourceRef r;
    r.name = cstring_at(bytes, at, 8);
    r.type_code = Util::u16le(bytes.data() + at + 8);
    uint32_t locator = Util::u32le(bytes.data() + at + 10);
    // The locator packs 14 bits of file index, 6 of tileset index and 12 of archive index.
    // 0x00508003 gives file 3, tileset 2 and archive 5.
    r.file_index = locator & 0x3FFF;
    r.tileset_index = (locator >> 14) & 0x3F;
    r.biff_index = static_cast<int>(locator >> 20);
    key.resources.push_back(std::move(r));
  }
  key.biffs.reserve(nb);
  for (uint32_t i = 0; i < nb; ++i) {
    size_t at = biff_off + 12ull * i;
    BiffRef b;
    b.length = Util::u32le(bytes.data() + at);
    uint32_t name_off = Util::u32le(bytes.data() + at + 4);
    uint16_t name_len = Util::u16le(bytes.data() + at + 8);
    b.locations = Util::u16le(bytes.data() + at + 10);
    // Names lie at offsets of their own, outside the tables checked above, so each one needs its
    // own check.
    if (uint64_t(name_off) + name_len > bytes.size()) outside(name, "an archive name");
    b.file_name = cstring_at(bytes, name_off, name_len);
    key.biffs.push_back(std::move(b));
  }
  timing.done();
  Util::print_log_or_console("[%s] %d BIFFs, %d resources\n", name.c_str(), int(nb), int(nr));
  return key;
}

KeyIndex empty_key() { return KeyIndex{}; }

std::string extension_of_type(int code) {
  for (const TypeRow& t : resource_types)
    if (t.code == code) return t.ext;
  return Util::format("0x%X", code);
}

// Unlike code_of, this knows only the extensions in the table: a "0x7" form is logged as unknown
// and raises NotFound.
int type_of_extension(const std::string& ext) {
  std::string up = Util::upper(ext);
  for (const TypeRow& t : resource_types)
    if (up == t.ext) return t.code;
  Util::print_console_and_log("ERROR: unknown resource extension [%s]\n", up.c_str());
  throw Util::NotFound();
}

// An exactly spelled entry wins over one that differs in case. "Sword" stored as an ITM and asked
// for as "sword", "itm" misses both exact searches and is found by the folded one. The pointer
// leads into key.resources and is valid only until that list changes.
const ResourceRef* find_key_resource_opt(const KeyIndex& key, const std::string& name,
                                         const std::string& ext) {
  Lookup& l = lookup_of(key);
  if (const ResourceRef* r = probe(l.exact, key.resources, name, ext, false)) return r;
  if (const ResourceRef* r = probe(l.exact, key.resources, Util::upper(name), Util::upper(ext), false))
    return r;
  // Names stored in lower or mixed case: the game itself finds them whatever the case.
  if (!l.folded_built) {
    build(l.folded, key.resources, true);
    l.folded_built = true;
  }
  return probe(l.folded, key.resources, name, ext, true);
}

const ResourceRef& find_key_resource(const KeyIndex& key, const std::string& name,
                                     const std::string& ext) {
  const ResourceRef* r = find_key_resource_opt(key, name, ext);
  if (!r) throw Util::NotFound();
  return *r;
}

Location locate_resource(const KeyIndex& key, const std::string& name, const std::string& ext) {
  const ResourceRef& r = find_key_resource(key, name, ext);
  // The archive index comes straight from the locator and load_key does not compare it with the
  // archive count, so it is checked before use.
  if (r.biff_index < 0 || static_cast<size_t>(r.biff_index) >= key.biffs.size())
    Util::fail("resource [%s.%s] is in BIFF %d, but the KEY file lists only %d BIFFs",
               name.c_str(), ext.c_str(), r.biff_index, int(key.biffs.size()));
  Location loc;
  loc.archive_path = key.biffs[r.biff_index].file_name;
  // Only the returned copy changes, "data\x.bif" to "data/x.bif"; the index keeps the stored
  // spelling for marshal_key.
  for (char& c : loc.archive_path)
    if (c == ':' || c == '\\') c = '/';
  loc.file_index = r.file_index;
  loc.tileset_index = r.tileset_index;
  return loc;
}

std::vector<std::string> all_resource_names(const KeyIndex& key) {
  std::vector<std::string> names;
  names.reserve(key.resources.size());
  for (const ResourceRef& r : key.resources)
    names.push_back(r.name + "." + extension_of_type(r.type_code));
  return names;
}

std::string marshal_key(const KeyIndex& key) {
  Stats::Section timing("marshal KEY");
  size_t nb = key.biffs.size(), nr = key.resources.size();
  size_t names_len = 0;
  for (const BiffRef& b : key.biffs) names_len += b.file_name.size() + 1;
  // The order is header, archive table, names, resources. Two archive names of 10 and 12
  // characters take 11 + 13 bytes with their NULs, so the names start at 48 and the resources at
  // 24 + 24 + 24 = 72.
  size_t res_off = 24 + 12 * nb + names_len;
  std::string out;
  out.reserve(res_off + 14 * nr);
  out += "KEY V1  ";
  out += Util::u32le_bytes_exact(uint32_t(nb));
  out += Util::u32le_bytes_exact(uint32_t(nr));
  out += Util::u32le_bytes_exact(24);
  out += Util::u32le_bytes_exact(uint32_t(res_off));
  size_t name_at = 24 + 12 * nb;
  for (const BiffRef& b : key.biffs) {
    out += Util::u32le_bytes_exact(b.length);
    out += Util::u32le_bytes_exact(uint32_t(name_at));
    // The stored length counts the closing NUL, which cstring_at cuts off again on loading.
    out += Util::u16le_bytes(static_cast<long long>(b.file_name.size() + 1));
    out += Util::u16le_bytes(b.locations);
    name_at += b.file_name.size() + 1;
  }
  for (const BiffRef& b : key.biffs) {
    out += b.file_name;
    out.push_back('\0');
  }
  for (const ResourceRef& r : key.resources) {
    out += Util::pad_to_size(r.name, 8);
    out += Util::u16le_bytes(r.type_code);
    // Reverses the unpacking in load_key. Nothing is masked, so the values must fit 14, 6 and 12
    // bits; a file index above 0x3FFF would spill into the tileset bits.
    out += Util::u32le_bytes_exact(uint32_t(r.file_index) | (uint32_t(r.tileset_index) << 14) |
                                   (uint32_t(r.biff_index) << 20));
  }
  timing.done();
  return out;
}

void save_key(const KeyIndex& key, Util::AtomicFile& output) {
  // The whole index is built in memory before the output is touched, so a failure while
  // marshalling writes nothing.
  std::string bytes = marshal_key(key);
  {
    Stats::Section timing("saving files");
    output.write(bytes);
    output.commit();
    timing.done();
  }
  Util::print_log_or_console("KEY saved (%d biffs, %d resources)\n", int(key.biffs.size()),
                             int(key.resources.size()));
}

}  // namespace Key
