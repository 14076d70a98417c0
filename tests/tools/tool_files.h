// Item, spell, creature, area and effect files built in code for the tool tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "resources/game_files.h"

namespace ToolFiles {

// `bytes` with the 32-bit value `v` at `at` (grown with zeros as needed).
inline std::string put32(std::string bytes, size_t at, uint32_t v) {
  if (bytes.size() < at + 4) bytes.resize(at + 4, '\0');
  bytes.replace(at, 4, TestGame::u32(v));
  return bytes;
}
inline std::string put16(std::string bytes, size_t at, uint32_t v) {
  if (bytes.size() < at + 2) bytes.resize(at + 2, '\0');
  bytes.replace(at, 2, TestGame::u16(v));
  return bytes;
}

struct Effect {
  int opcode;
  int parameter1 = 0;
  int parameter2 = 0;
  int target = 0;
  int resistance = 0;
};

inline std::string feature_block(const Effect& e) {
  std::string b(48, '\0');
  b = put16(b, 0, e.opcode);
  b[2] = char(e.target);
  b = put32(b, 4, e.parameter1);
  b = put32(b, 8, e.parameter2);
  b[13] = char(e.resistance);
  return b;
}

// An ITM or SPL file ("ITM V1  " / "SPL V1  ") with string numbers at 8, 12, 80, 84 and
// its feature blocks at `feature_offset`.
struct Item {
  std::string signature = "ITM V1  ";
  uint32_t name1 = 0, name2 = 0, unidentified = 0, desc = 0;
  uint32_t feature_offset = 0x72;
  std::vector<Effect> effects;

  std::string bytes() const {
    std::string b = signature;
    b.resize(feature_offset > 0x72 ? feature_offset : 0x72, '\0');
    b = put32(b, 8, name1);
    b = put32(b, 12, name2);
    b = put32(b, 80, unidentified);
    b = put32(b, 84, desc);
    b = put32(b, 0x6A, feature_offset);
    for (const Effect& e : effects) b += feature_block(e);
    return b;
  }
};

inline std::string eff_file(int opcode, int target, int parameter1, int parameter2) {
  std::string b = "EFF V2.0";
  b.resize(0x110, '\0');
  b = put32(b, 16, opcode);
  b = put32(b, 20, target);
  b = put32(b, 28, parameter1);
  b = put32(b, 32, parameter2);
  return b;
}

inline std::string creature(uint32_t name1, uint32_t name2) {
  std::string b = "CRE V1.0";
  b.resize(0x2d4, '\0');
  return put32(put32(b, 8, name1), 12, name2);
}

// An area with one string number per region; `v91` selects the layout with the region
// count at 106 and the table offset at 108 (otherwise 90 and 92).
inline std::string area(bool v91, uint32_t table_offset, const std::vector<uint32_t>& strings) {
  std::string b = v91 ? "AREAV9.1" : "AREAV1.0";
  b.resize(table_offset, '\0');
  b = put16(b, v91 ? 106 : 90, strings.size());
  b = put32(b, v91 ? 108 : 92, table_offset);
  for (size_t k = 0; k < strings.size(); ++k) b = put32(b, table_offset + 196 * k + 100, strings[k]);
  b.resize(table_offset + 196 * strings.size(), '\0');
  return b;
}

}  // namespace ToolFiles
