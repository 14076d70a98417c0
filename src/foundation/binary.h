// Little-endian binary fields of the game formats: the one reader and writer of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Util {

// ---- binary fields (little-endian; offsets are checked) --------------------------------
int get_u8(std::string_view b, size_t off);
int signed_byte(int v);
int get_u16le(std::string_view b, size_t off);
int32_t get_i32le(std::string_view b, size_t off);
uint32_t get_u32le_exact(std::string_view b, size_t off);
std::string u16le_bytes(long long v);
std::string i32le_bytes(long long v);
std::string u32le_bytes_exact(uint32_t v);
std::string pad_to_size(std::string_view s, size_t n);
std::string get_cstring(std::string_view b, size_t off, size_t len);

}  // namespace Util
