/*
 * Checks the BAF text printed for triggers, actions and whole scripts against small IDS tables
 * defined here. Tests build Bcs structures by hand, print them with baf_text against a game and
 * compare the exact text. The signatures in trigger_ids and action_ids decide which fields of a
 * structure are printed and in what order. Where the partial output of a failed print matters,
 * print_baf is called directly on a string that outlives the failure. The last two tests put
 * creature files in a temporary directory to see which titles reach the comments.
 */
#include <gtest/gtest.h>

#include "foundation/disk.h"
#include "foundation/failure.h"
#include "foundation/output.h"
#include "foundation/paths.h"
#include "scripts/bcs.h"
#include "script_game.h"
#include "support/cli.h"
#include "support/printed.h"

namespace {

using Bcs::Action;
using Bcs::ScriptObject;
using Bcs::Trigger;
using ScriptTest::baf_text;

const char* const trigger_ids =
    "0x4009 Dead(S:Name*)\n"
    "0x0002 See(O:Object*)\n"
    "0x4089 OR(I:OrCount*)\n"
    "0x400F Global(S:Name*,S:Area*,I:Value*)\n"
    "0x0003 AttackedBy(O:Object*,I:Style*AStyles)\n"
    "0x4003 HasItem(S:Item*,O:Object*)\n"
    "0x4004 True()\n"
    "0x4005 Trig1(O:Object*)\n"
    "0x4006 Trig2(S:Name*,S:Area*,I:Flag*)\n";

// Number 50 appears twice so that the printer has to choose an entry by its strings. TooMany and
// WantsAction ask for arguments that an action cannot supply, for the failure test.
const char* const action_ids =
    "1 ActionOverride(O:Actor*,A:Action*)\n"
    "3 Attack(O:Target*)\n"
    "7 CreateCreature(S:NewObject*,P:Location*,I:Face*Dir)\n"
    "20 Act(O:Who*,O:Target*,P:Where*)\n"
    "30 SetGlobal(S:Name*,S:Area*,I:Value*)\n"
    "40 DisplayString(O:Object*,I:StrRef*)\n"
    "50 Twice()\n"
    "50 Twice(S:Res*)\n"
    "60 TooMany(O:A*,O:B*,O:C*)\n"
    "61 WantsAction(A:Act*)\n"
    "62 MarkSpellAndObject(S:Spells*,O:Target*,I:Flags*)\n";

std::map<std::string, std::string> tables(bool subrace) {
  std::map<std::string, std::string> t = {
      {"TRIGGER", trigger_ids},
      {"ACTION", action_ids},
      {"OBJECT", "1 Myself\n2 Outer\n3 Inner\n"},
      {"EA", "255 FOE\n2 PC\n"},
      {"GENERAL", "1 HUMANOID\n"},
      {"RACE", "1 HUMAN\n"},
      {"CLASS", "1 WIZARD\n"},
      {"SPECIFIC", "1 ELITE\n"},
      {"GENDER", "1 MALE\n"},
      {"DIR", "4 NORTH\n"},
      {"ASTYLES", "1 MELEE\n"},
      {"SPELL", "2101 WIZARD_MAGIC_MISSILE\n1101 CLERIC_BLESS\n"},
  };
  // The alignment table goes by a different name in each kind of game, ALIGNMNT with SUBRACE and
  // ALIGN without.
  if (subrace) {
    t["SUBRACE"] = "1 DROW\n";
    t["ALIGNMNT"] = "17 LAWFUL_GOOD\n";
  } else {
    t["ALIGN"] = "17 LAWFUL_GOOD\n";
  }
  return t;
}

// Takes ids in the order the text shows them, outermost first, and stores them from the highest
// used slot down to slot 0: {2, 3} puts 2 in slot 1 and 3 in slot 0, printed as Outer(Inner). The
// list must not be longer than the identifier array.
ScriptObject with_identifiers(std::initializer_list<int32_t> outer_to_inner) {
  ScriptObject o;
  int i = static_cast<int>(outer_to_inner.size()) - 1;
  for (int32_t v : outer_to_inner) o.identifiers[i--] = v;
  return o;
}

Trigger trigger(int32_t id, int32_t param1 = 0) {
  Trigger t;
  t.id = id;
  t.param1 = param1;
  return t;
}

// GoogleTest builds a new fixture for each test, so a test may change `game` or move its tables
// out without affecting the others.
class DecompileTest : public testing::Test {
 protected:
  DecompileTest() {
    game = ScriptTest::make_game(false, tables(false));
    subrace_game = ScriptTest::make_game(true, tables(true));
  }
  Load::Game game;
  Load::Game subrace_game;
  std::string object_text(const Load::Game& g, const ScriptObject& o) {
    Trigger t = trigger(0x4005);
    t.object = o;
    std::string s = baf_text(g, Bcs::TriggerList{{t}});
    // The wrapper is six characters in front and two behind. For Trig1(Myself) with its newline,
    // 14 characters in all, substr(6, 6) leaves Myself.
    return s.substr(6, s.size() - 8);  // inside "Trig1(" ... ")\n"
  }
};

TEST_F(DecompileTest, PrintsWholeScriptsWithOrGroupsAndActionOverride) {
  Trigger sees = trigger(0x0002);
  sees.object = with_identifiers({2, 3});
  Trigger member1 = trigger(0x4005);
  member1.object.ea = 255;
  member1.negated = true;
  Trigger member2 = trigger(0x4006, 1);
  // 0x4006 is not treated as a scoped-variable trigger, so string1 is printed whole and string2 as
  // its own argument.
  member2.string1 = "AREA01name";
  member2.string2 = "x";
  Action act;
  act.id = 20;
  // A present actor makes the printer wrap the call in ActionOverride; `plain` has none and is
  // printed bare.
  act.actor.name = "name";
  act.object1 = with_identifiers({1});
  act.object2.class_id = 1;
  act.point = {10, 20};
  Action plain;
  plain.id = 3;
  // OR(2) indents the next two triggers, after which True() is back at the normal level. OR(0)
  // indents nothing.
  Bcs::Script script{{Bcs::ConditionResponse{
      {sees, trigger(0x4089, 2), member1, member2, trigger(0x4004), trigger(0x4089, 0),
       trigger(0x4004)},
      {Bcs::Response{100, {act}}, Bcs::Response{5, {plain}}}}}};
  EXPECT_EQ(baf_text(game, Bcs::WholeScript{script}),
            "IF\n"
            "  See(Outer(Inner))\n"
            "  OR(2)\n"
            "    !Trig1([FOE])\n"
            "    Trig2(\"AREA01name\",\"x\",1)\n"
            "  True()\n"
            "  OR(0)\n"
            "  True()\n"
            "THEN\n"
            "  RESPONSE #100\n"
            "    ActionOverride(\"name\",Act(Myself,[0.0.0.WIZARD],[10.20]))\n"
            "  RESPONSE #5\n"
            "    Attack([ANYONE])\n"
            "END\n\n");
}

TEST_F(DecompileTest, NestedOrGroupsAddToThePendingCount) {
  // The second OR uses up one of the two pending places and adds two of its own: 2 - 1 + 2 = 3.
  // Three True() lines are therefore indented and the fourth is not.
  Bcs::Script script{{Bcs::ConditionResponse{
      {trigger(0x4089, 2), trigger(0x4089, 2), trigger(0x4004), trigger(0x4004),
       trigger(0x4004), trigger(0x4004)},
      {}}}};
  EXPECT_EQ(baf_text(game, Bcs::WholeScript{script}),
            "IF\n  OR(2)\n    OR(2)\n    True()\n    True()\n    True()\n  True()\nTHEN\nEND\n\n");
}

TEST_F(DecompileTest, ObjectNotation) {
  ScriptObject named;
  named.name = "Imoen";
  ScriptObject named_with_ea = named;
  // With no identifier set, a nonzero target field wins over the name, so this prints [PC] and the
  // name is not shown.
  named_with_ea.ea = 2;
  ScriptObject unknown_values;
  // A value missing from its table is printed as a number. Zeros between set fields stay to hold
  // the positions, while those after the last set field are dropped: gender is sixth, so the
  // seventh field, alignment, does not appear.
  unknown_values.ea = 99;
  unknown_values.gender = 1;
  ScriptObject over_list = with_identifiers({2});
  over_list.ea = 255;
  // Slot 1 holds 2 and slot 0 holds 1, so the name becomes the argument of the innermost call.
  ScriptObject over_name = with_identifiers({2, 1});
  over_name.name = "x";
  // Slots 3 down to 0 hold 0, 2, 0, 9. The zeros are skipped and 9 has no name in OBJECT, which
  // gives Outer(9).
  ScriptObject gaps = with_identifiers({0, 2, 0, 9});
  ScriptObject all;
  all.ea = 255; all.general = 1; all.race = 1; all.class_id = 1;
  all.specific = 1; all.gender = 1; all.alignment = 17;
  struct Case {
    ScriptObject object;
    const char* text;
  } cases[] = {
      {Bcs::empty_object(), "[ANYONE]"},
      {with_identifiers({1}), "Myself"},
      {with_identifiers({2, 3}), "Outer(Inner)"},
      {over_list, "Outer([FOE])"},
      {over_name, "Outer(Myself(\"x\"))"},
      {gaps, "Outer(9)"},
      {named, "\"Imoen\""},
      {named_with_ea, "[PC]"},
      {unknown_values, "[99.0.0.0.0.MALE]"},
      {all, "[FOE.HUMANOID.HUMAN.WIZARD.ELITE.MALE.LAWFUL_GOOD]"},
  };
  for (const auto& c : cases) EXPECT_EQ(object_text(game, c.object), c.text) << c.text;
}

TEST_F(DecompileTest, SubraceGamesPutSubraceBeforeClass) {
  ScriptObject wizard;
  // The subrace field pushes the class from fourth to fifth place in the brackets. This differs
  // from the thirteen-number BCS form, where the class follows the alignment.
  wizard.class_id = 1;
  EXPECT_EQ(object_text(game, wizard), "[0.0.0.WIZARD]");
  EXPECT_EQ(object_text(subrace_game, wizard), "[0.0.0.0.WIZARD]");
  ScriptObject drow;
  drow.subrace = 1;
  drow.alignment = 17;
  EXPECT_EQ(object_text(subrace_game, drow), "[0.0.0.DROW.0.0.0.LAWFUL_GOOD]");
  // The rectangle and trailing numbers never show.
  drow.rect = {1, 2, 3, 4};
  drow.extra1 = 5;
  EXPECT_EQ(object_text(subrace_game, drow), "[0.0.0.DROW.0.0.0.LAWFUL_GOOD]");
}

TEST_F(DecompileTest, ActorPresence) {
  ScriptObject o;
  EXPECT_FALSE(Bcs::actor_is_present(o));
  // A rectangle and a trailing number do not make an actor present, whereas a subrace alone does,
  // and then the action gets its ActionOverride.
  o.rect = {1, 2, 3, 4};
  o.extra1 = 1;
  EXPECT_FALSE(Bcs::actor_is_present(o));
  ScriptObject sub;
  sub.subrace = 1;
  EXPECT_TRUE(Bcs::actor_is_present(sub));
  Action a;
  a.id = 3;
  a.actor = sub;
  EXPECT_EQ(baf_text(subrace_game, Bcs::ActionList{{a}}),
            "ActionOverride([0.0.0.DROW],Attack([ANYONE]))\n");
}

TEST_F(DecompileTest, ArgumentsFollowTheSignature) {
  Action create;
  create.id = 7;
  create.string1 = "OGRE";
  create.point = {-1, 300};
  create.param1 = 4;  // DIR.IDS name
  Action unknown_dir = create;
  unknown_dir.param1 = 5;  // not in DIR.IDS
  Action set;
  set.id = 30;
  // Scope and name are packed into string1 and printed as two arguments, name first, to match
  // S:Name*,S:Area*.
  set.string1 = "GLOBALmyvar";
  set.param1 = 3;
  Trigger global = trigger(0x400F, 1);
  global.string1 = "LOCALSdone";
  Trigger attacked = trigger(0x0003);
  attacked.param1 = 7;
  // A param2 of 1 would be printed as MELEE if it were picked. The expected 7 shows that param1 is
  // used, as a plain number because ASTYLES has no 7.
  attacked.param2 = 1;
  attacked.object = with_identifiers({1});
  EXPECT_EQ(baf_text(game, Bcs::ActionList{{create, unknown_dir, set}}),
            "CreateCreature(\"OGRE\",[-1.300],NORTH)\n"
            "CreateCreature(\"OGRE\",[-1.300],5)\n"
            "SetGlobal(\"myvar\",\"GLOBAL\",3)\n");
  // A trigger's pool holds param1, param2, param3 in that order: a signature with one
  // integer prints param1 only.
  attacked.param3 = 99;
  EXPECT_EQ(baf_text(game, Bcs::TriggerList{{global, attacked}}),
            "Global(\"done\",\"LOCALS\",1)\nAttackedBy(Myself,7)\n");
}

TEST_F(DecompileTest, ChoosesTheEntryWhoseStringsFit) {
  Action none;
  none.id = 50;
  // The two entries of 50 differ by one string argument: an empty string1 selects Twice(), and RES
  // selects Twice(S:Res*).
  Action one = none;
  one.string1 = "RES";
  EXPECT_EQ(baf_text(game, Bcs::ActionList{{none, one}}), "Twice()\nTwice(\"RES\")\n");
  // A scoped-variable entry counts two strings: with an empty string2 it does not fit,
  // but it is still the only entry of its number.
  Action set;
  set.id = 30;
  set.string1 = "GLOBALx";
  EXPECT_EQ(baf_text(game, Bcs::ActionList{{set}}), "SetGlobal(\"x\",\"GLOBAL\",0)\n");
}

TEST_F(DecompileTest, FailuresAbortThePrintButKeepWhatWasWritten) {
  TestSupport::Printed messages;
  // 0x7777 has no entry in the trigger table, so the print fails when True() has already been
  // written.
  Bcs::Script script{{Bcs::ConditionResponse{{trigger(0x4004), trigger(0x7777)}, {}}}};
  std::string out;
  Bcs::ScriptOutput output(out);
  messages.take();
  EXPECT_THROW(Bcs::print_baf(game, output, Bcs::WholeScript{script}, false), Util::NotFound);
  EXPECT_EQ(messages.take(), "Cannot resolve trigger 0x7777\n");
  // rfind from position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(out.rfind("IF\n  True()\n", 0), 0u) << out;

  Action unknown;
  // The id is reported as 32 unsigned bits, so -1 shows as 0xffffffff.
  unknown.id = -1;
  messages.take();
  EXPECT_THROW(baf_text(game, Bcs::ActionList{{unknown}}), Util::NotFound);
  EXPECT_EQ(messages.take(), "Cannot resolve action 0xffffffff\n");

  Action too_many;
  // Entry 60 lists three objects, but an action has just object1 and object2 for arguments, since
  // its actor goes into ActionOverride.
  too_many.id = 60;
  Action wants_action;
  wants_action.id = 61;
  EXPECT_THROW(baf_text(game, Bcs::ActionList{{too_many}}), Util::NotFound);
  EXPECT_THROW(baf_text(game, Bcs::ActionList{{wants_action}}), Util::NotFound);
}

TEST_F(DecompileTest, CommentsOnlyWhenAsked) {
  // The string number is an index into the dialog, so entry 0 is filler and param1 = 1 picks the
  // second entry. Its line break is left out of the expected text, which keeps the comment on one
  // line.
  game.dialog = {Tlk::TlkEntry{}, Tlk::TlkEntry{0, "SND", 0, 0, "Hello\r\nthere"}};
  Trigger dead = trigger(0x4009);
  // No title is found for this name, so the comment falls back to the string itself.
  dead.string1 = "NOSUCH";
  Trigger sees = trigger(0x0002);
  sees.object.name = "Named";
  Action say;
  say.id = 40;
  say.param1 = 1;
  Action mark;
  mark.id = 62;
  mark.string1 = "2101x1011101123";  // groups 2101, x101, 1101; the last 3 are ignored
  EXPECT_EQ(baf_text(game, Bcs::TriggerList{{dead, sees}}, true),
            "Dead(\"NOSUCH\")  // NOSUCH\nSee(\"Named\")  // Named\n");
  EXPECT_EQ(baf_text(game, Bcs::ActionList{{say, mark}}, true),
            "DisplayString([ANYONE],1)  // ~Hellothere~ [SND]\n"
            "MarkSpellAndObject(\"2101x1011101123\",[ANYONE],0)\n"
            "      // WIZARD_MAGIC_MISSILE\n      // ???\n      // CLERIC_BLESS\n");
  EXPECT_EQ(baf_text(game, Bcs::ActionList{{say, mark}}, false),
            "DisplayString([ANYONE],1)\nMarkSpellAndObject(\"2101x1011101123\",[ANYONE],0)\n");
}

TEST_F(DecompileTest, StrrefRendererShowsStringNumbers) {
  Action say;
  say.id = 40;
  say.param1 = 12;
  // The renderer's text replaces the number in the argument itself, even with comments off: 12
  // becomes #12.
  auto renderer = [](int32_t n) { return "#" + std::to_string(n); };
  EXPECT_EQ(baf_text(game, Bcs::ActionList{{say}}, false, renderer),
            "DisplayString([ANYONE],#12)\n");
}

}  // namespace

namespace {

TEST_F(DecompileTest, TitleCommentsNeverOpenPathsNamedByTheScript) {
  TestSupport::Printed messages;
  TestSupport::TempDir dir;
  std::string creature(16, '\0');
  creature[12] = 1;  // its name is string 1
  dir.write("inner/GOOD.CRE", creature);
  dir.write("SECRET.CRE", creature);  // outside the search directory
  Load::Settings searching;
  searching.search_dirs = {dir / "inner"};
  Load::Game disk_game = Load::empty_game(searching);
  // empty_game is given no tables here, so the signatures have to come from the fixture; `game`
  // must not be used for printing after the move.
  disk_game.ids_tables = std::move(game.ids_tables);  // the tables of the fixture
  disk_game.dialog = {Tlk::TlkEntry{}, Tlk::TlkEntry{0, "", 0, 0, "Guard"}};
  Trigger good = trigger(0x4009), sneaky = trigger(0x4009);
  good.string1 = "GOOD";
  // Seen from inner, this path leads to SECRET.CRE, which holds the same bytes as GOOD.CRE. The
  // bare string in the expected comment, instead of ~Guard~, shows that the path was not followed.
  sneaky.string1 = "../SECRET";
  messages.take();
  std::string text = baf_text(disk_game, Bcs::TriggerList{{good, sneaky}}, true);
  messages.take();
  EXPECT_EQ(text, "Dead(\"GOOD\")  // ~Guard~\nDead(\"../SECRET\")  // ../SECRET\n");
}

}  // namespace

namespace {

// During a run the titles are learnt once per resource; a creature written meanwhile must
// still show its title.
TEST_F(DecompileTest, TitleCommentsFollowFilesWrittenDuringTheRun) {
  TestSupport::TempDir dir;
  std::string creature(16, '\0');
  creature[12] = 1;
  dir.write("inner/OLD.CRE", creature);
  Util::Disk trusted(true);  // as during a run
  Util::DiskScope in_use(trusted);
  Load::Settings searching;
  searching.search_dirs = {dir / "inner"};
  Load::Game disk_game = Load::empty_game(searching);
  disk_game.ids_tables = std::move(game.ids_tables);
  disk_game.dialog = {Tlk::TlkEntry{}, Tlk::TlkEntry{0, "", 0, 0, "Guard"}};
  Trigger old_one = trigger(0x4009), new_one = trigger(0x4009);
  old_one.string1 = "OLD";
  new_one.string1 = "NEW";
  const Bcs::TriggerList both{{old_one, new_one}};
  // Printing both names before the write matters: NEW is looked up here without success, and that
  // result must not be kept once its file exists.
  EXPECT_EQ(baf_text(disk_game, both, true), "Dead(\"OLD\")  // ~Guard~\nDead(\"NEW\")  // NEW\n");
  Util::write_file_atomically(dir / "inner/NEW.CRE", creature);
  // Same list and same game as before, so the new title can come only from the file written in
  // between.
  EXPECT_EQ(baf_text(disk_game, both, true),
            "Dead(\"OLD\")  // ~Guard~\nDead(\"NEW\")  // ~Guard~\n");
}

}  // namespace
