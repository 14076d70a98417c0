// BAF text compiled against a small game: the grammar's shapes, names, argument
// matching, objects, ActionOverride, game texts and the messages of each.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "foundation/failure.h"
#include "scripts/baf_test_game.h"
#include "strings/strings.h"
#include "support/printed.h"

namespace {

using BafTest::compile_actions;
using BafTest::compile_script;
using BafTest::console_of;
using BafTest::failing_actions;
using BafTest::one_action;
using BafTest::one_trigger;

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

TEST(BafGrammar, EmptyTextsAndBareBlocks) {
  // The compile helpers take no game argument; they work on the one set up by this object, so it
  // must live as long as they are used.
  BafTest::Game g;
  console_of([] {
    EXPECT_TRUE(compile_script("").blocks.empty());
    EXPECT_TRUE(BafTest::compile_triggers(" // nothing\n").empty());
    EXPECT_TRUE(compile_actions("/* none */").empty());
    // A block may lack triggers and responses, a response may lack actions, and a space may stand
    // between '#' and the weight.
    Bcs::Script s = compile_script("IF THEN END IF True() THEN RESPONSE #5 RESPONSE # 7 END");
    ASSERT_EQ(s.blocks.size(), 2u);
    EXPECT_TRUE(s.blocks[0].triggers.empty());
    EXPECT_TRUE(s.blocks[0].responses.empty());
    ASSERT_EQ(s.blocks[1].responses.size(), 2u);
    EXPECT_EQ(s.blocks[1].responses[0].weight, 5);
    EXPECT_EQ(s.blocks[1].responses[1].weight, 7);
    EXPECT_TRUE(s.blocks[1].responses[1].actions.empty());
  });
}

TEST(BafGrammar, SyntaxErrorsEndTheParse) {
  TestSupport::Printed messages;
  BafTest::Game g;
  for (const char* text : {
           "IF True() THEN RESPONSE #1 Wait(1,) END",   // trailing comma
           "IF True() THEN #1 Wait(1) END",             // '#' without RESPONSE
           "IF True() THEN RESPONSE #1 !Wait(1) END",   // '!' before an action
           "IF !!True() THEN END",
           "IF True() THEN RESPONSE #1 Wait(1)",        // no END
           "IF True() THEN RESPONSE 1 END",             // no '#'
           "IF True() THEN RESPONSE #1 DisplayString(Myself,~a~ [ANYONE]) END",
       }) {
    // Output left from setup or from the text before is dropped, so the checks below see this
    // text's messages alone.
    messages.take();
    EXPECT_THROW(compile_script(text), Util::ParseError) << text;
    std::string out = messages.take();
    EXPECT_TRUE(contains(out, "PARSE ERROR")) << text << "\n" << out;
    EXPECT_TRUE(contains(out, "\tsyntax error\n")) << text << "\n" << out;
  }
}

TEST(BafGrammar, ReportsPointAtTheOffendingToken) {
  TestSupport::Printed messages;
  BafTest::Game g;
  messages.take();
  // The reported place is the parenthesis, not the comma before it: the comma is valid until the
  // token after it fails to be an argument.
  EXPECT_THROW(compile_script("IF\n  True() THEN\n  RESPONSE #1 Wait(1,) END"), Util::ParseError);
  std::string out = messages.take();
  EXPECT_TRUE(contains(out, "\n[test.baf] PARSE ERROR at line 3 column 22-22\nNear Text: )\n\tsyntax error\n"))
      << out;
  EXPECT_TRUE(contains(out, "ERROR: parsing [test.baf]: Parsing.Parse_error\n")) << out;

  // A message the compiler recovers from points at the token that ended the call.
  std::string console;
  one_action("Wait()", &console);
  EXPECT_TRUE(contains(console, "\n[test.baf] PARSE ERROR at line 1 column 5-5\nNear Text: )\n"
                                "\tNot enough arguments to [Wait]. Recovering.\n"))
      << console;

  // Characters that start no token end the parse.
  messages.take();
  // A character the lexer can't read raises Util::Failure instead of the ParseError that a
  // misplaced token gives.
  EXPECT_THROW(compile_script("IF True() $ THEN END"), Util::Failure);
  out = messages.take();
  EXPECT_TRUE(contains(out, "ERROR: parsing [test.baf]: Failure(\"lexing: empty token\")\n")) << out;
}

TEST(BafTriggers, NamesNegationAndScopedVariables) {
  TestSupport::Printed messages;
  BafTest::Game g;
  // Names are matched without regard to case. Myself becomes identifier 1 in the object, not a
  // name.
  Bcs::Trigger t = one_trigger("see(Myself)");
  EXPECT_EQ(t.id, 0x4017);
  EXPECT_FALSE(t.negated);
  EXPECT_EQ(t.object, BafTest::object_with_ids({1}));

  t = one_trigger("!True()");
  EXPECT_EQ(t.id, 0x400A);
  // Negation has a field of its own and leaves the parameters as they were.
  EXPECT_TRUE(t.negated);
  EXPECT_EQ(t.param3, 0);

  // Name and scope are written in that order and joined scope first.
  t = one_trigger("Global(\"name\",\"GLOBAL\",1)");
  EXPECT_EQ(t.string1, "GLOBALname");
  EXPECT_EQ(t.string2, "");
  EXPECT_EQ(t.param1, 1);

  // Values go to fields by type: Player1 fills the object as identifier 18, and the class name
  // becomes the first integer, 2.
  t = one_trigger("Class(Player1,fighter)");
  EXPECT_EQ(t.param1, 2);
  EXPECT_EQ(t.object, BafTest::object_with_ids({18}));

  t = one_trigger("HitBy([PC],FIRE)");
  EXPECT_EQ(t.param1, 16);
  EXPECT_EQ(t.object.ea, 2);

  // Actions and triggers are looked up in separate lists, so the same unknown name is reported
  // against the file that was searched.
  std::string out = failing_actions("Nonesuch()");
  EXPECT_TRUE(contains(out, "\t[Nonesuch] not found in ACTION.IDS\n")) << out;
  messages.take();
  EXPECT_THROW(BafTest::compile_triggers("Nonesuch()"), Util::ParseError);
  out = messages.take();
  EXPECT_TRUE(contains(out, "\t[Nonesuch] not found in TRIGGER.IDS\n")) << out;
}

// A trigger's third integer goes into param3; values no field of a trigger or an action
// can hold (a fourth integer, a second object of a trigger, a point of a trigger, a third
// object or string of an action...) are named in a message instead of vanishing.
TEST(BafTriggers, ThirdIntegerAndValuesNoFieldHolds) {
  BafTest::Game g;
  std::string console;
  Bcs::Trigger t = one_trigger("NearLocation(Player1,2380,825,10)", &console);
  EXPECT_EQ(t.id, 0x40E3);
  EXPECT_EQ(t.param1, 2380);
  EXPECT_EQ(t.param2, 825);
  EXPECT_EQ(t.param3, 10);
  EXPECT_EQ(t.object, BafTest::object_with_ids({18}));
  // The whole output is compared, because a stray message about the third integer would be the
  // fault this guards against.
  EXPECT_EQ(console, "[test.baf] parsed\n");  // and no message

  const char* const cases[][2] = {
      {"FourInts(1,2,3,4)", "\tNo field of a trigger holds argument [D] of [FourInts]. Recovering.\n"},
      {"Near(Myself,Player1)", "\tNo field of a trigger holds argument [Other] of [Near]. Recovering.\n"},
      {"AtPoint([1.2])", "\tNo field of a trigger holds argument [Where] of [AtPoint]. Recovering.\n"},
  };
  for (const auto& [text, message] : cases) {
    t = one_trigger(text, &console);
    EXPECT_TRUE(contains(console, message)) << text << "\n" << console;
    EXPECT_TRUE(contains(console, "PARSE ERROR")) << console;
  }
  // The fourth integer is dropped without disturbing the three before it.
  t = one_trigger("FourInts(1,2,3,4)");
  EXPECT_EQ(t.param3, 3);

  // Twelve values are offered: three objects, four integers, two points and three strings. An
  // action holds two, three, one and two of these, so four arguments are named in messages and the
  // other eight are kept.
  Bcs::Action a = one_action("Crowd(Myself,Player1,Myself,1,2,3,4,[1.2],[3.4],\"s\",\"t\",\"u\")",
                             &console);
  EXPECT_EQ(a.param3, 3);
  for (const char* param : {"C", "Z", "Q", "U"})
    EXPECT_TRUE(contains(console, std::string("\tNo field of an action holds argument [") + param +
                                      "] of [Crowd]. Recovering.\n"))
        << param << "\n" << console;
  EXPECT_FALSE(contains(console, "argument [W]")) << console;
}

// One written action, the message it gives (empty: none) and what it compiles to.
struct ArgCase {
  const char* text;
  const char* message;
  // Receives the compiled action and checks the fields that matter for its case.
  std::function<void(const Bcs::Action&)> check;
};

TEST(BafArguments, ConversionsThatCompile) {
  BafTest::Game g;
  const char* nothing = "";
  // The parameter's declared type decides how an argument is read, so the same spelling can mean
  // different things: [1.2] is a point for CreateCreature and an object for Attack.
  const ArgCase cases[] = {
      {"CreateCreature(\"ogre\",[1.2],3)", nothing,
       [](const Bcs::Action& a) {
         EXPECT_EQ(a.string1, "ogre");
         EXPECT_EQ(a.point, (Bcs::Point{1, 2}));
         EXPECT_EQ(a.param1, 3);
       }},
      // A bare word for a String parameter is taken as the text.
      {"CreateCreature(ogre,[-1.0x10],3)",
       "\tType mismatch in \"NewObject\" argument of [CreateCreature].\n"
       "\tExpecting type \"string\". Recovering.\n",
       [](const Bcs::Action& a) {
         // Recovery keeps the word as written, so the action is the same as with quotes, apart
         // from the message.
         EXPECT_EQ(a.string1, "ogre");
         // Coordinates may be negative or hexadecimal: 0x10 is 16.
         EXPECT_EQ(a.point, (Bcs::Point{-1, 16}));
       }},
      // Constants of the parameter's IDS file, with the number fallback.
      {"Shout(ALERT)", nothing, [](const Bcs::Action& a) { EXPECT_EQ(a.param1, 1); }},
      {"Shout(alert)", nothing, [](const Bcs::Action& a) { EXPECT_EQ(a.param1, 1); }},
      {"Shout(\"ALERT\")", nothing, [](const Bcs::Action& a) { EXPECT_EQ(a.param1, 1); }},
      {"Shout([ALERT])", nothing, [](const Bcs::Action& a) { EXPECT_EQ(a.param1, 1); }},
      {"Shout(\"0x10\")", nothing, [](const Bcs::Action& a) { EXPECT_EQ(a.param1, 16); }},
      {"Shout(\"-1_000\")", nothing, [](const Bcs::Action& a) { EXPECT_EQ(a.param1, -1000); }},
      {"Shout(7)", nothing, [](const Bcs::Action& a) { EXPECT_EQ(a.param1, 7); }},
      {"Shout(Nope)", "\t[Shout] argument [Nope] not found in [SHOUTIDS.IDS]\n",
       [](const Bcs::Action& a) { EXPECT_EQ(a.param1, 0); }},
      // Without an IDS file a text is read as a number, silently 0 when it is none.
      {"Wait(\"12\")", nothing, [](const Bcs::Action& a) { EXPECT_EQ(a.param1, 12); }},
      {"Wait(\"abc\")", nothing, [](const Bcs::Action& a) { EXPECT_EQ(a.param1, 0); }},
      // Objects from every kind of written argument but a number.
      {"Attack([1.2])", nothing,
       [](const Bcs::Action& a) {
         // Bracketed numbers fill the object from the left, so 1 is ea and 2 is general.
         EXPECT_EQ(a.object1.ea, 1);
         EXPECT_EQ(a.object1.general, 2);
       }},
      {"Attack(\"Bob\")", nothing, [](const Bcs::Action& a) { EXPECT_EQ(a.object1.name, "Bob"); }},
      {"Attack([])", nothing,
       [](const Bcs::Action& a) { EXPECT_EQ(a.object1, Bcs::empty_object()); }},
      {"Attack([ANYONE])", nothing,
       [](const Bcs::Action& a) { EXPECT_EQ(a.object1, Bcs::empty_object()); }},
      // Missing and surplus arguments.
      {"Swap(Myself)", "\tNot enough arguments to [Swap]. Recovering.\n",
       [](const Bcs::Action& a) {
         // The argument that was given is kept and the missing one takes its empty value.
         EXPECT_EQ(a.object1, BafTest::object_with_ids({1}));
         EXPECT_EQ(a.object2, Bcs::empty_object());
       }},
      {"Wait(1,2,3)", "\tToo many arguments to [Wait]. Recovering.\n",
       [](const Bcs::Action& a) { EXPECT_EQ(a.param1, 1); }},
      {"SetGlobal(\"v\",\"LOCALS\",3)", nothing,
       [](const Bcs::Action& a) {
         EXPECT_EQ(a.id, 30);
         // An action's variable is stored as a trigger's is, scope first in one string, and the
         // second string stays empty.
         EXPECT_EQ(a.string1, "LOCALSv");
         EXPECT_EQ(a.string2, "");
         EXPECT_EQ(a.param1, 3);
         EXPECT_EQ(a.actor, Bcs::empty_object());
       }},
  };
  for (const ArgCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::string console;
    Bcs::Action a = one_action(c.text, &console);
    c.check(a);
    // A case without a message must print no error at all, which catches a conversion that
    // succeeds but complains.
    if (*c.message) {
      EXPECT_TRUE(contains(console, c.message)) << console;
      EXPECT_TRUE(contains(console, "PARSE ERROR")) << console;
    } else {
      EXPECT_FALSE(contains(console, "ERROR")) << console;
    }
  }
}

TEST(BafArguments, MessagesComeLeftToRight) {
  BafTest::Game g;
  std::string console;
  // The first argument has the wrong type and the other two are missing. Both faults are
  // recoverable, so both messages appear, in argument order.
  one_action("CreateCreature(ogre)", &console);
  size_t mismatch = console.find("Type mismatch in \"NewObject\"");
  size_t short_of = console.find("Not enough arguments to [CreateCreature]");
  ASSERT_NE(mismatch, std::string::npos) << console;
  ASSERT_NE(short_of, std::string::npos) << console;
  EXPECT_LT(mismatch, short_of);
}

TEST(BafArguments, FatalMismatches) {
  BafTest::Game g;
  // A call that can't be recovered, with the parameter, the function and the expected type its
  // message must name.
  struct Case {
    const char* text;
    const char* param;
    const char* call;
    const char* kind;
  } cases[] = {
      {"Attack(5)", "Target", "Attack", "object"},
      {"Wait(abc)", "Seconds", "Wait", "integer"},
      {"Wait([1])", "Seconds", "Wait", "integer"},
      {"Shout([1.2])", "Id", "Shout", "integer"},
      {"Shout([A.B])", "Id", "Shout", "integer"},
      {"Wait(Myself())", "Seconds", "Wait", "integer"},
      {"CreateCreature(5)", "NewObject", "CreateCreature", "string"},
      {"CreateCreature([1])", "NewObject", "CreateCreature", "string"},
      {"CreateCreature(~text~)", "NewObject", "CreateCreature", "string"},
      {"Walk([1])", "Where", "Walk", "point"},
      {"Walk([1.2.3])", "Where", "Walk", "point"},
      {"Walk([1.X])", "Where", "Walk", "point"},
      {"Walk(\"1.2\")", "Where", "Walk", "point"},
      {"Perform(Myself)", "What", "Perform", "action"},
      {"ActionOverride(5,Wait(1))", "Actor", "ActionOverride", "object"},
  };
  for (const Case& c : cases) {
    std::string out = failing_actions(c.text);
    // The wording matches the recoverable mismatch up to the final "Recovering.", so the absence
    // of that word is checked as well.
    std::string expected = std::string("\tType mismatch in \"") + c.param + "\" argument of [" +
                           c.call + "].\n\tExpecting type \"" + c.kind + "\".\n";
    EXPECT_TRUE(contains(out, expected)) << c.text << "\n" << out;
    EXPECT_FALSE(contains(out, "Recovering")) << c.text << "\n" << out;
  }
}

TEST(BafObjects, SpecifierPositionsDependOnSubrace) {
  {
    // Without SUBRACE.IDS a bracket has seven places: ea, general, race, class, specific, gender
    // and alignment.
    BafTest::Game g(false);
    Bcs::Action a = one_action("Attack([ENEMY.HUMANOID.ELF.MAGE.NORMAL.FEMALE.LAWFUL_GOOD])");
    const Bcs::ScriptObject& o = a.object1;
    EXPECT_EQ(o.ea, 255);
    EXPECT_EQ(o.general, 1);
    EXPECT_EQ(o.race, 2);
    EXPECT_EQ(o.class_id, 1);
    EXPECT_EQ(o.specific, 1);
    EXPECT_EQ(o.gender, 2);
    EXPECT_EQ(o.alignment, 0x11);
    EXPECT_EQ(o.subrace, 0);
    // The fourth place is the class here; with SUBRACE.IDS the same text sets the subrace instead.
    EXPECT_EQ(one_action("Attack([0.0.0.3])").object1.class_id, 3);

    // An eighth place doesn't exist. A number fails when it is stored, while a name fails earlier,
    // when its IDS file is chosen; that message counts places from 0, hence "7th".
    std::string out = failing_actions("Attack([0.0.0.0.0.0.0.1])");
    EXPECT_TRUE(contains(out, "Failure(\"assign to unknown bracket position\")")) << out;
    out = failing_actions("Attack([0.0.0.0.0.0.0.X])");
    EXPECT_TRUE(contains(out, "Failure(\"Don't know what to do with the 7th specifier\")")) << out;
    // A name is searched only in the list that belongs to its place: DROW is a subrace, so it is
    // unknown as a class.
    out = failing_actions("Attack([0.0.0.DROW])");
    EXPECT_TRUE(contains(out, "\tunknown object CLASS specifier [DROW]\n")) << out;
  }
  {
    // With SUBRACE.IDS the subrace takes the fourth place and class and the places after it move
    // one to the right, giving eight in all.
    BafTest::Game g(true);
    Bcs::Action a =
        one_action("Attack([ENEMY.HUMANOID.ELF.DROW.MAGE.NORMAL.FEMALE.LAWFUL_GOOD])");
    const Bcs::ScriptObject& o = a.object1;
    EXPECT_EQ(o.race, 2);
    EXPECT_EQ(o.subrace, 1);
    EXPECT_EQ(o.class_id, 1);
    EXPECT_EQ(o.specific, 1);
    EXPECT_EQ(o.gender, 2);
    EXPECT_EQ(o.alignment, 0x11);
    Bcs::ScriptObject sub = one_action("Attack([0.0.0.3])").object1;
    // A number in the fourth place must go to the subrace and leave the class at 0.
    EXPECT_EQ(sub.subrace, 3);
    EXPECT_EQ(sub.class_id, 0);

    std::string out = failing_actions("Attack([0.0.0.0.0.0.0.0.1])");
    EXPECT_TRUE(contains(out, "Failure(\"assign to unknown bracket position\")")) << out;
    out = failing_actions("Attack([0.0.0.0.0.0.0.0.X])");
    EXPECT_TRUE(contains(out, "Failure(\"Don't know what to do with the 8th specifier\")")) << out;
    out = failing_actions("Attack([0.0.0.MAGE])");
    EXPECT_TRUE(contains(out, "\tunknown object SUBRACE specifier [MAGE]\n")) << out;
  }
}

TEST(BafObjects, IdentifiersNestFromTheInside) {
  BafTest::Game g;
  // Empty parentheses stand for Myself. Identifiers are stored from the innermost outwards, so 1
  // (Myself) comes before 2 (LastAttackerOf).
  EXPECT_EQ(one_action("Attack(LastAttackerOf())").object1, BafTest::object_with_ids({1, 2}));
  // Read from the inside: Player1 is 18, LastAttackerOf is 2, NearestEnemyOf is 17.
  EXPECT_EQ(one_action("Attack(NearestEnemyOf(LastAttackerOf(Player1)))").object1,
            BafTest::object_with_ids({18, 2, 17}));
  // A bracket at the centre sets the object's own fields and uses up no identifier, so
  // LastAttackerOf gets the first slot. A quoted name behaves the same way.
  Bcs::ScriptObject o = one_action("Attack(LastAttackerOf([PC]))").object1;
  EXPECT_EQ(o.ea, 2);
  EXPECT_EQ(o.identifiers, (std::array<int32_t, 5>{2, 0, 0, 0, 0}));
  o = one_action("Attack(LastAttackerOf(\"Bob\"))").object1;
  EXPECT_EQ(o.name, "Bob");
  EXPECT_EQ(o.identifiers[0], 2);

  // Five identifiers fit; a sixth does not.
  EXPECT_EQ(one_action("Attack(LastAttackerOf(LastAttackerOf(LastAttackerOf(LastAttackerOf(Myself)))))")
                .object1,
            BafTest::object_with_ids({1, 2, 2, 2, 2}));
  // Since the bracket takes no slot, five calls fit around it, while around Myself the limit is
  // four.
  EXPECT_EQ(one_action("Attack(LastAttackerOf(LastAttackerOf(LastAttackerOf(LastAttackerOf(LastAttackerOf([PC]))))))")
                .object1.identifiers,
            (std::array<int32_t, 5>{2, 2, 2, 2, 2}));
  std::string out = failing_actions(
      "Attack(LastAttackerOf(LastAttackerOf(LastAttackerOf(LastAttackerOf(LastAttackerOf(Myself))))))");
  EXPECT_TRUE(contains(out, "Failure(\"assign to unknown compound position\")")) << out;

  // A number can't be the centre of nested calls, and the message gives its value.
  out = failing_actions("Attack(LastAttackerOf(5))");
  EXPECT_TRUE(contains(out, "\texpecting compound object specifier or [bracket.object.specifier], "
                            "got integer 5\n"))
      << out;
  // An unknown name fails as Not_found whether it stands alone or is written as a call.
  EXPECT_TRUE(contains(failing_actions("Attack(Nobody)"), "Not_found"));
  EXPECT_TRUE(contains(failing_actions("Attack(Nobody(Myself))"), "Not_found"));
}

TEST(BafObjects, DeepNestingFailsWithoutExhaustingTheStack) {
  BafTest::Game g;
  std::string text = "Attack(";
  // 200000 levels would overflow the stack if a level cost a nested call of the parser or the
  // converter. The failure must be the one that a sixth identifier gives.
  for (int i = 0; i < 200000; ++i) text += "LastAttackerOf(";
  text += "Myself";
  text += std::string(200000, ')');
  text += ")";
  std::string out = failing_actions(text);
  EXPECT_TRUE(contains(out, "Failure(\"assign to unknown compound position\")"));
}

// Argument and specifier lists of any length take time in proportion to their length
// (they were once built by inserting at the front).
TEST(BafObjects, LongListsCompileInLinearTime) {
  BafTest::Game g;
  const int n = 300000;
  // One text tests an argument list and the other a specifier list. The first still compiles,
  // keeping its first value; the second fails because it has too many places.
  std::string args = "Wait(1", specs = "Attack([1";
  for (int i = 1; i < n; ++i) {
    args += ",2";
    specs += ".2";
  }
  auto start = std::chrono::steady_clock::now();
  std::string console;
  EXPECT_EQ(one_action(args + ")", &console).param1, 1);
  EXPECT_TRUE(contains(console, "Too many arguments to [Wait]. Recovering.")) << console;
  EXPECT_TRUE(contains(failing_actions(specs + "])"), "assign to unknown bracket position"));
  // Inserting 300000 items at the front would move about 45 billion elements for one list, so the
  // wide limit separates linear from quadratic work even on a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
}

TEST(BafActionOverride, ActorWithAndWithoutClosingParenthesis) {
  BafTest::Game g;
  std::vector<Bcs::Action> full, short_form;
  console_of([&] {
    full = compile_actions("ActionOverride(Player1,Attack(Myself)) Wait(2)");
    // The override's own closing parenthesis is missing here, and the text must still give the
    // same two actions.
    short_form = compile_actions("ActionOverride(Player1,Attack(Myself) Wait(2)");
  });
  ASSERT_EQ(full.size(), 2u);
  EXPECT_EQ(full, short_form);
  // ActionOverride leaves no action of its own: the inner one keeps its number and arguments, and
  // the override only sets its actor.
  EXPECT_EQ(full[0].id, 3);
  EXPECT_EQ(full[0].actor, BafTest::object_with_ids({18}));
  EXPECT_EQ(full[0].object1, BafTest::object_with_ids({1}));
  // The actor belongs to the overridden action and must not carry over to the one after it.
  EXPECT_EQ(full[1].actor, Bcs::empty_object());
  EXPECT_EQ(one_action("ActionOverride(\"Bob\",Wait(1))").actor.name, "Bob");
}

TEST(BafGameTexts, ResolvedToStringNumbers) {
  BafTest::Game g;
  std::vector<Bcs::Action> as;
  console_of([&] {
    as = compile_actions(
        "DisplayString(Myself,~Hello~) DisplayString(Myself,~Hello~)"
        " DisplayString(Myself,~Hello~ [SND1])"
        " DisplayString(Myself,~He~ [S1] ~She~ [S2])"
        " DisplayString(Myself,~He~~She~)");
  });
  ASSERT_EQ(as.size(), 5u);
  // New strings are numbered from 100 in this test game, in the order in which they are first met.
  EXPECT_EQ(as[0].param1, 100);
  EXPECT_EQ(as[1].param1, 100);  // the same text is queued once
  EXPECT_EQ(as[2].param1, 101);  // another sound is another string
  EXPECT_EQ(as[3].param1, 102);
  EXPECT_EQ(as[4].param1, 103);
  const std::vector<Strings::NewString>& queued = g.strings().queue;
  // Five calls queue four strings, because the repeated text shares its number. A text is compared
  // together with its sounds and its female form.
  ASSERT_EQ(queued.size(), 4u);
  // A text written once serves as male and female alike, sound included.
  EXPECT_EQ(queued[0].text, (Strings::LocalString{"Hello", "", "Hello", ""}));
  EXPECT_EQ(queued[1].text, (Strings::LocalString{"Hello", "SND1", "Hello", "SND1"}));
  EXPECT_EQ(queued[2].text, (Strings::LocalString{"He", "S1", "She", "S2"}));
  EXPECT_EQ(queued[3].text, (Strings::LocalString{"He", "", "She", ""}));

  // Entry 6 refers to entry 5, so @6 queues "Five" under the next number, 104. Entry 7 names an
  // existing string, so @7 gives 3 directly.
  Strings::add_translations(g.strings(), {{5, Strings::local_string("Five")},
                                          {6, Strings::tra_ref(5)},
                                          {7, Strings::tlk_index(3)}});
  console_of([&] { as = compile_actions("DisplayString(Myself,@6) DisplayString(Myself,@7)"); });
  ASSERT_EQ(as.size(), 2u);
  EXPECT_EQ(as[0].param1, 104);
  EXPECT_EQ(as[1].param1, 3);

  // A number with no translation ends the compile, with a message that names it.
  std::string out = failing_actions("DisplayString(Myself,@8)");
  EXPECT_TRUE(contains(out, "ERROR: No translation provided for @8\n")) << out;
  EXPECT_TRUE(contains(out, "Not_found")) << out;
}

TEST(BafGameTexts, NeedAResolver) {
  BafTest::Game g;
  // Removes the resolver and leaves the game in place, so names still compile and only the game
  // text fails. It must come after the Game is constructed, which sets up the state the helpers
  // use.
  BafTest::g_resolving = nullptr;
  std::string out = failing_actions("DisplayString(Myself,~Hello~)");
  EXPECT_TRUE(contains(out, "\tunable to resolve TLK string ~Hello~\n")) << out;
  out = failing_actions("DisplayString(Myself,@12)");
  EXPECT_TRUE(contains(out, "\tunable to resolve translation string @12\n")) << out;
}

TEST(BafGrammar, NeedsAGameToCompile) {
  // No Game is constructed here on purpose, so the compile must stop with a message and not use a
  // missing game.
  std::string out = failing_actions("Wait(1)");
  EXPECT_TRUE(contains(out, "PARSE ERROR")) << out;
  EXPECT_TRUE(contains(out, "\tno game loaded\n")) << out;
}

}  // namespace

namespace {

TEST(BafArguments, NamesJoinedByABarAreTheOrOfTheirValues) {
  BafTest::Game g;
  // Gives the list three values with separate bits: 1, 4 and 16. Any two of them joined then give
  // a result that shows which names were found.
  g.add_ids("SHOUTIDS", "SHOUTIDS\n1 ALERT\n4 ALARM\n0x10 HELP\n");
  // The text to compile, the value expected in the first integer, and the message, where an empty
  // one means that no error may be printed.
  struct Case {
    const char* text;
    int32_t value;
    const char* message;
  } cases[] = {
      {"Shout(ALERT|ALARM)", 5, ""},
      {"Shout(alert | ALARM|HELP)", 21, ""},
      {"Shout(ALERT|ALERT)", 1, ""},
      // Each name is looked up as a lone name: one not found gives its message and 0.
      {"Shout(Nope|ALARM)", 4, "\t[Shout] argument [Nope] not found in [SHOUTIDS.IDS]\n"},
  };
  // 1|4 is 5 and 1|4|16 is 21. ALERT|ALERT stays 1, which tells a bitwise or from a sum, and an
  // unknown name adds 0 while the rest still count.
  for (const Case& c : cases) {
    std::string console;
    EXPECT_EQ(one_action(c.text, &console).param1, c.value) << c.text;
    if (*c.message)
      EXPECT_TRUE(contains(console, c.message)) << console;
    else
      EXPECT_FALSE(contains(console, "ERROR")) << console;
  }
  // Only an integer parameter with an IDS file takes them.
  for (const auto& [text, param] : {std::pair{"Wait(A|B)", "Seconds"}, {"Attack(A|B)", "Target"},
                                    {"CreateCreature(A|B)", "NewObject"}})
    EXPECT_TRUE(contains(failing_actions(text), std::string("\tType mismatch in \"") + param + "\""))
        << text;
  // The bar stands between names, and not inside a call.
  for (const char* text : {"Shout(ALERT|)", "Shout(|ALERT)", "Shout(ALERT|1)", "Attack(LastAttackerOf(A|B))"})
    EXPECT_TRUE(contains(failing_actions(text), "\tsyntax error\n")) << text;
}

}  // namespace
