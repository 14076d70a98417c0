/*
 * Turns an opcode number into its display name by position in one long text: the first name
 * belongs to opcode 0, the next to 1, and so on. The first lookup cuts that text at its separators
 * into an array of views, and later lookups index the same array. Nothing ties a name to its
 * number except the order, so a name added or dropped in the middle shifts every name after it.
 * The text and effect_count therefore have to change together.
 */
#include "tools/eff_table.h"

#include <array>
#include <string_view>

#include "foundation/failure.h"

namespace Eff_table {

namespace {

// Every name in opcode order, separated by '_' (no name holds one).
constexpr std::string_view all_names =
    "Bonus to AC_Attacks per 2 round bonus_Awaken_Berserk_Calm_Charm creature_"
    "Charisma bonus_Set item color_Set colorglow solid_Set colorglow pulse_"
    "Constitution bonus_Cure poison_Damage_Death_Defrost_Dexterity bonus_Haste_"
    "Current HP bonus_Max HP bonus_Intelligence bonus_Invisibility_Lore bonus_Luck bonus_"
    "Remove fear_Panic_Poison_Remove curse_Acid resistance bonus_Cold resistance bonus_"
    "Electricity resistance bonus_Fire resistance bonus_Magic damage resistance bonus_"
    "Raise dead_Save vs death bonus_Save vs wands bonus_Save vs polymorph bonus_"
    "Save vs breath bonus_Save vs spell bonus_Silence_Sleep_Slow_Sparkle_"
    "Bonus wizard spells_Stone to flesh_Strength bonus_Stun_Unstun_Visible_Vocalize_"
    "Wisdom bonus_Character color 1_Character color 2_Character color 3_Animation change_"
    "THAC0 bonus_Slay_Reverse alignment_Change alignment_Dispel effects_Stealth bonus_"
    "Casting failure_Unknown (3D)_Bonus priest spells_Infravision_Remove infravision_"
    "Blur_Translucent_Summon creature_Unsummon creature_Non-detection_"
    "Remove non-detection_Change sex_Set reaction_Attack damage bonus_Blindness_"
    "Cure blindness_Feeblemindedness_Cure feeblemindedness_Disease_Cure disease_Deafness_"
    "Cure deafness_Set AI script_Immunity to projectile_Magical fire resistance bonus_"
    "Magical cold resistance bonus_Slashing resistance bonus_Crushing resistance bonus_"
    "Piercing resistance bonus_Missile resistance bonus_Lockpicking bonus_"
    "Find traps bonus_Pick pockets bonus_Fatigue bonus_Intoxification bonus_"
    "Tracking bonus_Change level_Exceptional strength bonus_Regeneration_Modify duration_"
    "Protection from creature type_Immunity to effect_Immunity to spell level_"
    "Change name_XP bonus_Gold bonus_Break morale_Change portrait_Reputation_"
    "Hold creature_Retreat from_Create item_Remove item_Equip weapon_"
    "Disallow spellcasting_Detect alignment_Detect invisible_Clairvoyance_Show creatures_"
    "Mirror image_Immunity to weapons_Visual animation effect_Create inventory item_"
    "Remove inventory item_Teleport_Unlock_Movementrate bonus_Summon monsters_Confusion_"
    "Aid (non-cumulative)_Bless (non-cumulative)_Chant (non-cumulative)_"
    "Draw upon holy might (non-cumulative)_Luck (non-cumulative)_Petrification_Polymorph_"
    "Force visible_Bad chant (non-cumulative)_Character animation change_Display string_"
    "Casting glow_Lighting effects_Display portrait icon_Create item in slot_"
    "Disable button_Disable spellcasting_Cast spell_Learn spell_Cast spell (scroll)_"
    "Identify_Find traps_Summon hostile creature_Play movie_Sanctuary_Entangle overlay_"
    "Minor globe overlay_Protection from normal missiles overlay_Web effect overlay_"
    "Grease effect overlay_Mirror image effect_Unknown (A0)_Remove fear 2_"
    "Remove paralysis_Free action_Slow poison_Burning hands overlay_"
    "Magic resistance bonus_Missile THAC0 bonus_Remove creature_Remove portrait icon_"
    "Play damage animation_Give innate ability_Remove spell_Reduced damage from poison_"
    "Play sound_Hold creature type_Unknown (B0)_Use EFF file_THAC0 vs. type bonus_"
    "Damage vs. type bonus_Disallow item_Unknown (B5)_Unknown (B6)_Unknown (B7)_"
    "No collision detection_Hold creature 2_Increase critical hits_Set local variable_"
    "Increase spells cast pr. round_Increase casting speed factor_"
    "Increase attack speed factor_Unknown (BF)_Find familiar_"
    "Invisible detection by script_Unknown (C2)_Unknown (C3)_Unknown (C4)_"
    "Physical mirror_Unknown (C6)_Reflect spells_Spell turning_Spell deflection_"
    "Unknown (CA)_Damage turning_Protection from spell school_Spell type deflection_"
    "Protection from spell_Reflect specified spell_Minimum HP_Power word: Kill_"
    "Power word: Stun_Imprisonment_Freedom_Maze_Select Spell_Play 3D Effect_Level drain_"
    "Power word: Sleep_Stoneskin effect_Attack roll penalty_True sight_"
    "Remove spell protections_Teleport field_Random attack sequence_Restoration_"
    "Unknown (E1)_Spell shield_Unknown (E3)_Unknown (E4)_Unknown (E5)_"
    "Remove magical protections_Time stop_Cast spell on condition_Modify proficiencies_"
    "Contingency_Wing buffet_Project image_Unknown (ED)_Disintegrate_Farsight_"
    "Remove physical protections_Control creature_Cure confusion_Drain item charges_"
    "Drain wizard spells_Unknown (F5)_Unknown (F6)_Attack nearest creature_"
    "Give item effect_Use EFF file 2_Maximum damage each hit_Change bard song effect_"
    "Set trap_Set map marker 1_Set map marker 2_Create item 2_Unknown (100)_"
    "Create spell sequencer_Activate spell sequencer_Spell trap_Unknown (104)_"
    "Restore lost spell_Unknown (106)_Backstab bonus_Drop weapons_Set global variable_"
    "Unknown (10A)_Disable display string_Clear fog of war_Shake window_Unpause caster_"
    "Remove animation_Use EFF File on condition_Zone of sweet air_"
    "Remove zone of sweet air_Hide in shadow bonus_Detect illusions bonus_"
    "Set traps bonus_THAC0 bonus_Reenable button_Wild magic_Restore normal spellcasting_"
    "Modify script state_Use EFF file 3_THACO bonus_Melee weapon damage bonus_"
    "Missile weapon damage bonus_Remove feet circle_Fist THAC0 bonus_Fist damage bonus_"
    "Change title_Disable visual effect_Immunity to backstab_Unknown (125)_Unknown (126)_"
    "Play animation sequence_Immunity to specific animation_Creature uninterruptable_"
    "Use 2DA file_Unknown (12B)_Unknown (12C)_Die roll number_Can use any item_"
    "Backstab every hit_Mass raise dead_Off-hand THACO bonus_Unknown (132)_"
    "Tracking bonus_Unknown (134)_Set local variable_Immune to timestop_Unknown (137)_"
    "Unknown (138)_Unknown (139)_Stoneskin protection_Unknown (13B)_Rest (Wish)_"
    "Double number of attacks_Unknown (13E)_Unknown (13F)";

// Walks the text once from left to right, cutting one name per pass. The returned views point into
// all_names and own no characters, which works because a string literal lives as long as the
// program.
std::array<std::string_view, effect_count> split_names() {
  std::array<std::string_view, effect_count> names{};
  // Offset of the first character of the name being cut. For opcode 0 it is 0, the '_' is found at
  // 11 and "Bonus to AC" is taken; the next name then starts at 12 and ends at 37.
  size_t start = 0;
  // The count comes from effect_count, not from the text. Names beyond that count would be ignored
  // without notice, while too few would make substr throw std::out_of_range.
  for (int i = 0; i < effect_count; ++i) {
    size_t end = all_names.find('_', start);
    // The last name has no '_' after it, so the search finds nothing and the name runs to the end
    // of the text.
    if (end == std::string_view::npos) end = all_names.size();
    names[i] = all_names.substr(start, end - start);
    // Steps over the separator. After the last name this is one past the end of the text, a
    // position substr rejects, so the loop must stop there.
    start = end + 1;
  }
  return names;
}

}  // namespace

// The mapping works in this direction only: some names occur twice, such as "Tracking bonus" and
// "Set local variable", so a name does not identify one opcode.
std::string effect_name(long long opcode) {
  // Built on the first call and kept for the rest of the run; C++ lets just one thread do the
  // initialization while others wait for it.
  static const std::array<std::string_view, effect_count> names = split_names();
  // Has to come before the indexing, since operator[] of std::array does no bounds check of its
  // own. With 320 names, 0 and 319 pass while -1 and 320 fail.
  if (opcode < 0 || opcode >= effect_count)
    Util::fail("unknown effect opcode %lld", opcode);
  // Copies the characters, so the caller gets a string of its own instead of a view into the
  // table.
  return std::string(names[opcode]);
}

}  // namespace Eff_table
