/*
 * Checks that a text counts as enciphered only when two 0xff bytes are followed by at least one
 * more, and that deciphering drops those two.
 */
#include "resources/xor.h"

#include <gtest/gtest.h>

namespace {

TEST(XorTest, RecognisesOnlyMarkedTextsLongerThanTheMark) {
  EXPECT_FALSE(Xor::is_encrypted_text(std::string("\xff\xff", 2)));
  EXPECT_FALSE(Xor::is_encrypted_text("IDS V1.0\n"));
  EXPECT_FALSE(Xor::is_encrypted_text(std::string("\xff\x41\x42", 3)));
  EXPECT_TRUE(Xor::is_encrypted_text(std::string("\xff\xff\x41", 3)));
}

TEST(XorTest, DecryptsWithTheKeyRestartingAfterTheMarkAndWrapping) {
  EXPECT_EQ(Xor::decrypt_text(std::string("\xff\xff\x41", 3)), std::string(1, char(0x41 ^ 0x88)));
  // 130 plain bytes enciphered and deciphered again; byte 64 uses key byte 0 again.
  std::string plain;
  for (int i = 0; i < 130; ++i) plain += static_cast<char>('A' + i % 26);
  // XOR undoes itself, so deciphering plain text enciphers it. The 130 bytes run through the
  // 64-byte key twice and two bytes into a third round.
  std::string once = Xor::decrypt_text("\xff\xff" + plain);
  EXPECT_EQ(static_cast<unsigned char>(once[64]), static_cast<unsigned char>(plain[64] ^ 0x88));
  EXPECT_EQ(static_cast<unsigned char>(once[63]), static_cast<unsigned char>(plain[63] ^ 0xca));
  EXPECT_EQ(Xor::decrypt_text("\xff\xff" + once), plain);
}

}  // namespace
