// The IDS tables of the small games that the tests, the benchmarks and the fuzz targets
// compile scripts against: signatures of every argument kind, objects, and the tables
// that object specifiers and typed arguments name.
#pragma once

namespace IdsTables {

inline const char* const trigger_ids =
    "TRIGGER\n"
    "0x4017 See(O:Object*)\n"
    "0x400A True()\n"
    "0x400F Global(S:Name*,S:Area*,I:Value*)\n"
    "0x4089 OR(I:OrCount*)\n"
    "0x4063 Class(O:Object*,I:Class*Class)\n"
    "0x0020 HitBy(O:Object*,I:Style*DMGTYPE)\n"
    "0x4040 Dead(S:Name*)\n"
    "0x4052 NumTimesTalkedTo(I:Num*)\n"
    "0x4041 Near(O:Object*,O:Other*)\n"
    "0x4042 Chance(I:Percent*)\n"
    "0x40E3 NearLocation(O:Object*,I:PointX*,I:PointY*,I:Range*)\n"
    "0x40E4 FourInts(I:A*,I:B*,I:C*,I:D*)\n"
    "0x40E5 AtPoint(P:Where*)\n"
    "0x4043 Odd(A:What*,P:Where*)\n";

inline const char* const action_ids =
    "ACTION\n"
    "0 NoAction()\n"
    "30 SetGlobal(S:Name*,S:Area*,I:Value*)\n"
    "3 Attack(O:Target*)\n"
    "7 CreateCreature(S:NewObject*,P:Location*,I:Face*)\n"
    "41 DisplayString(O:Object*,I:StrRef*)\n"
    "99 Swap(O:First*,O:Second*)\n"
    "98 Perform(A:What*)\n"
    "97 Wait(I:Seconds*)\n"
    "96 Shout(I:Id*SHOUTIDS)\n"
    "95 Walk(P:Where*)\n"
    "94 Crowd(O:A*,O:B*,O:C*,I:W*,I:X*,I:Y*,I:Z*,P:P*,P:Q*,S:S*,S:T*,S:U*)\n"
    "93 Face(I:Dir*NOSUCH)\n";

inline const char* const object_ids =
    "OBJECT\n"
    "1 Myself\n"
    "2 LastAttackerOf\n"
    "3 LastTalkedToBy\n"
    "17 NearestEnemyOf\n"
    "18 Player1\n";

// Every table by name, the three above first.
inline const char* const tables[][2] = {
    {"TRIGGER", trigger_ids},
    {"ACTION", action_ids},
    {"OBJECT", object_ids},
    {"EA", "EA\n255 ENEMY\n2 PC\n"},
    {"GENERAL", "GENERAL\n1 HUMANOID\n"},
    {"RACE", "RACE\n1 HUMAN\n2 ELF\n"},
    {"CLASS", "CLASS\n1 MAGE\n2 FIGHTER\n"},
    {"Class", "CLASS\n1 MAGE\n2 FIGHTER\n"},
    {"SPECIFIC", "SPECIFIC\n1 NORMAL\n"},
    {"GENDER", "GENDER\n1 MALE\n2 FEMALE\n"},
    {"ALIGN", "ALIGN\n0x11 LAWFUL_GOOD\n"},
    {"SUBRACE", "SUBRACE\n1 DROW\n"},
    {"ALIGNMNT", "ALIGNMNT\n0x11 LAWFUL_GOOD\n"},
    {"DMGTYPE", "DMGTYPE\n16 FIRE\n"},
    {"SHOUTIDS", "SHOUTIDS\n1 ALERT\n"},
};

}  // namespace IdsTables
