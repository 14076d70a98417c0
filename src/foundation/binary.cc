/*
 * Turns integers and fixed-size text fields into little-endian bytes and back. The offset-taking
 * readers first pass through one bounds check, which throws InvalidArgument, and only then use the
 * header's unchecked pointer readers; the writers return new strings.
 */
#include "foundation/binary.h"

#include <algorithm>

#include "foundation/failure.h"

namespace Util {

// ---- binary fields ------------------------------------------------------------------

namespace {

void check_range(std::string_view b, size_t off, size_t len) {
  // Subtracting after the first test cannot wrap, and off + len, which could, is never formed:
  // size 4, off 3, len 2 gives 2 > 1 and throws.
  if (off > b.size() || len > b.size() - off) throw InvalidArgument("index out of bounds");
}

}  // namespace

int get_u8(std::string_view b, size_t off) {
  check_range(b, off, 1);
  return static_cast<unsigned char>(b[off]);
}

// 200 becomes -56; 127 stays 127.
int signed_byte(int v) { return v > 127 ? v - 256 : v; }

int get_u16le(std::string_view b, size_t off) {
  check_range(b, off, 2);
  return u16le(b.data() + off);
}

uint32_t get_u32le_exact(std::string_view b, size_t off) {
  check_range(b, off, 4);
  return u32le(b.data() + off);
}

int32_t get_i32le(std::string_view b, size_t off) {
  return static_cast<int32_t>(get_u32le_exact(b, off));
}

std::string u16le_bytes(long long v) {
  std::string s;
  append_u16le(s, static_cast<uint32_t>(v & 0xffff));
  return s;
}

std::string u32le_bytes_exact(uint32_t v) {
  std::string s;
  append_u32le(s, v);
  return s;
}

std::string i32le_bytes(long long v) {
  return u32le_bytes_exact(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
}

// A text of n bytes or more is cut and gets no closing NUL.
std::string pad_to_size(std::string_view s, size_t n) {
  std::string out(s.substr(0, std::min(s.size(), n)));
  out.resize(n, '\0');
  return out;
}

std::string get_cstring(std::string_view b, size_t off, size_t len) {
  check_range(b, off, len);
  std::string_view v = b.substr(off, len);
  size_t nul = v.find('\0');
  return std::string(nul == std::string_view::npos ? v : v.substr(0, nul));
}

}  // namespace Util
