// The direct reader of BAF against the grammar alone: for every text of the table, every
// entry, with and without a game (with and without SUBRACE) and with and without a
// resolver, both readings must give the same result or the same failure, print the same
// messages in the same order, count the same reports and queue the same strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/parse.h"
#include "scripts/baf_test_game.h"
#include "scripts/bafparser.h"
#include "strings/strings.h"
#include "support/printed.h"

namespace {

using Bafparser::Reading;

enum class Entry { Script, Blocks, Triggers, Actions };
enum class GameKind { None, Plain, Subrace };

const char* entry_name(Entry e) {
  switch (e) {
    case Entry::Script: return "script";
    case Entry::Blocks: return "blocks";
    case Entry::Triggers: return "triggers";
    case Entry::Actions: return "actions";
  }
  return "?";
}

// What one reading of a text left behind.
struct Outcome {
  bool threw = false;
  std::string result;   // as BCS; for the blocks entry with where the console stood at each
  std::string console;
  int reports = 0;
  std::string queued;   // the new strings, in the order queued
};

std::string bcs_of_blocks(const std::vector<Bcs::ConditionResponse>& blocks, bool has_subrace) {
  Bcs::Script s;
  s.blocks = blocks;
  return BafTest::bcs_of(s, has_subrace);
}

Outcome read(const std::string& text, Entry entry, GameKind kind, bool with_resolver,
             Reading reading) {
  const bool has_subrace = kind == GameKind::Subrace;
  BafTest::Game g(has_subrace);
  Strings::add_translations(g.strings(), {{1, Strings::local_string("one")},
                                          {2, Strings::tra_ref(1)},
                                          {3, Strings::tlk_index(7)}});
  const Load::Game* game = kind == GameKind::None ? nullptr : &g.game();
  const Strings::Resolver* resolving = with_resolver ? &g.resolving() : nullptr;
  Outcome o;
  TestSupport::Printed printed;
  // The reports counted in the lexer's context as the entry returns or fails (the driver
  // adds one of its own for a failure).
  struct Reports {
    Util::LexBuffer& lb;
    int& out;
    ~Reports() { out = lb.context.reports; }
  };
  try {
    switch (entry) {
      case Entry::Script: {
        Bcs::Script s = Util::parse_text_with<Bcs::Script>(
            "test.baf", text, "parsing .baf files", [&](Util::LexBuffer& lb) {
              Reports r{lb, o.reports};
              return Bafparser::baf_parse_script(lb, game, resolving, reading);
            });
        o.result = BafTest::bcs_of(s, has_subrace);
        break;
      }
      case Entry::Blocks: {
        Util::parse_text_with<bool>(
            "test.baf", text, "parsing .baf files", [&](Util::LexBuffer& lb) {
              Reports r{lb, o.reports};
              Bafparser::baf_compile_blocks(
                  lb, game, resolving,
                  [&](const Bcs::ConditionResponse& cr) {
                    o.result += "after " + std::to_string(printed.console().size()) + ":\n" +
                                bcs_of_blocks({cr}, has_subrace);
                  },
                  reading);
              return true;
            });
        break;
      }
      case Entry::Triggers: {
        std::vector<Bcs::Trigger> ts = Util::parse_text_with<std::vector<Bcs::Trigger>>(
            "test.baf", text, "parsing .baf files", [&](Util::LexBuffer& lb) {
              Reports r{lb, o.reports};
              return Bafparser::baf_parse_triggers(lb, game, resolving, reading);
            });
        Bcs::ConditionResponse cr;
        cr.triggers = std::move(ts);
        o.result = bcs_of_blocks({cr}, has_subrace);
        break;
      }
      case Entry::Actions: {
        std::vector<Bcs::Action> as = Util::parse_text_with<std::vector<Bcs::Action>>(
            "test.baf", text, "parsing .baf files", [&](Util::LexBuffer& lb) {
              Reports r{lb, o.reports};
              return Bafparser::baf_parse_actions(lb, game, resolving, reading);
            });
        Bcs::ConditionResponse cr;
        cr.responses.push_back(Bcs::Response{1, std::move(as)});
        o.result = bcs_of_blocks({cr}, has_subrace);
        break;
      }
    }
  } catch (const std::exception&) {
    o.threw = true;
  }
  o.console = printed.console();
  for (const Strings::NewString& s : g.strings().queue) {
    const Strings::LocalString& t = *s.text;
    o.queued += std::to_string(s.number) + " ~" + t.male_text + "~ [" + t.male_sound() + "] ~" +
                t.female_text() + "~ [" + t.female_sound() + "]\n";
  }
  return o;
}

std::string nested(const std::string& name, int depth) {
  std::string s;
  for (int i = 0; i < depth; ++i) s += name + "(";
  s += "Myself";
  s += std::string(static_cast<size_t>(depth), ')');
  return s;
}

// Line feeds become CR LF, and indentation tabs.
std::string dos(std::string s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += "\r\n\t";
    else out += c;
  }
  return out;
}

const std::string block_shape =
    "IF\n"
    "  OR(2)\n"
    "  !See(NearestEnemyOf(Myself))\n"
    "  Class([ENEMY.HUMANOID.ELF],FIGHTER)\n"
    "  Global(\"v\",\"GLOBAL\",0)\n"
    "THEN\n"
    "  RESPONSE #100\n"
    "    ActionOverride(Player1,Attack(LastAttackerOf(Myself)))\n"
    "    CreateCreature(\"X\",[0.20],0)\n"
    "    Swap(\"Imoen\",LastTalkedToBy())\n"
    "  RESPONSE #50\n"
    "    SetGlobal(\"v\",\"GLOBAL\",1)\n"
    "END\n";

// A block whose compilation recovers from a warning at every kind of call, each followed
// by a comment over lines or by line breaks, so that a message placed anywhere but where
// the grammar reduces shows.
const std::string warnings_block =
    "IF\n"
    "  True(1) /* too\n many */ Global(\"v\")\n\n"   // too many, not enough arguments
    "  Global(v,\"GLOBAL\",0)\n"                      // a name for a string
    "  Class(Myself,WIZARD) // no such class\n"       // not found in CLASS.IDS
    "  FourInts(1,2,3,4)\n"                           // no field holds the fourth
    "THEN RESPONSE #1\n"
    "  Crowd(Myself,Player1,Myself,1,2,3,4,[1.2],[3.4],\"s\",\"t\",\"u\") /*\n*/\n"
    "  Shout(NOISE|ALERT)\n"
    "  ActionOverride(Player1 , Wait(1,2)\n\n)\n"
    "  ActionOverride(\"x\",Wait())\n"
    "  /* a\n /* nested */ comment */ Wait(1)\n"
    "END\n";

// Game texts in the first block, which the grammar reads, and none in those after it.
const std::string texts_first =
    "IF THEN RESPONSE #1 DisplayString(Myself,~Hi~ [SND]) END\n" + block_shape + warnings_block;

std::vector<std::string> texts() {
  const std::string d100 = nested("LastAttackerOf", 100);
  const std::string d10000 = nested("LastAttackerOf", 10000);
  return {
      // Shapes.
      block_shape,
      block_shape + block_shape,
      dos(block_shape) + dos(warnings_block),
      "",
      "  /* only */ // comments\n/**/",
      "IF THEN END",
      "IF THEN RESPONSE #1 END IF True() THEN RESPONSE #5 RESPONSE # -7 END",
      "See(Myself) !True() Global(\"a\",\"LOCALS\",0x10)",
      "Attack(Myself) Wait(1) NoAction()",
      "Attack(Myself) ActionOverride(Player1,Wait(3)) Wait(4)",
      "See([ANYONE]) See([]) See([PC.0.ELF.0.FIGHTER]) See([ENEMY.HUMANOID.ELF.DROW.MAGE])",
      "See([1.2.3.4.5.6.7.8.9])",
      "See([PC.WHAT])",
      "Class(Myself,MAGE|FIGHTER) HitBy([PC],FIRE|2|NOPE)",
      "See(NearestEnemyOf()) See(LastAttackerOf(NearestEnemyOf(Player1))) See(\"Imoen\")",
      "See(" + nested("LastAttackerOf", 6) + ")",
      "See(NoSuchObject) True()",
      "See(1)",
      "Odd(Attack(Myself),[1.2]) AtPoint([3.4])",
      "NearLocation(Myself,1,2,3) Walk([5.6]) Walk(5)",
      "See(a|b) See(Myself(a|b))",
      "Wait(\"12\") Face(NORTH) Shout(\"ALERT\") Shout([ALERT])",
      // Recovering warnings, then what ends the parse, in the same block and a later one.
      warnings_block,
      warnings_block + block_shape,
      "IF True(1)\n/* x\n*/ THEN RESPONSE #1 Wait(1,2)\n\n END IF True() , THEN END",
      "IF True(1)\n/* x\n*/ True() , THEN END",
      "IF True(1)\n/* x\n*/ True() $ THEN END",
      "IF True(1)\n/* x\n*/ True() /* never closed",
      warnings_block + "IF True(1) THEN RESPONSE #1 Wait(1,2) $ END",
      warnings_block + "IF THEN /* never\n closed",
      warnings_block + "IF THEN RESPONSE #1 Wait(\"never closed) END",
      "True(1) /*\n*/ See(Myself) $",
      "Wait(1,2) /*\n*/ Wait(1) (",
      // Unknown names.
      "IF Nope() THEN END",
      "IF True() THEN RESPONSE #1 Wait(1) Nope(2) END",
      "Nope()",
      // Game texts: first, middle and last block; known and unknown @N.
      texts_first,
      warnings_block + "IF True(1) THEN RESPONSE #1 DisplayString(Myself,~a~ ~b~) Wait(1,2) END\n" +
          block_shape,
      block_shape + warnings_block +
          "IF THEN RESPONSE #1 DisplayString(Myself,~a~[S1]~b~[S2]) DisplayString(Myself,~a~) END",
      "IF THEN RESPONSE #1 DisplayString(Myself,@1) DisplayString(Myself,@2) END\n" + block_shape,
      block_shape + "IF THEN RESPONSE #1 DisplayString(Myself,@3) Wait(1,2) END\n" + warnings_block,
      block_shape + "IF True(1) THEN RESPONSE #1 DisplayString(Myself,@9) END",
      "IF THEN RESPONSE #1 DisplayString(Myself,@-1) END",
      "DisplayString(Myself,~x~) Wait(1,2) DisplayString(Myself,@1)",
      "Chance(@2) Global(~a~,\"GLOBAL\",1) True(1)",
      "IF THEN RESPONSE #1 DisplayString(Myself,~x~ [SND) END",
      // ActionOverride with and without its ")".
      "IF THEN RESPONSE #1 ActionOverride(Player1,Wait(1)) Wait(2) END",
      "IF THEN RESPONSE #1 ActionOverride(Player1,Wait(1,2)) Wait(2,3) END",
      "IF THEN RESPONSE #1 ActionOverride(Player1,Wait(1,2)\n Wait(2,3) END",
      "IF THEN RESPONSE #1 ActionOverride(Player1,Wait(1,2)\n END",
      "IF THEN RESPONSE #1 ActionOverride(Player1,Wait(1,2)\n garbage END",
      "IF THEN RESPONSE #1 ActionOverride(Player1,Wait(1,2)\n , END",
      "IF THEN RESPONSE #1 ActionOverride(Player1,Wait(1,2)\n $ END",
      "IF THEN RESPONSE #1 ActionOverride(Player1,Wait(1,2)\n /* open",
      "IF THEN RESPONSE #1 ActionOverride(Player1,Wait(1,2))) END",
      "IF THEN RESPONSE #1 ActionOverride(Player1,Wait(1,2)) RESPONSE #2 END",
      "IF THEN RESPONSE #1 ActionOverride(Player1,Wait(1,2)\n RESPONSE #2 END",
      "IF THEN RESPONSE #1 ActionOverride(MAGE|FIGHTER,Wait(1)) END",
      "IF THEN RESPONSE #1 ActionOverride(3,Wait(1)) END",
      "IF THEN RESPONSE #1 ActionOverride(Player1) END",
      "IF THEN RESPONSE #1 ActionOverride(Player1,ActionOverride(Player1,Wait(1))) END",
      "ActionOverride(Player1,Wait(1,2)) ActionOverride(Myself,Wait(1,2)",
      "ActionOverride(Player1,Wait(1,2)) ActionOverride(Myself,Wait(1,2) $",
      "ActionOverride([PC],Attack(" + d100 + ")) Wait(1,2)",
      // Deep nesting: past what the reader takes, and far past it.
      "IF See(" + d100 + ") True(1) THEN END\n" + warnings_block,
      "IF See(" + d10000 + ") THEN END IF True(1) THEN END",
      "IF THEN RESPONSE #1 Attack(" + d10000 + ") END",
      "See(" + d10000 + ")",
      "Attack(" + nested("Myself", 64) + ") Attack(" + nested("Myself", 65) + ")",
      // What stands around blocks.
      block_shape + "garbage",
      block_shape + "END",
      block_shape + "IF True() THEN RESPONSE #1 Wait(1,2)",
      block_shape + "IF True() THEN RESPONSE #1 Wait(1,2) /* open",
      block_shape + "IF True() THEN RESPONSE Wait(1) END",
      block_shape + "IF True() THEN RESPONSE #x END",
      "IF True( THEN END",
      "IF See(Myself,) THEN END",
      "IF See(,Myself) THEN END",
      "IF ! THEN END",
      "IF !!True() THEN END",
      "THEN END",
      "IF True() THEN RESPONSE #1 ANYONE END",
      "IF\tTrue(1)\r\n\tTHEN\r\n\t\tRESPONSE #1\r\n\t\t\tWait(1,2)\r\n\tEND\r\n",
      std::string("IF True() THEN RESPONSE #1 Wait(1) END\0IF THEN END", 50),
      "IF True() THEN RESPONSE #1 Wait(\"a\nb\",2) END",
      "IF Global(\"a\r\n\tb\",\"GLOBAL\",0,1) True(1) THEN END",
      "IF /* a */ /* b\n */ True(1) THEN END\n// last line without a line feed",
      "IF True() THEN RESPONSE #1 Wait(1) END /",
  };
}

TEST(BafDirectReading, SaysWhatTheGrammarSays) {
  const std::vector<std::string> table = texts();
  for (const std::string& text : table) {
    for (Entry entry : {Entry::Script, Entry::Blocks, Entry::Triggers, Entry::Actions}) {
      for (GameKind kind : {GameKind::None, GameKind::Plain, GameKind::Subrace}) {
        for (bool with_resolver : {true, false}) {
          SCOPED_TRACE(std::string(entry_name(entry)) + ", game " +
                       std::to_string(static_cast<int>(kind)) +
                       (with_resolver ? ", resolver" : ", no resolver") + ":\n" +
                       text.substr(0, 400));
          const Outcome direct = read(text, entry, kind, with_resolver, Reading::Direct);
          const Outcome grammar = read(text, entry, kind, with_resolver, Reading::GrammarOnly);
          EXPECT_EQ(direct.threw, grammar.threw);
          EXPECT_EQ(direct.result, grammar.result);
          EXPECT_EQ(direct.console, grammar.console);
          EXPECT_EQ(direct.reports, grammar.reports);
          EXPECT_EQ(direct.queued, grammar.queued);
        }
      }
    }
  }
}

// The table reaches what matters: warnings the compilation recovered from, failures of
// every kind, and both readers.
TEST(BafDirectReading, TheTableReachesWarningsAndFailures) {
  const Outcome shape = read(block_shape, Entry::Script, GameKind::Plain, true, Reading::Direct);
  EXPECT_FALSE(shape.threw);
  EXPECT_EQ(shape.reports, 0);
  const Outcome warned =
      read(warnings_block, Entry::Script, GameKind::Subrace, true, Reading::Direct);
  EXPECT_FALSE(warned.threw) << warned.console;
  EXPECT_GE(warned.reports, 10) << warned.console;
  for (const char* message : {"Too many arguments", "Not enough arguments", "Recovering.",
                              "not found in [Class.IDS]", "No field of"})
    EXPECT_NE(warned.console.find(message), std::string::npos) << message;
  const Outcome texted = read(texts_first, Entry::Script, GameKind::Plain, true, Reading::Direct);
  EXPECT_FALSE(texted.threw) << texted.console;
  EXPECT_NE(texted.queued.find("~Hi~ [SND]"), std::string::npos) << texted.queued;
  const Outcome deep = read("See(" + nested("LastAttackerOf", 10000) + ")", Entry::Triggers,
                            GameKind::Plain, true, Reading::Direct);
  EXPECT_TRUE(deep.threw);
}

// Nesting far deeper than any stack of the machine's would take is read as the grammar
// reads it.
TEST(BafDirectReading, NestingFarPastTheStack) {
  const std::string text = "IF See(" + nested("A", 1000000) + ") THEN END";
  const Outcome direct = read(text, Entry::Script, GameKind::Plain, true, Reading::Direct);
  const Outcome grammar = read(text, Entry::Script, GameKind::Plain, true, Reading::GrammarOnly);
  EXPECT_TRUE(direct.threw);
  EXPECT_EQ(direct.console, grammar.console);
}

}  // namespace
