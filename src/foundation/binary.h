// Little-endian binary fields of the game formats: the one reader and writer of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Util {

// ---- the decoding and encoding of every format ----------------------------------------
// The unchecked readers take a pointer into a buffer whose bounds the caller has checked
// (the format readers check a whole table against the file before reading its records).
inline uint16_t u16le(const char* p) {
  const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint16_t>(u[0] | (u[1] << 8));
}
inline uint32_t u32le(const char* p) {
  const unsigned char* u = reinterpret_cast<const unsigned char*>(p);
  return u[0] | (u[1] << 8) | (u[2] << 16) | (uint32_t(u[3]) << 24);
}
inline int32_t i32le(const char* p) { return static_cast<int32_t>(u32le(p)); }
inline void append_u16le(std::string& out, uint32_t v) {
  const char p[2] = {char(v), char(v >> 8)};
  out.append(p, 2);
}
inline void append_u32le(std::string& out, uint32_t v) {
  const char p[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  out.append(p, 4);
}

// ---- binary fields (offsets are checked) ------------------------------------------------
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
