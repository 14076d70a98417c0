// TP2 text generated from existing area, creature, item and spell files, and the effects
// that items, spells and effect files carry.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/output.h"

namespace Load {
struct Game;
}

namespace Automate {

// One effect; `position` is the byte offset of its block in the file (0 in EFF files).
struct EffectEntry {
  int32_t opcode = 0;
  int32_t target = 0;
  int32_t parameter1 = 0;
  int32_t parameter2 = 0;
  int32_t resistance = 0;
  long long position = 0;
  bool operator==(const EffectEntry&) const = default;
};

// The feature blocks of an ITM or SPL file.  A file with another signature or a broken
// header prints "oops" on standard output and has no effects.
std::vector<EffectEntry> read_item_effects(std::string_view bytes);
// The one effect of an EFF V2.0 file; another signature fails.
std::vector<EffectEntry> read_eff_effects(std::string_view bytes);

// For every directory of `directories` in order: a COPY of each ARE, CRE, ITM and SPL
// file into override, then a SAY per string reference above `minimum` that the file
// holds, with that string's current text.
void automate_tp2(Load::Game& game, const std::list<std::string>& directories,
                  long long minimum, Util::Output& output);

// The SAY lines of one ARE, CRE, ITM or SPL file's contents (`ext` upper-cased).
void automate_contents(Load::Game& game, long long minimum, Util::Output& output,
                       const std::string& ext, std::string_view bytes);

// The line --list-eff prints for one effect (opcode names fail outside the table).
std::string effect_line(const Load::Game& game, const EffectEntry& e);

}  // namespace Automate
