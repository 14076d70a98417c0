// Encrypted text resources (IDS and 2DA tables shipped XOR-enciphered after an FF FF mark).
#pragma once

#include <string>
#include <string_view>

namespace Xor {

bool is_encrypted_text(std::string_view bytes);
std::string decrypt_text(std::string_view bytes);

}  // namespace Xor
