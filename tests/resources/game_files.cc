/*
 * Serialises KEY, BIFF and TLK images into strings, field by field in little-endian order. The
 * KEY, plain BIFF and TLK builders append table entries to one string and names or payloads to
 * another, then join the two. Their offsets are right only while the entry sizes in the arithmetic
 * match the fields written. A locator made here ties a KEY entry to a slot in an archive.
 */
#include "resources/game_files.h"

#include <zlib.h>

#include <stdexcept>

namespace TestGame {

std::string u16(uint32_t v) { return std::string{char(v), char(v >> 8)}; }
std::string u32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// Bits 0-13 hold the file, 14-19 the tileset and 20 up the archive, so locator(1, 0, 1) is
// 0x104000. Nothing is masked: a file of 16384 would spill into the tileset.
uint32_t locator(int biff, int file, int tileset) {
  return uint32_t(file) | (uint32_t(tileset) << 14) | (uint32_t(biff) << 20);
}

std::string key_file(const std::vector<std::string>& biffs, const std::vector<KeyRes>& res) {
  const uint32_t res_off = 24 + 12 * biffs.size();
  uint32_t names_off = res_off + 14 * res.size();
  std::string out = "KEY V1  " + u32(biffs.size()) + u32(res.size()) + u32(24) + u32(res_off);
  std::string names;
  for (const std::string& b : biffs) {
    out += u32(0) + u32(names_off + names.size()) + u16(b.size() + 1) + u16(1);
    names += b + '\0';
  }
  for (const KeyRes& r : res) {
    std::string n = r.name;
    // Pads short names with NULs and cuts longer ones, keeping each entry at 14 bytes.
    n.resize(8, '\0');
    out += n + u16(r.type) + u32(r.locator);
  }
  return out + names;
}

std::string plain_biff(const std::vector<std::string>& files, const std::vector<Tileset>& tilesets) {
  // Two files and no tilesets put the first payload at 20 + 32 = 52.
  uint32_t offset = 20 + 16 * files.size() + 20 * tilesets.size();
  std::string out = "BIFFV1  " + u32(files.size()) + u32(tilesets.size()) + u32(20);
  std::string data;
  for (const std::string& f : files) {
    out += u32(0) + u32(offset + data.size()) + u32(f.size()) + u16(1005) + u16(0);
    data += f;
  }
  for (const Tileset& t : tilesets) {
    out += u32(0) + u32(offset + data.size()) + u32(t.tile_count) + u32(t.tile_size) + u16(1003) +
           u16(0);
    data += t.data;
  }
  return out + data;
}

std::string deflate(const std::string& bytes) {
  uLongf len = compressBound(bytes.size());
  std::string out(len, '\0');
  // On entry len is the room available; on return it is the size used.
  if (compress(reinterpret_cast<Bytef*>(out.data()), &len,
               reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()) != Z_OK)
    throw std::runtime_error("compress");
  out.resize(len);
  return out;
}

std::string compressed_biff(const std::string& inner, size_t block) {
  std::string out = "BIFCV1.0" + u32(inner.size());
  // The last piece may be shorter; a block of 0 would loop forever.
  for (size_t at = 0; at < inner.size(); at += block) {
    std::string piece = inner.substr(at, block);
    std::string z = deflate(piece);
    out += u32(piece.size()) + u32(z.size()) + z;
  }
  return out;
}

std::string tlk_file(const std::vector<Str>& entries) {
  std::string out = "TLK V1  " + u16(0) + u32(entries.size()) + u32(18 + 26 * entries.size());
  std::string texts;
  for (const Str& e : entries) {
    std::string snd = e.sound;
    snd.resize(8, '\0');
    // Text offsets count from the start of the text area, not of the file: after "Hello" comes 5.
    out += u16(1) + snd + u32(0) + u32(0) + u32(texts.size()) + u32(e.text.size());
    texts += e.text;
  }
  return out + texts;
}

std::string pattern_bytes(size_t n, int seed) {
  std::string s(n, '\0');
  uint32_t x = 2463534242u + seed * 7919u;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s[i] = char(x % 7 == 0 ? 'A' + x % 26 : x);  // partly compressible
  }
  return s;
}

}  // namespace TestGame
