// Scripts printed as BAF compile back to the same BCS bytes, in both object forms.
#include <gtest/gtest.h>

#include <string>

#include "scripts/baf_test_game.h"

namespace {

// Ids fill the identifier slots from slot 0 up, and slot 0 is printed innermost, so {1, 2, 17}
// reads as 17(2(1)) in BAF call notation.
Bcs::ScriptObject obj(std::vector<int32_t> ids, std::string name = "") {
  Bcs::ScriptObject o = BafTest::object_with_ids(std::move(ids));
  o.name = std::move(name);
  return o;
}

// Sets one integer and one string; a trigger with more integers gets param2 and param3 assigned
// afterwards.
Bcs::Trigger trig(int32_t id, bool negated, int32_t p1, std::string s1, Bcs::ScriptObject o) {
  Bcs::Trigger t;
  t.id = id;
  t.negated = negated;
  t.param1 = p1;
  t.string1 = std::move(s1);
  t.object = std::move(o);
  return t;
}

// A script using every kind of argument the small game's signatures have, with values
// both named in their IDS files and absent from them.
Bcs::Script varied_script(bool has_subrace) {
  Bcs::ScriptObject enemy_elf = Bcs::empty_object();
  enemy_elf.ea = 255;
  enemy_elf.race = 2;
  Bcs::ScriptObject unnamed_values = Bcs::empty_object();
  unnamed_values.ea = 77;       // not in EA.IDS
  unnamed_values.gender = -1;   // not in GENDER.IDS
  unnamed_values.class_id = 2;
  // The twelve-number BCS form used without SUBRACE.IDS has no place for a subrace, so one is set
  // only when it can be written.
  if (has_subrace) unnamed_values.subrace = 1;
  Bcs::ScriptObject nested = obj({1, 2, 17});
  // An identifier in slot 0 on top of nonzero target fields gives a call around a bracketed list,
  // the shape Outer([FOE]).
  Bcs::ScriptObject spec_in_call = enemy_elf;
  spec_in_call.identifiers[0] = 2;

  Bcs::ConditionResponse b1;
  // Order matters: OR(2) groups the two triggers after it, 0x4017 and 0x4063. The string of 0x400F
  // packs a six-character scope before the variable name, so it is printed as two arguments and
  // must be joined again when compiled.
  b1.triggers = {
      trig(0x400A, false, 0, "", Bcs::empty_object()),
      trig(0x4089, false, 2, "", Bcs::empty_object()),  // OR(2)
      trig(0x4017, true, 0, "", nested),
      trig(0x4063, false, 2, "", unnamed_values),
      trig(0x400F, false, 5, "GLOBALcounter", Bcs::empty_object()),
      trig(0x4040, false, 0, "Bob", Bcs::empty_object()),
      trig(0x0020, true, 99, "", obj({}, "Bob")),  // 99 is not in DMGTYPE.IDS
      trig(0x40E3, false, 2380, "", obj({18})),    // three integers
  };
  // back() is the 0x40E3 trigger, which thus carries 2380, 825 and 10; it has to stay last in the
  // list for these values to reach it.
  b1.triggers.back().param2 = 825;
  b1.triggers.back().param3 = 10;
  Bcs::Response r1;
  r1.weight = 60;
  Bcs::Action attack;
  attack.id = 3;
  attack.actor = obj({18});
  attack.object1 = spec_in_call;
  Bcs::Action create;
  create.id = 7;
  create.string1 = "OGRE";
  create.point = {-5, 0x7fffffff};
  create.param1 = 4;
  Bcs::Action set_global;
  set_global.id = 30;
  set_global.string1 = "LOCALSv";
  set_global.param1 = -3;
  Bcs::Action swap;
  swap.id = 99;
  swap.object1 = obj({}, "Anne");
  swap.object2 = unnamed_values;
  Bcs::Action shout;
  shout.id = 96;
  shout.param1 = 1;
  r1.actions = {attack, create, set_global, swap, shout};
  Bcs::Response r2;
  r2.weight = 40;
  Bcs::Action display;
  display.id = 41;
  display.object1 = obj({1});
  display.param1 = 12345;
  // The default-constructed action checks that an action with no fields set also survives the
  // trip.
  r2.actions = {display, Bcs::Action{}};
  b1.responses = {r1, r2};

  Bcs::ConditionResponse b2;  // no triggers, one empty response
  b2.responses = {Bcs::Response{}};
  Bcs::Script s;
  s.blocks = {b1, b2, Bcs::ConditionResponse{}};
  return s;
}

TEST(BafRoundTrip, DecompiledScriptsCompileToTheSameBytes) {
  for (bool has_subrace : {false, true}) {
    SCOPED_TRACE(has_subrace ? "with SUBRACE.IDS" : "without SUBRACE.IDS");
    BafTest::Game g(has_subrace);
    const std::string bcs = BafTest::bcs_of(varied_script(has_subrace), has_subrace);
    std::string baf;
    std::string again;
    std::string console = BafTest::console_of([&] {
      // The BAF is printed from the script read back from bytes, so reader, printer and compiler
      // all take part in the trip.
      Bcs::Script read = Bcs::read_bcs_text("varied.bcs", bcs);
      Bcs::ScriptOutput out(baf);
      Bcs::print_baf(g.game(), out, Bcs::WholeScript{read}, false);
      again = BafTest::bcs_of(BafTest::compile_script(baf), has_subrace);
    });
    EXPECT_EQ(again, bcs) << baf;
    EXPECT_EQ(console.find("ERROR"), std::string::npos) << console;
  }
}

TEST(BafRoundTrip, TriggerAndActionListsCompileBack) {
  BafTest::Game g;
  Bcs::Script s = varied_script(false);
  std::string triggers_text, actions_text;
  Bcs::ScriptOutput t_out(triggers_text), a_out(actions_text);
  Bcs::print_baf(g.game(), t_out, Bcs::TriggerList{s.blocks[0].triggers}, false);
  Bcs::print_baf(g.game(), a_out, Bcs::ActionList{s.blocks[0].responses[0].actions}, false);
  // The lists are compared as structures, not bytes, so a field that print_bcs would drop still
  // counts here.
  BafTest::console_of([&] {
    EXPECT_EQ(BafTest::compile_triggers(triggers_text), s.blocks[0].triggers) << triggers_text;
    EXPECT_EQ(BafTest::compile_actions(actions_text), s.blocks[0].responses[0].actions)
        << actions_text;
  });
}

}  // namespace
