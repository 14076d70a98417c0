// The names of the effect opcodes that items, spells and effect files carry.
#pragma once

#include <string>

namespace Eff_table {

inline constexpr int effect_count = 320;

// The name of `opcode`; an opcode outside 0 .. effect_count - 1 fails.
std::string effect_name(long long opcode);

}  // namespace Eff_table
