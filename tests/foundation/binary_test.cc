/*
 * Checks reading and writing of little-endian fields in byte strings, with bounds, sign, cutting
 * and zero padding.
 */
#include "foundation/binary.h"
#include "foundation/failure.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(BinaryTest, BinaryFields) {
  std::string b = "\xff\xff\xff\xff\x34\x12";
  EXPECT_EQ(Util::get_i32le(b, 0), -1);
  EXPECT_EQ(Util::get_u32le_exact(b, 0), 0xffffffffu);
  EXPECT_EQ(Util::get_u16le(b, 4), 0x1234);
  EXPECT_EQ(Util::signed_byte(Util::get_u8(b, 0)), -1);
  EXPECT_THROW(Util::get_u16le(b, 5), Util::InvalidArgument);
  // The largest offset: adding the field's 4 bytes would wrap round to 3 and seem to fit.
  EXPECT_THROW(Util::get_i32le(b, static_cast<size_t>(-1)), Util::InvalidArgument);
  EXPECT_EQ(Util::i32le_bytes(-1), "\xff\xff\xff\xff");
  // Only the low 16 bits are kept, 0x2345, written low byte first.
  EXPECT_EQ(Util::u16le_bytes(0x12345), std::string("\x45\x23", 2));
  EXPECT_EQ(Util::pad_to_size("ABCDEFGHIJ", 8), "ABCDEFGH");
  EXPECT_EQ(Util::pad_to_size("AB", 4), std::string("AB\0\0", 4));
  EXPECT_EQ(Util::get_cstring(std::string("AB\0CD", 5), 0, 5), "AB");
}

}  // namespace
