// Game files built in code for the tests: KEY indexes, plain and compressed BIFF archives,
// string tables, and whole game directories.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TestGame {

std::string u16(uint32_t v);
std::string u32(uint32_t v);

struct KeyRes {
  std::string name;
  int type;
  uint32_t locator;
};
// Archive names as stored; lengths 0.  Names go behind the resource table, so offsets
// differ from what the program itself writes.
std::string key_file(const std::vector<std::string>& biffs, const std::vector<KeyRes>& res);
uint32_t locator(int biff, int file, int tileset = 0);

struct Tileset {
  uint32_t tile_count;
  uint32_t tile_size;
  std::string data;
};
// A plain archive holding `files` and then `tilesets`.
std::string plain_biff(const std::vector<std::string>& files,
                       const std::vector<Tileset>& tilesets = {});
// The same inner archive cut into blocks of `block` inflated bytes.
std::string compressed_biff(const std::string& inner, size_t block);
std::string deflate(const std::string& bytes);

struct Str {
  std::string text;
  std::string sound = "";
};
std::string tlk_file(const std::vector<Str>& entries);

// Bytes 0..n-1 of a repeatable pattern, different for each seed.
std::string pattern_bytes(size_t n, int seed);

}  // namespace TestGame
