// The D compiler on batches of D text: new and loaded dialogues, every kind of action,
// chains and interjections, COPY_TRANS, labels and strings at the end of a batch, and the
// reports and failures along the way.
#include "dialogues/d_compiler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogues/d_actions.h"
#include "dialogues/dlg.h"
#include "dialogues/dparser.h"
#include "foundation/parse.h"
#include "scripts/baf_test_game.h"
#include "strings/strings.h"
#include "support/cli.h"
#include "support/printed.h"

namespace {

using Dlg::Dialogue;
using Dlg::DialogueState;
using Dlg::Transition;

// Shows a string in the form D uses for it: #n for a number, ~text~ for a literal and @n for a
// translation reference. Only the male text of a literal is shown, so a differing female text or a
// sound would go unnoticed here.
std::string text_of(const Strings::StringSource& s) {
  if (const auto* n = std::get_if<Strings::TlkIndex>(&s)) return "#" + std::to_string(n->number);
  if (const auto* l = Strings::literal_of(s)) return "~" + std::string(l->male_text()) + "~";
  return "@" + std::to_string(std::get<Strings::TraRef>(s).number);
}

// A transition in a short D-like form: "IF t REPLY #n DO a -> X 3".
std::string show(const Transition& t) {
  std::string out;
  // The parts are added in a fixed order and absent ones leave no trace, so a missing trigger
  // differs from an empty one. Journal entries are not shown, and tests that care about them read
  // the field itself.
  if (t.trigger) out.append("IF ").append(*t.trigger).append(" ");
  if (t.reply) out += "REPLY " + text_of(*t.reply) + " ";
  if (t.action) out.append("DO ").append(*t.action).append(" ");
  // The target is one of four kinds. A label or a COPY_TRANS in the result means that the batch
  // has not resolved it, so expected values with plain state numbers also prove that resolution
  // took place.
  if (std::holds_alternative<Dlg::Exit>(t.target)) return out + "EXIT";
  if (const auto* s = std::get_if<Dlg::ToState>(&t.target))
    return out + "-> " + s->dialogue + " " + std::to_string(s->state);
  if (const auto* l = std::get_if<Dlg::ToLabel>(&t.target))
    return out + "-> " + l->dialogue + " label " + l->label;
  const auto& c = std::get<Dlg::CopyTrans>(t.target);
  return out + "COPY_TRANS " + c.dialogue + " " + c.label;
}

// One short form per transition, in the order the state holds them, so that a single comparison
// checks number, order and content.
std::vector<std::string> shows(const DialogueState& s) {
  std::vector<std::string> out;
  for (const Transition& t : s.transitions) out.push_back(show(t));
  return out;
}

// A dialogue of the game: state i speaks #i, and its transition j replies #(10i+j) and
// ends the conversation.
Dialogue game_dialogue(const std::string& name, const std::vector<int>& transitions) {
  Dialogue d;
  d.name = name;
  for (size_t i = 0; i < transitions.size(); ++i) {
    std::vector<Transition> ts;
    for (int j = 0; j < transitions[i]; ++j) {
      Transition t = Dlg::make_transition(Dlg::Exit{});
      // The numbers tell where a transition came from: transition 1 of state 3 replies #31. This
      // holds while a state has at most ten transitions.
      t.reply = Strings::tlk_index(static_cast<int>(10 * i) + j);
      ts.push_back(t);
    }
    // The states have no label of their own. D text refers to them by their numbers.
    d.states.push_back(Dlg::make_state(Strings::tlk_index(static_cast<int>(i)), "", ts));
  }
  return d;
}

// What a compile printed and how it failed, kept together because many tests check the report and
// the failure of the same batch.
struct Outcome {
  std::string out;      // console output
  std::string failure;  // printed form of the failure, "" on success
};

struct DcTest : testing::Test {
  BafTest::Game g;  // the current game, with IDS tables; new strings from #100
  TestSupport::TempDir dir;
  // The compiler lives as long as the test, so a second compile still sees the dialogues of the
  // first. Tests that want a fresh batch call clear() in between.
  Dc::Compiler compiler;

  void SetUp() override {
    // Only the temporary directory is searched for overrides, so a test's dialogues are the ones
    // it has put there.
    g.game().override_dirs = {dir.path() + "/override"};
  }

  // Puts a dialogue into the game's override directory.
  void put(Dialogue d) { dir.write("override/" + d.name + ".DLG", Dlg::marshal_dialogue(d)); }

  // Each text is one D file of the batch, parsed in turn and then compiled together.
  Outcome compile_files(const std::vector<std::string>& files) {
    Outcome o;
    TestSupport::Printed printed;
    try {
      // The files are named f1.d, f2.d and so on, and each one's actions join the compiler's queue
      // as soon as it is parsed. A parse failure leaves the loop before anything is compiled.
      for (size_t i = 0; i < files.size(); ++i)
        compiler.queue_actions(Util::parse_text_with<std::vector<Dc::DAction>>(
            "f" + std::to_string(i + 1) + ".d", files[i], "parsing .d files",
            [this](Util::LexBuffer& lb) {
              return Dparser::parse_d(lb, compiler.reading(BafTest::g_test_game, BafTest::g_resolving));
            }));
      std::vector<Dc::DAction> actions;
      // Swapping with an empty list takes the actions out of the queue before compiling, so a
      // batch that fails while compiling does not leave them for the next call.
      actions.swap(compiler.queue());
      compiler.compile(g.game(), g.strings(), std::move(actions));
    } catch (...) {
      // The failure is turned into text and not passed on, so that the output printed before it
      // can be returned as well.
      o.failure = Util::describe_current();
    }
    o.out = printed.console();
    return o;
  }
  Outcome compile(const std::string& file) { return compile_files({file}); }

  // Compiles actions built in code.
  Outcome compile_actions(std::vector<Dc::DAction> actions) {
    // Skips the parser, for actions that a test wants to set up field by field. Output and failure
    // are gathered as for compiled text.
    Outcome o;
    TestSupport::Printed printed;
    try {
      compiler.compile(g.game(), g.strings(), std::move(actions));
    } catch (...) {
      o.failure = Util::describe_current();
    }
    o.out = printed.console();
    return o;
  }

  // A name that is not in the batch gives a null pointer. Throwing here makes the test fail with
  // that name instead of reading through the pointer.
  const Dialogue& dlg(const std::string& name) {
    const Dialogue* d = compiler.dialogue(name);
    if (!d) throw std::runtime_error("no dialogue " + name + " in the batch");
    return *d;
  }
  // Checks the index before use, so that a batch with too few states fails the test cleanly
  // instead of reading past the end.
  const DialogueState& state(const std::string& name, size_t i) {
    const Dialogue& d = dlg(name);
    if (i >= d.states.size()) throw std::runtime_error("no such state");
    return d.states[i];
  }
};

// Matches exactly, including the tabs and line ends in the expected text.
bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

TEST_F(DcTest, AppendedStatesAreNumberedAfterTheLoadedOnesAndLabelsResolveAcrossTheBatch) {
  // Ten loaded states take the numbers 0 to 9, so "a" becomes state 10 and "b" state 11.
  put(game_dialogue("X", std::vector<int>(10, 1)));
  Outcome o = compile(
      "APPEND ~x~\n"
      "  IF ~~ THEN BEGIN a SAY ~first~ IF ~~ THEN GOTO b END\n"
      "  IF ~~ THEN BEGIN b SAY ~second~ IF ~~ THEN GOTO 12 END\n"
      "END\n"
      "BEGIN ~N~\n"
      "  IF ~~ THEN BEGIN 0 SAY #1\n"
      "    IF ~~ THEN EXTERN ~X~ b\n"
      "    IF ~~ THEN EXTERN ~OTHER~ 3\n"
      "    IF ~~ THEN REPLY ~first~ EXTERN ~X~ 3\n"
      "  END\n");
  ASSERT_EQ(o.failure, "") << o.out;
  EXPECT_TRUE(contains(o.out, "Adding N to internal list of available DLGs\n")) << o.out;
  EXPECT_TRUE(contains(o.out, "[X.DLG] loaded\n")) << o.out;
  ASSERT_EQ(dlg("X").states.size(), 12u);
  EXPECT_EQ(state("X", 10).say, Strings::tlk_index(100));
  EXPECT_EQ(shows(state("X", 10)), std::vector<std::string>{"-> X 11"});
  // 12 names no state of X: a warning, and the number as written.
  EXPECT_EQ(shows(state("X", 11)), std::vector<std::string>{"-> X 12"});
  EXPECT_TRUE(contains(o.out, "WARNING: internal label [12] not found in processed DLG [X]\n"));
  // OTHER is outside the batch: its number is taken without any check.  The same text
  // is queued once.
  EXPECT_EQ(shows(state("N", 0)),
            (std::vector<std::string>{"-> X 11", "-> OTHER 3", "REPLY #100 -> X 3"}));
  // Three texts were written but two are equal, so "first" is queued as #100 and "second" as #101,
  // and the reply in N shares #100.
  EXPECT_EQ(g.strings().queue.size(), 2u);
}

TEST_F(DcTest, LabelsThatCannotBeResolvedFailTheBatch) {
  // Loaded states are known by their numbers, here 0 and 1, which is what the last case collides
  // with.
  put(game_dialogue("X", {1, 1}));
  struct Case {
    std::string d;
    std::string message;
  } cases[] = {
      {"BEGIN ~N~ IF ~~ THEN BEGIN 0 SAY #1 IF ~~ THEN EXTERN ~OTHER~ x END",
       "ERROR: Cannot resolve external symbolic label [x] for DLG [OTHER]\n"},
      {"BEGIN ~N~ IF ~~ THEN BEGIN a SAY #1 IF ~~ THEN GOTO c END\n"
       "IF ~~ THEN BEGIN b SAY #1 IF ~~ THEN EXIT END",
       "ERROR: Cannot resolve internal symbolic label [c] for DLG [N]\nKnown labels: a b\n"},
      {"BEGIN ~N~ IF ~~ THEN BEGIN a SAY #1 IF ~~ THEN GOTO a END\n"
       "IF ~~ THEN BEGIN a SAY #2 IF ~~ THEN EXIT END",
       "ERROR: internal label [a] appears 2 times in processed DLG [N]\n"},
      // A new state labelled 1 makes the loaded state 1 ambiguous.
      {"APPEND ~X~ IF ~~ THEN BEGIN 1 SAY #1 IF ~~ THEN GOTO 1 END END",
       "ERROR: internal label [1] appears 2 times in processed DLG [X]\n"},
  };
  for (const Case& c : cases) {
    // Three of the cases begin N. Without the reset the second of them would fail for that reason
    // and never reach its label.
    compiler.clear();
    Outcome o = compile(c.d);
    EXPECT_EQ(o.failure, "Failure(\"cannot resolve label\")") << c.d;
    // Joining the two texts checks that the report about the dialogue follows the label's message
    // directly, with nothing between them.
    EXPECT_TRUE(contains(o.out, c.message + "ERROR: Cannot postprocess ")) << o.out;
  }
}

TEST_F(DcTest, ABeginNeedsADialogueTheBatchDoesNotHaveYet) {
  // The names differ only in case and still count as the same dialogue.
  Outcome o = compile_files({"BEGIN ~X~", "BEGIN ~x~"});
  EXPECT_EQ(o.failure, "Failure(\"invalid D file\")");
  EXPECT_TRUE(contains(o.out,
                       "BEGIN X when X is already loaded/created\n"
                       "(you should say BEGIN X exactly once and before APPEND X, etc.)\n"))
      << o.out;

  // A BEGIN in a later file still comes first: the APPEND patches the new dialogue, which
  // the game does not have at all.
  compiler.clear();
  o = compile_files({"APPEND ~X~ IF ~~ THEN BEGIN a SAY #2 IF ~~ THEN EXIT END END",
               "BEGIN ~X~ IF ~~ THEN BEGIN s SAY #1 IF ~~ THEN GOTO a END"});
  ASSERT_EQ(o.failure, "") << o.out;
  ASSERT_EQ(dlg("X").states.size(), 2u);
  // The state of the BEGIN is number 0 and the appended "a" is 1, in spite of the order of the
  // files.
  EXPECT_EQ(shows(state("X", 0)), std::vector<std::string>{"-> X 1"});

  // A dialogue left by a batch that was not reset counts as already there.
  o = compile("BEGIN ~X~");
  EXPECT_EQ(o.failure, "Failure(\"invalid D file\")");
}

TEST_F(DcTest, ADialogueTheGameLacksFailsTheBatch) {
  // With no BEGIN for it in the batch, the dialogue has to be loaded from the game, which has none
  // of that name.
  Outcome o = compile("APPEND ~NOPE~ IF ~~ THEN BEGIN a SAY #1 IF ~~ THEN EXIT END END");
  EXPECT_EQ(o.failure, "Failure(\"resource [NOPE.DLG] not found\")");
  EXPECT_TRUE(contains(o.out, "Resource [NOPE.DLG] not found in KEY file:")) << o.out;
}

TEST_F(DcTest, ExtendInsertsAtTheGivenPosition) {
  // EXTEND_TOP counts the position from the front and EXTEND_BOTTOM from the end: with four
  // transitions, #1 from the bottom inserts at index 4 - 1 = 3. A position must be below the
  // count. Others are lowered to count - 1 with a warning, so #9 from the bottom acts as #3 and
  // inserts at index 1. The upper bound in the warning is not itself a valid position.
  struct Case {
    std::string d;
    std::vector<std::string> transitions;  // of state 5, "N" the new one
    std::string warning;
  } cases[] = {
      {"EXTEND_TOP ~X~ 5", {"N", "a", "b", "c", "d"}, ""},
      {"EXTEND_BOTTOM ~X~ 5", {"a", "b", "c", "d", "N"}, ""},
      {"EXTEND_TOP ~X~ 5 #2", {"a", "b", "N", "c", "d"}, ""},
      {"EXTEND_BOTTOM ~X~ 5 #1", {"a", "b", "c", "N", "d"}, ""},
      {"EXTEND_BOTTOM ~X~ 5 #3", {"a", "N", "b", "c", "d"}, ""},
      {"EXTEND_TOP ~X~ 5 #4",
       {"a", "b", "c", "N", "d"},
       "WARNING: EXTEND_TOP #position 4 out of range 0-4\n"},
      {"EXTEND_BOTTOM ~X~ 5 #9",
       {"a", "N", "b", "c", "d"},
       "WARNING: EXTEND_BOTTOM #position 9 out of range 0-4\n"},
  };
  const std::vector<std::string> names = {"a", "b", "c", "d"};
  for (const Case& c : cases) {
    // Each case has to start from the four original transitions, so the batch is reset and the
    // dialogue written again.
    compiler.clear();
    put(game_dialogue("X", {0, 0, 0, 0, 0, 4}));
    Outcome o = compile(c.d + " IF ~~ THEN REPLY #7 EXIT END");
    ASSERT_EQ(o.failure, "") << c.d << o.out;
    std::vector<std::string> got;
    for (const Transition& t : state("X", 5).transitions) {
      // The loaded transitions of state 5 reply #50 to #53, which minus 50 gives an index into the
      // names. #7 is outside that range and marks the new transition.
      int reply = std::get<Strings::TlkIndex>(*t.reply).number;
      got.push_back(reply == 7 ? "N" : names[reply - 50]);
    }
    EXPECT_EQ(got, c.transitions) << c.d;
    if (!c.warning.empty()) {
      EXPECT_TRUE(contains(o.out, c.warning)) << c.d << o.out;
    }
  }
}

TEST_F(DcTest, ExtendOfSeveralStatesAndStatesOutOfRange) {
  // State 1 has no transitions, which is the edge case for the position below.
  put(game_dialogue("X", {1, 0, 2}));
  Outcome o = compile(
      "EXTEND_BOTTOM ~X~ 0 7 2 IF ~~ THEN REPLY #7 EXIT END\n"
      "EXTEND_TOP ~X~ 1 #2 IF ~~ THEN REPLY #8 EXIT END\n");
  ASSERT_EQ(o.failure, "") << o.out;
  // A state that does not exist is skipped with a warning, and the states named before and after
  // it are still extended.
  EXPECT_TRUE(contains(o.out, "WARNING: EXTEND_BOTTOM state #7 out of range 0-3, SKIPPED\n"));
  EXPECT_EQ(shows(state("X", 0)), (std::vector<std::string>{"REPLY #0 EXIT", "REPLY #7 EXIT"}));
  EXPECT_EQ(shows(state("X", 2)),
            (std::vector<std::string>{"REPLY #20 EXIT", "REPLY #21 EXIT", "REPLY #7 EXIT"}));
  // A state without transitions: the position is out of range, the new ones are all.
  EXPECT_TRUE(contains(o.out, "WARNING: EXTEND_TOP #position 2 out of range 0-0\n"));
  EXPECT_EQ(shows(state("X", 1)), std::vector<std::string>{"REPLY #8 EXIT"});

  // A negative position is a failure, unlike one that is too large, which only warns.
  o = compile("EXTEND_TOP ~X~ 0 #-1 IF ~~ THEN EXIT END");
  EXPECT_EQ(o.failure, "Failure(\"EXTEND_TOP #position must be non-negative\")");
  o = compile("EXTEND_BOTTOM ~X~ 0 #-1 IF ~~ THEN EXIT END");
  EXPECT_EQ(o.failure, "Failure(\"EXTEND_BOTTOM #position must be non-negative\")");
}

TEST_F(DcTest, TriggersWeightsAndTextsOfExistingStates) {
  Dialogue x = game_dialogue("X", {0, 2, 1, 1});
  x.states[1].transitions[0].trigger = "See(Player1)";
  x.states[2].trigger = "True()";
  put(x);
  Outcome o = compile(
      "A_S_T ~X~ 0 ~Global(\"a\",\"GLOBAL\",1)~ 2\n"
      "A_T_T ~X~ 1 ~True()~\n"
      "R_S_T ~X~ 3 ~See(Player1)~\n"
      "REPLACE_SAY ~X~ 3 ~new text~\n"
      "SET_WEIGHT ~X~ 2 #-4\n");
  ASSERT_EQ(o.failure, "") << o.out;
  // The added text goes in front and "\r\n" separates it from the old trigger. The separator is
  // there even when the state had no trigger before, as here.
  EXPECT_EQ(state("X", 0).trigger, "Global(\"a\",\"GLOBAL\",1)\n\r\n");
  EXPECT_EQ(state("X", 2).trigger, "Global(\"a\",\"GLOBAL\",1)\n\r\nTrue()");
  // Transitions differ from states on this point: one without a trigger receives the new text
  // alone, with no separator after it.
  EXPECT_EQ(shows(state("X", 1)), (std::vector<std::string>{
                                      "IF True()\n\r\nSee(Player1) REPLY #10 EXIT",
                                      "IF True()\n REPLY #11 EXIT"}));
  EXPECT_EQ(state("X", 3).trigger, "See(Player1)\n");
  EXPECT_EQ(state("X", 3).say, Strings::tlk_index(100));
  // Weights may be negative.
  EXPECT_EQ(state("X", 2).weight, -4);

  // The loaded states are 0 to 3, so each of these names one that is not there. For these actions
  // that is a failure, while EXTEND skips such a state with a warning. In the third text only the
  // second of the two states is missing.
  for (const char* d : {"REPLACE_SAY ~X~ 4 #1", "SET_WEIGHT ~X~ 9 #1",
                               "A_S_T ~X~ 0 ~True()~ 4", "R_S_T ~X~ ~-1~ ~True()~",
                               "A_T_T ~X~ 7 ~True()~"}) {
    o = compile(d);
    EXPECT_TRUE(contains(o.failure, "no state #")) << d << o.failure;
  }
}

TEST_F(DcTest, TextReplacementsUseTheProgramsPatterns) {
  Dialogue x = game_dialogue("X", {2});
  x.states[0].trigger = "Global(\"a\",\"GLOBAL\",1)";
  x.states[0].transitions[0].trigger = "Global(\"b\",\"LOCALS\",2)";
  x.states[0].transitions[0].action = "SetGlobal(\"a\",\"GLOBAL\",1)";
  x.states[0].transitions[1].action = "setglobal(\"a\",\"GLOBAL\",1)";
  put(x);
  // In these patterns groups are written \( and \), and \1 and \2 in the replacement stand for
  // what they matched. The C++ literals double each backslash. The first action swaps two quoted
  // arguments.
  Outcome o = compile(
      "R_T_T ~X~ ~\"\\([a-z]\\)\",\"\\([A-Z]+\\)\"~ ~\"\\2\",\"\\1\"~\n"
      "R_A_T ~X~ ~SetGlobal~ ~IncrementGlobal~\n");
  ASSERT_EQ(o.failure, "") << o.out;
  // R_T_T reaches the trigger of the state as well as the triggers of its transitions.
  EXPECT_EQ(state("X", 0).trigger, "Global(\"GLOBAL\",\"a\",1)");
  const auto& ts = state("X", 0).transitions;
  EXPECT_EQ(ts[0].trigger, "Global(\"LOCALS\",\"b\",2)");
  EXPECT_FALSE(ts[1].trigger.has_value());  // only texts that are there change
  EXPECT_EQ(ts[0].action, "IncrementGlobal(\"a\",\"GLOBAL\",1)");
  EXPECT_EQ(ts[1].action, "setglobal(\"a\",\"GLOBAL\",1)");  // matching is case-sensitive

  // The group is opened and never closed, so the pattern is malformed and the compile fails.
  o = compile("R_A_T ~X~ ~\\(~ ~x~");
  EXPECT_NE(o.failure, "");
}

TEST_F(DcTest, ReplaceKeepsTheNewStatesLabelAndDropsStatesOutOfRange) {
  put(game_dialogue("X", {1, 1}));
  // The label of each new state is the number of the state it replaces. X has states 0 and 1, so
  // label 1 finds a place and label 2 does not.
  Outcome o = compile(
      "REPLACE ~X~\n"
      "  IF ~True()~ THEN BEGIN 1 SAY ~new~ IF ~~ THEN GOTO 0 END\n"
      "  IF ~~ THEN BEGIN 2 SAY ~gone~ IF ~~ THEN EXIT END\n"
      "END\n");
  ASSERT_EQ(o.failure, "") << o.out;
  ASSERT_EQ(dlg("X").states.size(), 2u);
  // The label stays the same as the state's number, so jumps to 1 still lead here.
  EXPECT_EQ(state("X", 1).label, "1");
  EXPECT_EQ(state("X", 1).trigger, "True()\n");
  EXPECT_EQ(shows(state("X", 1)), std::vector<std::string>{"-> X 0"});
  // The upper bound is the count of states, so 2 is itself out of range.
  EXPECT_TRUE(contains(o.out, "WARNING: REPLACE 2 out of range 0-2\n")) << o.out;
  EXPECT_EQ(g.strings().queue.size(), 1u);  // the dropped state's text is not queued
}

TEST_F(DcTest, Chain3StatesGoToTheirSpeakers) {
  // X has one state and Y two, so the chain's lines become X 1, Y 2 and X 2, and the state
  // appended to Y after the chain becomes Y 3.
  put(game_dialogue("X", {1}));
  put(game_dialogue("Y", {1, 1}));
  Outcome o = compile(
      "CHAIN IF WEIGHT #3 ~True()~ THEN ~X~ start\n"
      "  ~A~ DO ~SetGlobal(\"a\",\"GLOBAL\",1)~\n"
      "  == ~Y~ ~B~\n"
      "  == ~X~ ~C~ DO ~SetGlobal(\"c\",\"GLOBAL\",1)~\n"
      "END ~Y~ 0\n"
      "APPEND ~Y~ IF ~~ THEN BEGIN y SAY #1 IF ~~ THEN EXTERN ~X~ start END END\n");
  ASSERT_EQ(o.failure, "") << o.out;
  ASSERT_EQ(dlg("X").states.size(), 3u);
  ASSERT_EQ(dlg("Y").states.size(), 4u);
  const DialogueState& a = state("X", 1);
  EXPECT_EQ(a.label, "start");
  EXPECT_EQ(a.trigger, "True()\n");
  EXPECT_EQ(a.weight, 3);
  // The action of a line goes on the transition that leaves it, since states have no actions.
  EXPECT_EQ(shows(a), std::vector<std::string>{"DO SetGlobal(\"a\",\"GLOBAL\",1)\n -> Y 2"});
  const DialogueState& b = state("Y", 2);
  // The chain's condition and weight belong to its entry state only. The states that follow are
  // reached by jumps and have neither.
  EXPECT_EQ(b.trigger, "");
  EXPECT_FALSE(b.weight.has_value());
  EXPECT_EQ(shows(b), std::vector<std::string>{"-> X 2"});
  const DialogueState& c = state("X", 2);
  // Lines after the first get generated labels with a running number. This is the third line and
  // so the second generated label.
  EXPECT_EQ(c.label, "!chain_2");
  EXPECT_EQ(shows(c), std::vector<std::string>{"DO SetGlobal(\"c\",\"GLOBAL\",1)\n -> Y 0"});
  EXPECT_EQ(shows(state("Y", 3)), std::vector<std::string>{"-> X 1"});
}

TEST_F(DcTest, ConditionalChainLinesCanBeSkipped) {
  // Lines 2 and 4 have conditions; line 4 is the last.
  Outcome o = compile(
      "BEGIN ~X~\n"
      "CHAIN ~X~ c\n"
      "  ~one~ DO ~SetGlobal(\"one\",\"GLOBAL\",1)~\n"
      "  == ~X~ IF ~See(Player1)~ THEN ~two~\n"
      "  == ~X~ ~three~\n"
      "  == ~X~ IF ~True()~ THEN ~four~ DO ~SetGlobal(\"four\",\"GLOBAL\",1)~\n"
      "EXIT\n");
  ASSERT_EQ(o.failure, "") << o.out;
  ASSERT_EQ(dlg("X").states.size(), 4u);
  // The action of line one, expected on both ways out of it so that it runs whether or not line
  // two is skipped.
  const std::string one = "DO SetGlobal(\"one\",\"GLOBAL\",1)\n ";
  // The plain jump past line two comes first and the guarded jump to it last. The condition sits
  // on that jump and not on the state of line two.
  EXPECT_EQ(shows(state("X", 0)),
            (std::vector<std::string>{one + "-> X 2", "IF See(Player1)\n " + one + "-> X 1"}));
  // Line three has no condition, so line two needs a single jump.
  EXPECT_EQ(shows(state("X", 1)), std::vector<std::string>{"-> X 2"});
  // The final transitions first, then the jump to the conditional last line.
  EXPECT_EQ(shows(state("X", 2)), (std::vector<std::string>{"EXIT", "IF True()\n -> X 3"}));
  // The action of line four stays on its own state. Leaving by the EXIT of line three does not run
  // it.
  EXPECT_EQ(shows(state("X", 3)),
            std::vector<std::string>{"DO SetGlobal(\"four\",\"GLOBAL\",1)\n EXIT"});
}

TEST_F(DcTest, FinalTransitionsRunTheirOwnActionBeforeTheLinesAction) {
  // The record is filled in by hand so that the line and one of the final transitions each have a
  // plain action text, which makes the order of joining visible.
  Dc::ChainRecord r;
  r.dialogue = "X";
  r.label = "c";
  r.lines = {{"X", std::nullopt, "Last()", Strings::tlk_index(1)}};
  Transition with = Dlg::make_transition(Dlg::Exit{});
  with.action = "Final()";
  with.reply = Strings::tlk_index(2);
  r.final_transitions = {with, Dlg::make_transition(Dlg::Exit{})};
  Outcome o = compile_actions({Dc::BeginDialogue{Dialogue{"X", {}, 0}}, Dc::Chain{r}});
  ASSERT_EQ(o.failure, "") << o.out;
  ASSERT_EQ(dlg("X").states.size(), 1u);
  // The two actions are joined by a line break with the transition's own first. The second final
  // transition has none, so it carries the line's action alone.
  EXPECT_EQ(shows(state("X", 0)),
            (std::vector<std::string>{"REPLY #2 DO Final()\nLast() EXIT", "DO Last() EXIT"}));
}

TEST_F(DcTest, TwoEqualChainLinesBecomeTwoStates) {
  Outcome o = compile(
      "BEGIN ~X~\nBEGIN ~Y~\n"
      "INTERJECT ~X~ 0 v == ~Y~ IF ~True()~ THEN ~same~ = ~same~ END ~X~ 0\n");
  // X has no state 0 to interrupt: the jump is skipped with a warning.
  ASSERT_EQ(o.failure, "") << o.out;
  EXPECT_TRUE(contains(o.out, "WARNING: EXTEND_BOTTOM state #0 out of range 0-0, SKIPPED\n"));
  ASSERT_EQ(dlg("Y").states.size(), 2u);
  // The states stay separate although speaker and text are equal, because each has its own
  // generated label and the first must lead to the second.
  EXPECT_EQ(state("Y", 0).label, "!chain_1");
  EXPECT_EQ(state("Y", 1).label, "!chain_2");
  // The equal texts still share one string number.
  EXPECT_EQ(state("Y", 0).say, state("Y", 1).say);
}

TEST_F(DcTest, InterjectAddsAGuardedJumpToTheInterruptedState) {
  // State 4 has two transitions, so the test can tell that the jump is added after them and does
  // not replace them.
  put(game_dialogue("X", {1, 1, 1, 1, 2, 1}));
  put(game_dialogue("Y", {1}));
  Outcome o = compile(
      "INTERJECT ~X~ 4 V == ~Y~ ~hello~ END ~X~ 5\n"
      "INTERJECT ~X~ 1 W == ~Y~ IF ~True()~ THEN ~again~ == ~X~ ~back~ END ~X~ 2\n");
  ASSERT_EQ(o.failure, "") << o.out;
  // The guard asks for the variable to be 0 and the jump sets it to 1, so the interjection is
  // offered until it has been taken once.
  EXPECT_EQ(shows(state("X", 4)),
            (std::vector<std::string>{"REPLY #40 EXIT", "REPLY #41 EXIT",
                                      "IF Global(\"V\",\"GLOBAL\",0) DO "
                                      "SetGlobal(\"V\",\"GLOBAL\",1) -> Y 1"}));
  EXPECT_EQ(shows(state("Y", 1)), std::vector<std::string>{"-> X 5"});
  // The first line's condition joins the guard.
  EXPECT_EQ(shows(state("X", 1)).back(),
            "IF Global(\"W\",\"GLOBAL\",0) True()\n DO SetGlobal(\"W\",\"GLOBAL\",1) -> Y 2");
  EXPECT_EQ(shows(state("Y", 2)), std::vector<std::string>{"-> X 6"});
  // X was loaded with six states, so its line in the chain becomes state 6 and then leads to the
  // END target.
  EXPECT_EQ(shows(state("X", 6)), std::vector<std::string>{"-> X 2"});
}

TEST_F(DcTest, InterjectCopyTransEndsWithTheInterruptedStatesTransitions) {
  put(game_dialogue("X", {0, 0, 0, 2}));
  // Y is begun after the chain that uses it, which works because a batch carries out its BEGINs
  // first.
  Outcome o = compile(
      "I_C_T ~X~ 3 V == ~X~ ~first~ == ~Y~ ~second~ END\n"
      "BEGIN ~Y~\n");
  ASSERT_EQ(o.failure, "") << o.out;
  // The last line receives the two original replies only. The guarded jump added to the
  // interrupted state is not among them, since copying it would lead back into the interjection.
  EXPECT_EQ(shows(state("Y", 0)), (std::vector<std::string>{"REPLY #30 EXIT", "REPLY #31 EXIT"}));
  EXPECT_EQ(shows(state("X", 3)),
            (std::vector<std::string>{"REPLY #30 EXIT", "REPLY #31 EXIT",
                                      "IF Global(\"V\",\"GLOBAL\",0) DO "
                                      "SetGlobal(\"V\",\"GLOBAL\",1) -> X 4"}));
  EXPECT_EQ(shows(state("X", 4)), std::vector<std::string>{"-> Y 0"});
}

TEST_F(DcTest, CopyTransCopiesTheTransitionsAsTheyStandInTheBatch) {
  put(game_dialogue("X", {0, 2}));
  put(game_dialogue("Y", {1}));
  // The states of N are numbered e 0, a 1, b 2, c 3 and d 4. Those numbers appear in the expected
  // jumps below.
  Outcome o = compile(
      "BEGIN ~N~\n"
      "  IF ~~ THEN BEGIN e SAY #1 COPY_TRANS ~Y~ 0 END\n"
      "  IF ~~ THEN BEGIN a SAY #1 IF ~True()~ THEN REPLY #5 GOTO b COPY_TRANS ~X~ 1 END\n"
      "  IF ~~ THEN BEGIN b SAY #1 COPY_TRANS ~N~ a END\n"
      "  IF ~~ THEN BEGIN c SAY #1 COPY_TRANS ~N~ d END\n"
      "  IF ~~ THEN BEGIN d SAY #1 COPY_TRANS ~N~ b IF ~~ THEN EXIT END\n"
      "EXTEND_BOTTOM ~X~ 0 COPY_TRANS ~N~ a END\n");
  ASSERT_EQ(o.failure, "") << o.out;
  // Y is read from the game for the copy only; it is not part of the batch.
  EXPECT_EQ(shows(state("N", 0)), std::vector<std::string>{"REPLY #0 EXIT"});
  EXPECT_EQ(compiler.dialogue("Y"), nullptr);
  // The transition written in the state comes first, then the two copied from state 1 of X. The
  // copy is inserted where COPY_TRANS stood.
  const std::vector<std::string> a = {"IF True()\n REPLY #5 -> N 2", "REPLY #10 EXIT",
                                      "REPLY #11 EXIT"};
  EXPECT_EQ(shows(state("N", 1)), a);
  EXPECT_EQ(shows(state("N", 2)), a);
  // d names a later state that holds a COPY_TRANS itself: it is expanded too.
  std::vector<std::string> d = a;
  d.push_back("EXIT");
  EXPECT_EQ(shows(state("N", 4)), d);
  EXPECT_EQ(shows(state("N", 3)), d);
  // The copied GOTO still leads to state 2 of N, although it now sits in X. A label belongs to the
  // dialogue it was written in, not to the one it is copied into.
  EXPECT_EQ(shows(state("X", 0)), a);
}

TEST_F(DcTest, CopyTransFailures) {
  put(game_dialogue("X", {1, 1}));
  Outcome o = compile("BEGIN ~N~ IF ~~ THEN BEGIN a SAY #1 COPY_TRANS ~X~ 2 END");
  // X has states 0 and 1. The message says SKIPPED, but the batch fails all the same.
  EXPECT_EQ(o.failure, "Failure(\"COPY_TRANS out of range\")");
  EXPECT_TRUE(contains(o.out,
                       "ERROR: COPY_TRANS X state #2 out of range 0-2, SKIPPED\n"
                       "ERROR: Cannot process COPY_TRANS\n"))
      << o.out;

  compiler.clear();
  o = compile(
      "BEGIN ~N~ IF ~~ THEN BEGIN a SAY #1 COPY_TRANS ~N~ b END\n"
      "IF ~~ THEN BEGIN b SAY #1 COPY_TRANS ~N~ a END\n");
  // Each state waits for the transitions of the other. The circle is noticed and reported, and
  // expansion does not go on without end.
  EXPECT_TRUE(contains(o.failure, "leads back to itself")) << o.failure;
  EXPECT_TRUE(contains(o.out, "ERROR: Cannot process COPY_TRANS\n")) << o.out;

  // States appended by the batch are not there yet when COPY_TRANS is expanded.
  compiler.clear();
  o = compile(
      "APPEND ~X~ IF ~~ THEN BEGIN new SAY #1 IF ~~ THEN EXIT END END\n"
      "EXTEND_TOP ~X~ 0 COPY_TRANS ~X~ new END\n");
  EXPECT_EQ(o.failure, "Failure(\"cannot resolve label\")");
  // Only the numbers of the loaded states are known at this point, so the label "new" is missing
  // from the list.
  EXPECT_TRUE(contains(o.out, "Known labels: 0 1\nERROR: Cannot process COPY_TRANS\n")) << o.out;
}

TEST_F(DcTest, Chain2LinksItsLines) {
  // In this form "==" passes the word to the other of two speakers and "=" lets the same one go
  // on. The speakers are Y, named by the chain, and X, the dialogue that encloses it.
  Outcome o = compile(
      "BEGIN ~X~\n"
      "  IF ~~ THEN BEGIN start SAY #1 IF ~~ THEN EXTERN ~Y~ talk END\n"
      "  CHAIN2 ~Y~ talk ~y1~ == ~x1~ = ~x2~ == ~y2~ END ~X~ start\n"
      "BEGIN ~Y~\n");
  ASSERT_EQ(o.failure, "") << o.out;
  ASSERT_EQ(dlg("Y").states.size(), 2u);
  // "start" is state 0 of X, so the lines x1 and x2 become 1 and 2.
  ASSERT_EQ(dlg("X").states.size(), 3u);
  EXPECT_EQ(state("Y", 0).label, "talk");
  EXPECT_EQ(shows(state("Y", 0)), std::vector<std::string>{"-> X 1"});
  EXPECT_EQ(shows(state("X", 1)), std::vector<std::string>{"-> X 2"});
  EXPECT_EQ(shows(state("X", 2)), std::vector<std::string>{"-> Y 1"});
  EXPECT_EQ(shows(state("Y", 1)), std::vector<std::string>{"-> X 0"});
  // The texts are numbered in the order of the lines, from y1 as #100 to y2 as #103, regardless of
  // which dialogue each goes to.
  EXPECT_EQ(state("Y", 1).say, Strings::tlk_index(103));
}

TEST_F(DcTest, EveryTextBecomesAStringNumber) {
  // The table already holds a plain "old" as #0 and a "voiced" with a sound as #1. A text is
  // reused only if its sound matches too.
  g.game().dialog = {Tlk::TlkEntry{0, "", 0, 0, "old"}, Tlk::TlkEntry{0, "SND", 0, 0, "voiced"}};
  // The table was replaced by hand, so the index used to find equal texts has to be rebuilt before
  // the compile.
  Tlk::rebuild_text_index(g.game());
  // One translation is a text, which needs a number of its own, and the other already is a number.
  Strings::add_translations(g.strings(),
                            {{1, Strings::local_string("from tra")}, {2, Strings::tlk_index(7)}});
  BafTest::g_resolving = nullptr;  // @N stays @N until the end of the batch
  Outcome o = compile(
      "BEGIN ~X~\n"
      "IF ~~ THEN BEGIN a SAY ~old~\n"
      "  IF ~~ THEN REPLY ~voiced~ [SND] JOURNAL @1 EXIT\n"
      "  IF ~~ THEN REPLY ~voiced~ SOLVED_JOURNAL @2 EXIT\n"
      "END\n");
  ASSERT_EQ(o.failure, "") << o.out;
  const DialogueState& s = state("X", 0);
  EXPECT_EQ(s.say, Strings::tlk_index(0));
  EXPECT_EQ(s.transitions[0].reply, Strings::tlk_index(1));
  // The journal text is the first one that the table lacks, so it takes #100, and the reply of the
  // second transition gets #101.
  EXPECT_EQ(s.transitions[0].journal->text, Strings::tlk_index(100));
  EXPECT_EQ(s.transitions[1].reply, Strings::tlk_index(101));  // no sound: not the same text
  // A translation that is a number is used as it stands, even though the table set up above has
  // only two strings.
  EXPECT_EQ(s.transitions[1].journal->text, Strings::tlk_index(7));

  compiler.clear();
  // The reference to @9 is put into the action directly. No translation was added for it, so it
  // fails when the texts are turned into numbers.
  o = compile_actions({Dc::BeginDialogue{Dialogue{"Z", {}, 0}},
                       Dc::AppendStates{"Z", {Dlg::make_state(Strings::tra_ref(9), "a", {})}}});
  // The failure names the missing translation, while the output also says which dialogue was being
  // finished.
  EXPECT_EQ(o.failure, "Failure(\"No translation provided for @9\")");
  EXPECT_TRUE(contains(o.out,
                       "ERROR: No translation provided for @9\n"
                       "ERROR: cannot resolve strings in Z\n"
                       "ERROR: Cannot postprocess Z\n"))
      << o.out;
}

}  // namespace

namespace {

TEST_F(DcTest, ChainsEndWithEveryTransitionWrittenAfterEnd) {
  put(game_dialogue("Y", {1}));
  // The new states are X 0 "back", X 1 and X 2 for the two chain entries, and Y 1, Y 2 and Y 3 for
  // the lines of Y, whose state 0 is loaded.
  Outcome o = compile(
      "BEGIN ~X~ IF ~~ THEN BEGIN back SAY #1 END\n"
      "CHAIN ~X~ c\n"
      "  ~one~ == ~Y~ ~two~ DO ~Wait(1)~ == ~Y~ IF ~True()~ ~three~\n"
      "END ++ #5 + back IF ~~ THEN DO ~Wait(2)~ EXIT COPY_TRANS ~Y~ 0\n"
      "CHAIN ~X~ bare ~four~ == ~Y~ ~five~ END\n");
  ASSERT_EQ(o.failure, "") << o.out;
  // Line two can end the chain (line three has a condition): the final transitions first,
  // each with the line's action joined; GOTO names a state of X though Y speaks last.
  EXPECT_EQ(shows(state("Y", 1)),
            (std::vector<std::string>{"REPLY #5 DO Wait(1)\n -> X 0",
                                      "DO Wait(2)\n\nWait(1)\n EXIT", "REPLY #0 DO Wait(1)\n EXIT",
                                      "IF True()\n DO Wait(1)\n -> Y 2"}));
  // Line three has no action, so the same three final transitions appear here unchanged.
  EXPECT_EQ(shows(state("Y", 2)),
            (std::vector<std::string>{"REPLY #5 -> X 0", "DO Wait(2)\n EXIT", "REPLY #0 EXIT"}));
  // A bare END: the chain's last line has no transitions.
  EXPECT_EQ(shows(state("X", 2)), std::vector<std::string>{"-> Y 3"});
  EXPECT_TRUE(state("Y", 3).transitions.empty());
}

TEST_F(DcTest, TransitionPositionsChooseWhichTransitionsChange) {
  Dialogue x = game_dialogue("X", {3, 2});
  x.states[0].transitions[1].action = "Wait(1)";
  put(x);
  // The numbers before DO are states and those after it are transitions. Position 2 is given twice
  // on purpose. In ADD_TRANS_ACTION the first list holds states and the second transitions, and an
  // empty second list selects all transitions of the state.
  Outcome o = compile(
      "A_T_T ~X~ 0 ~True()~ 1 DO 2 5 0 2\n"
      "ADD_TRANS_ACTION ~X~ BEGIN 0 END BEGIN 1 2 ~-1~ END ~Wait( 3 )~\n"
      "ADD_TRANS_ACTION ~X~ BEGIN 1 END BEGIN END ~Wait(4)~\n");
  ASSERT_EQ(o.failure, "") << o.out;
  // Position 2 was listed twice but gets the trigger once. An added action goes after the existing
  // one, while an added trigger goes in front. The action is stored in its compiled form, so
  // "Wait( 3 )" comes out without the blanks.
  EXPECT_EQ(shows(state("X", 0)),
            (std::vector<std::string>{"IF True()\n REPLY #0 EXIT", "REPLY #1 DO Wait(1)\nWait(3)\n EXIT",
                                      "IF True()\n REPLY #2 DO Wait(3)\n EXIT"}));
  // State 1 has no transition 2: a warning, and its transition 0 still gets the trigger.
  EXPECT_EQ(shows(state("X", 1)), (std::vector<std::string>{"IF True()\n REPLY #10 DO Wait(4)\n EXIT",
                                                             "REPLY #11 DO Wait(4)\n EXIT"}));
  EXPECT_TRUE(contains(o.out, "WARNING: ADD_TRANS_TRIGGER X state #0 has no transition #5 (it has 3), SKIPPED\n"))
      << o.out;
  EXPECT_TRUE(contains(o.out, "WARNING: ADD_TRANS_TRIGGER X state #1 has no transition #2 (it has 2), SKIPPED\n"));
  EXPECT_TRUE(contains(o.out, "WARNING: ADD_TRANS_ACTION X state #0 has no transition #-1 (it has 3), SKIPPED\n"));
  // A missing state fails the batch, whereas a missing transition only warns.
  EXPECT_TRUE(contains(compile("ADD_TRANS_ACTION ~X~ BEGIN 2 END BEGIN END ~Wait(1)~").failure,
                       "no state #2"));
}

TEST_F(DcTest, InterjectCopyTrans2LeavesTheActionsWithTheInterruptedSpeaker) {
  // The three states cover the possible cases: transitions with equal actions, with different
  // actions, and no transitions at all.
  Dialogue x = game_dialogue("X", {2, 2, 0});
  for (int s : {0, 1}) x.states[static_cast<size_t>(s)].transitions[0].action = "Wait(1)";
  x.states[0].transitions[1].action = "Wait(1)";
  x.states[1].transitions[1].action = "Wait(2)";
  put(x);
  Outcome o = compile(
      "I_C_T2 ~X~ 0 V == ~Y~ ~first~ == ~Y~ ~second~ DO ~Wait(5)~ END\n"
      "INTERJECT_COPY_TRANS2 ~X~ 1 W == ~Y~ ~third~ END\n"
      "I_C_T2 ~X~ 2 U == ~Y~ ~fourth~ END\n"
      "BEGIN ~Y~\n");
  ASSERT_EQ(o.failure, "") << o.out;
  // The jump sets the variable first and then runs the action that the interrupted transitions
  // share.
  EXPECT_EQ(shows(state("X", 0)).back(),
            "IF Global(\"V\",\"GLOBAL\",0) DO SetGlobal(\"V\",\"GLOBAL\",1)\nWait(1) -> Y 0");
  // The copies come without Wait(1), which has moved to the jump and would otherwise run twice.
  // They take the last line's own action instead.
  EXPECT_EQ(shows(state("Y", 1)),
            (std::vector<std::string>{"REPLY #0 DO Wait(5)\n EXIT", "REPLY #1 DO Wait(5)\n EXIT"}));
  // Different actions: the first one's goes with the jump, after a warning.
  EXPECT_EQ(shows(state("X", 1)).back(),
            "IF Global(\"W\",\"GLOBAL\",0) DO SetGlobal(\"W\",\"GLOBAL\",1)\nWait(1) -> Y 2");
  // The actions are removed from both copies, also from the one whose action differed from the
  // first.
  EXPECT_EQ(shows(state("Y", 2)), (std::vector<std::string>{"REPLY #10 EXIT", "REPLY #11 EXIT"}));
  EXPECT_TRUE(contains(o.out, "WARNING: I_C_T2: the interjection point (X 1) has transitions with "
                              "different actions; the first one's is used\n"))
      << o.out;
  // State 0 has two transitions with the same action, so nothing is lost there and no warning is
  // due.
  EXPECT_FALSE(contains(o.out, "(X 0)"));
  // No transitions to copy: the guard's action alone, and a last line without transitions.
  EXPECT_EQ(shows(state("X", 2)),
            std::vector<std::string>{"IF Global(\"U\",\"GLOBAL\",0) DO SetGlobal(\"U\",\"GLOBAL\",1) -> Y 3"});
  EXPECT_TRUE(state("Y", 3).transitions.empty());
}

}  // namespace
