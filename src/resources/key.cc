#include "resources/key.h"

#include <cstring>
#include <unordered_map>

#include "foundation/binary.h"
#include "foundation/failure.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/output.h"
#include "foundation/stats.h"

namespace Key {

// (name, extension) pairs joined by a NUL, which a stored name never holds.
struct Lookup {
  size_t built_for = 0;  // number of resources the maps describe
  std::unordered_map<std::string, uint32_t> exact;
  bool folded_built = false;
  std::unordered_map<std::string, uint32_t> folded;  // both parts upper-cased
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

std::string cstring_at(std::string_view b, size_t off, size_t len) {
  std::string_view s = b.substr(off, len);
  size_t nul = s.find('\0');
  return std::string(nul == std::string_view::npos ? s : s.substr(0, nul));
}

[[noreturn]] void outside(const std::string& name, const char* what) {
  Util::fail("KEY file [%s] is damaged: %s lies outside the file", name.c_str(), what);
}

std::string pair_key(std::string_view name, std::string_view ext) {
  std::string k;
  k.reserve(name.size() + ext.size() + 1);
  k.append(name);
  k.push_back('\0');
  k.append(ext);
  return k;
}

Lookup& lookup_of(const KeyIndex& key) {
  if (!key.lookup || key.lookup->built_for != key.resources.size()) {
    auto l = std::make_shared<Lookup>();
    l->built_for = key.resources.size();
    l->exact.reserve(key.resources.size() * 2);
    for (uint32_t i = 0; i < key.resources.size(); ++i) {
      const ResourceRef& r = key.resources[i];
      l->exact.insert_or_assign(pair_key(r.name, extension_of_type(r.type_code)), i);
    }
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
  if (uint64_t(biff_off) + 12ull * nb > bytes.size()) outside(name, "the BIFF table");

  KeyIndex key;
  key.resources.reserve(nr);
  for (uint32_t i = 0; i < nr; ++i) {
    size_t at = res_off + 14ull * i;
    ResourceRef r;
    r.name = cstring_at(bytes, at, 8);
    r.type_code = Util::u16le(bytes.data() + at + 8);
    uint32_t locator = Util::u32le(bytes.data() + at + 10);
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

int type_of_extension(const std::string& ext) {
  std::string up = Util::upper(ext);
  for (const TypeRow& t : resource_types)
    if (up == t.ext) return t.code;
  Util::print_console_and_log("ERROR: unknown resource extension [%s]\n", up.c_str());
  throw Util::NotFound();
}

const ResourceRef* find_key_resource_opt(const KeyIndex& key, const std::string& name,
                                         const std::string& ext) {
  Lookup& l = lookup_of(key);
  auto it = l.exact.find(pair_key(name, ext));
  if (it != l.exact.end()) return &key.resources[it->second];
  std::string up_name = Util::upper(name), up_ext = Util::upper(ext);
  std::string up = pair_key(up_name, up_ext);
  it = l.exact.find(up);
  if (it != l.exact.end()) return &key.resources[it->second];
  // Names stored in lower or mixed case: the game itself finds them whatever the case.
  if (!l.folded_built) {
    l.folded.reserve(key.resources.size() * 2);
    for (uint32_t i = 0; i < key.resources.size(); ++i) {
      const ResourceRef& r = key.resources[i];
      l.folded.insert_or_assign(
          pair_key(Util::upper(r.name), Util::upper(extension_of_type(r.type_code))), i);
    }
    l.folded_built = true;
  }
  it = l.folded.find(up);
  if (it != l.folded.end()) return &key.resources[it->second];
  return nullptr;
}

const ResourceRef& find_key_resource(const KeyIndex& key, const std::string& name,
                                     const std::string& ext) {
  const ResourceRef* r = find_key_resource_opt(key, name, ext);
  if (!r) throw Util::NotFound();
  return *r;
}

Location locate_resource(const KeyIndex& key, const std::string& name, const std::string& ext) {
  const ResourceRef& r = find_key_resource(key, name, ext);
  if (r.biff_index < 0 || static_cast<size_t>(r.biff_index) >= key.biffs.size())
    Util::fail("resource [%s.%s] is in BIFF %d, but the KEY file lists only %d BIFFs",
               name.c_str(), ext.c_str(), r.biff_index, int(key.biffs.size()));
  Location loc;
  loc.archive_path = key.biffs[r.biff_index].file_name;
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
    out += Util::u32le_bytes_exact(uint32_t(r.file_index) | (uint32_t(r.tileset_index) << 14) |
                                   (uint32_t(r.biff_index) << 20));
  }
  timing.done();
  return out;
}

void save_key(const KeyIndex& key, Util::AtomicFile& output) {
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
