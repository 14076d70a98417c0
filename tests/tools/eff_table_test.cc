/*
 * Checks that effect opcodes give the expected display names and that numbers outside the table
 * fail with the opcode in the message.
 */
#include "tools/eff_table.h"

#include <gtest/gtest.h>

#include "foundation/failure.h"

namespace {

TEST(EffTable, NamesByOpcode) {
  // Opcodes without a name show their number in hexadecimal, so 61 gives 3D.
  const std::pair<int, const char*> cases[] = {
      {0, "Bonus to AC"},           {54, "THAC0 bonus"},
      {61, "Unknown (3D)"},         {101, "Immunity to effect"},
      {139, "Display string"},      {187, "Set local variable"},
      {209, "Power word: Kill"},    {278, "THAC0 bonus"},
      {284, "THACO bonus"},         {305, "Off-hand THACO bonus"},
      {307, "Tracking bonus"},      {309, "Set local variable"},
      {318, "Unknown (13E)"},       {319, "Unknown (13F)"},
  };
  for (const auto& [opcode, name] : cases) EXPECT_EQ(Eff_table::effect_name(opcode), name) << opcode;
}

TEST(EffTable, OpcodesOutsideTheTableFail) {
  // 320 is just past the last entry. The low 32 bits of 1 << 40 are all zero, so narrowing it
  // would wrongly find opcode 0.
  for (long long opcode : {320LL, -1LL, 65535LL, 1LL << 40}) {
    try {
      Eff_table::effect_name(opcode);
      ADD_FAILURE() << opcode;
    } catch (const Util::Failure& e) {
      EXPECT_EQ(e.message(), "unknown effect opcode " + std::to_string(opcode));
    }
  }
}

}  // namespace
