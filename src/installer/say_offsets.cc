/*
 * Turns the names a SAY patch may use into numeric field offsets. One static table holds all the
 * data, and lookups go through a hash index built from it on the first call to find, so a new name
 * needs adding in only one place. Both are function-local statics: they are built once, on first
 * use, and returned references stay valid until the program exits.
 */
#include "installer/say_offsets.h"

#include <unordered_map>

namespace Say_offsets {

const std::vector<std::pair<std::string, int32_t>>& entries() {
  // Several names may share an offset, such as DESC and IDENTIFIED_DESC at 0x54 or NAME2 and
  // STORE_NAME at 0xC, so an offset cannot be turned back into one name. The order here is the
  // order callers see.
  static const std::vector<std::pair<std::string, int32_t>> table = {
      {"AREA_CITY", 0xFC},
      {"AREA_DAY", 0x104},
      {"AREA_DUNGEON", 0x100},
      {"AREA_FOREST", 0xF8},
      {"AREA_NIGHT", 0x108},
      {"ATTACK1", 0xDC},
      {"ATTACK2", 0xE0},
      {"ATTACK3", 0xE4},
      {"ATTACK4", 0xE8},
      {"BATTLE_CRY1", 0xC8},
      {"BATTLE_CRY2", 0xCC},
      {"BATTLE_CRY3", 0xD0},
      {"BATTLE_CRY4", 0xD4},
      {"BATTLE_CRY5", 0xD8},
      {"BIO", 0x1CC},
      {"BORED", 0xC4},
      {"COMPLIMENT1", 0x160},
      {"COMPLIMENT2", 0x164},
      {"COMPLIMENT3", 0x168},
      {"CRITICAL_HIT", 0x1A8},
      {"CRITICAL_MISS", 0x1AC},
      {"DAMAGE", 0xEC},
      {"DESC", 0x54},
      {"DIALOGUE_DEFAULT", 0x19C},
      {"DIALOGUE_HOSTILE", 0x198},
      {"DYING", 0xF0},
      {"EXISTANCE1", 0x1BC},
      {"EXISTANCE2", 0x1C0},
      {"EXISTANCE3", 0x1C4},
      {"EXISTANCE4", 0x1C8},
      {"EXISTANCE5", 0x1CC},
      {"HAPPY", 0xAC},
      {"HURT", 0xF4},
      {"IDENTIFIED_DESC", 0x54},
      {"INITIAL_MEETING", 0xA4},
      {"INSULT", 0x154},
      {"INTERACTION1", 0x140},
      {"INTERACTION2", 0x144},
      {"INTERACTION3", 0x148},
      {"INTERACTION4", 0x14C},
      {"INTERACTION5", 0x150},
      {"INVENTORY_FULL", 0x1B4},
      {"LEADER", 0xBC},
      {"MISCELLANEOUS", 0x180},
      {"MORALE", 0xA8},
      {"NAME1", 0x8},
      {"NAME2", 0xC},
      {"PICKED_POCKET", 0x1B8},
      {"REACT_TO_DIE_GENERAL", 0x178},
      {"REACT_TO_DIE_SPECIFIC", 0x17C},
      {"RESPONSE_TO_COMPLIMENT2", 0x184},
      {"RESPONSE_TO_COMPLIMENT3", 0x188},
      {"RESPONSE_TO_INSULT1", 0x18C},
      {"RESPONSE_TO_INSULT2", 0x190},
      {"RESPONSE_TO_INSULT3", 0x194},
      {"SELECT_ACTION1", 0x124},
      {"SELECT_ACTION2", 0x128},
      {"SELECT_ACTION3", 0x12C},
      {"SELECT_ACTION4", 0x130},
      {"SELECT_ACTION5", 0x134},
      {"SELECT_ACTION6", 0x138},
      {"SELECT_ACTION7", 0x13C},
      {"SELECT_COMMON1", 0x10C},
      {"SELECT_COMMON2", 0x110},
      {"SELECT_COMMON3", 0x114},
      {"SELECT_COMMON4", 0x118},
      {"SELECT_COMMON5", 0x11C},
      {"SELECT_COMMON6", 0x120},
      {"SELECT_RARE1", 0x1A0},
      {"SELECT_RARE2", 0x1A4},
      {"SPECIAL1", 0x16C},
      {"SPECIAL2", 0x170},
      {"SPECIAL3", 0x174},
      {"TARGET_IMMUNE", 0x1B0},
      {"TIRED", 0xC0},
      {"UNHAPPY_ANNOYED", 0xB0},
      {"UNHAPPY_BREAKING", 0xB8},
      {"UNHAPPY_SERIOUS", 0xB4},
      {"UNIDENTIFIED_DESC", 0x50},
      {"HIDDEN_IN_SHADOWS", 0x1BC},
      {"SPELL_DISRUPTED", 0x1C0},
      {"SET_A_TRAP", 0x1C4},
      {"STORE_NAME", 0xC},
  };
  return table;
}

std::optional<int32_t> find(const std::string& name) {
  static const std::unordered_map<std::string, int32_t> index = [] {
    std::unordered_map<std::string, int32_t> m;
    // emplace leaves an existing key alone, so if a name were listed twice the earlier row would
    // win.
    for (const auto& [n, off] : entries()) m.emplace(n, off);
    return m;
  }();
  auto it = index.find(name);
  // An unknown name gives nullopt rather than a number, because every int32_t could be taken for
  // an offset.
  if (it == index.end()) return std::nullopt;
  return it->second;
}

}  // namespace Say_offsets
