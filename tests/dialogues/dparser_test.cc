// D source into D actions: every construct, texts, generated states, chains, the canonical
// form of trigger and action texts, and the reports of bad input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogues/d_actions.h"
#include "dialogues/dparser.h"
#include "foundation/disk.h"
#include "foundation/parse.h"
#include "foundation/paths.h"
#include "resources/load.h"
#include "resources/tlk.h"
#include "scripts/baf_test_game.h"
#include "strings/strings.h"
#include "support/printed.h"

namespace {

using Dc::DAction;
using Dlg::Transition;

// Texts are resolved against the strings of the test's BafTest::Game, if it has one.
struct DparserTest : ::testing::Test {};

// The actions of D text; what was printed goes to `console`, literal texts to `literals`.
std::vector<DAction> parse(const std::string& text, std::string* console = nullptr,
                           Dparser::LiteralCollection* literals = nullptr) {
  // Capturing begins before the parse, so take() returns what the parse printed whether it returns
  // or throws.
  TestSupport::Printed messages;
  std::vector<DAction> actions;
  // Generated labels are numbered from this object. A new one for each call lets a test expect
  // !chain_1 as the first generated label, whatever was parsed before.
  Dc::ChainLabels labels;
  try {
    actions = Util::parse_text_with<std::vector<DAction>>(
        "test.d", text, "parsing .d files",
        [&](Util::LexBuffer& lb) {
          // The game and g_resolving are read when the lambda runs, so a test that wants its texts
          // resolved must construct its BafTest::Game before it calls parse().
          return Dparser::parse_d(lb, {BafTest::g_test_game, labels, nullptr, literals, BafTest::g_resolving});
        });
  } catch (...) {
    // The console text is handed over before the exception goes on; failure_of needs the report of
    // exactly those parses that throw.
    std::string out = messages.take();
    if (console) *console = out;
    throw;
  }
  std::string out = messages.take();
  if (console) *console = out;
  return actions;
}

// The report of D text that does not parse.
std::string failure_of(const std::string& text) {
  std::string console;
  // EXPECT_THROW does not end the test, so when the text parses after all the console is still
  // returned and the caller's own check also runs.
  EXPECT_THROW(parse(text, &console), std::exception) << text;
  return console;
}

// A transition with a target and nothing else. Tests add the reply, action, journal or flags they
// expect.
Transition to(Dlg::TransitionTarget target) { return Dlg::make_transition(std::move(target)); }

// A literal text without a sound, equal to what the parser makes of ~s~.
Strings::StringSource lit(const std::string& s) { return Strings::local_string(s); }

// One action of each kind, compared as whole values. Dialogue names come out in upper case, while
// state labels stay strings as written. In EXTEND_TOP ~x~ 1 2 #3 the states are "1" and "2", and
// #3 is the position to insert at.
TEST_F(DparserTest, TopLevelActionsInFileOrder) {
  std::vector<DAction> got = parse(
      "BEGIN ~foo~\n"
      "APPEND ~bar~ IF ~~ THEN BEGIN a SAY #5 END END\n"
      "EXTEND_TOP ~x~ 1 2 #3 IF ~~ THEN EXIT END\n"
      "EXTEND ~x~ 4 COPY_TRANS ~Y~ 7 END\n"
      "REPLACE ~r~ IF ~~ THEN 2 SAY #1 END END\n"
      "REPLACE_SAY ~s~ 3 @4\n"
      "R_S_T ~d~ 1 ~~ 2 3\n"
      "A_S_T ~d~ 1 ~~\n"
      "A_T_T ~d~ 1 ~~ 5\n"
      "SET_WEIGHT ~w~ 4 #-2\n"
      "R_T_T ~t~ ~a.*~ ~b\\1~\n"
      "R_A_T ~t~ ~a~ ~b~\n"
      "BEGIN ~flagged~ ~0x10~\n");
  // Numbers after the trigger in R_S_T and A_T_T are further states: 1 ~~ 2 3 gives {"1", "2",
  // "3"}. An empty ~~ gives an empty trigger text here. Without #n the position of EXTEND is 0,
  // and the flags ~0x10~ are read as hexadecimal, giving 16.
  std::vector<DAction> want = {
      Dc::BeginDialogue{Dlg::Dialogue{"FOO", {}, 0}},
      Dc::AppendStates{"BAR", {Dlg::make_state(Strings::tlk_index(5), "a", {})}},
      Dc::ExtendTop{"X", {"1", "2"}, 3, {to(Dlg::Exit{})}},
      Dc::ExtendBottom{"X", {"4"}, 0, {to(Dlg::CopyTrans{"Y", "7"})}},
      Dc::ReplaceStates{"R", {Dlg::make_state(Strings::tlk_index(1), "2", {})}},
      Dc::ReplaceSay{"S", "3", Strings::tra_ref(4)},
      Dc::ReplaceStateTrigger{"D", {"1", "2", "3"}, ""},
      Dc::AddStateTrigger{"D", {"1"}, ""},
      Dc::AddTransTrigger{"D", {"1", "5"}, "", {}},
      Dc::SetWeight{"W", "4", -2},
      Dc::ReplaceTriggerText{"T", "a.*", "b\\1"},
      Dc::ReplaceActionText{"T", "a", "b"},
      Dc::BeginDialogue{Dlg::Dialogue{"FLAGGED", {}, 16}},
  };
  // The sizes must agree before the loop, which would otherwise index past the end of a shorter
  // result.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(got[i] == want[i]) << "action " << i;
}

// The first state leaves out THEN and BEGIN, which are optional, and repeats some features within
// one transition to show which of them is kept. There is no game, so #N and @N stay as they are
// written.
TEST_F(DparserTest, StatesAndTransitions) {
  std::vector<DAction> got = parse(
      "BEGIN ~D~\n"
      "IF WEIGHT #3 ~~ a SAY ~hi~ [SND] ~she~\n"
      "  IF ~~ THEN REPLY ~a~ REPLY ~b~ GOTO 3\n"
      "  IF ~~ DO ~~ JOURNAL #1 SOLVED_JOURNAL #2 FLAGS ~0x200~ EXTERN ~other~ Lbl\n"
      "  IF ~~ UNSOLVED_JOURNAL @9 EXIT\n"
      "  COPY_TRANS ~c~ 1\n"
      "END\n"
      "IF ~~ b SAY #0 END\n");
  ASSERT_EQ(got.size(), 1u);
  const Dlg::Dialogue& d = std::get<Dc::BeginDialogue>(got[0]).dialogue;
  ASSERT_EQ(d.states.size(), 2u);
  const Dlg::DialogueState& a = d.states[0];
  EXPECT_EQ(a.label, "a");
  EXPECT_EQ(a.weight, 3);
  // The sound [SND] belongs to the male text alone. The female text is given without a sound, so
  // its sound is empty and is not taken from the male one.
  EXPECT_EQ(a.say, Strings::local_string("hi", "SND", "she", ""));
  ASSERT_EQ(a.transitions.size(), 4u);

  // GOTO names no dialogue, so the target lies in the dialogue being defined, D, and the number 3
  // is kept as the label "3".
  Transition t0 = to(Dlg::ToLabel{"D", "3"});
  t0.reply = lit("b");  // the later feature wins
  Transition t1 = to(Dlg::ToLabel{"OTHER", "Lbl"});
  // DO ~~ sets an action, the empty text, which differs from having no action. Triggers are
  // treated differently, as the last check of this test shows.
  t1.action = "";
  // JOURNAL #1 and SOLVED_JOURNAL #2 fill the same field, so the later one replaces both the text
  // and the kind.
  t1.journal = Dlg::Journal{Dlg::JournalKind::journal_solved, Strings::tlk_index(2)};
  t1.flags = 0x200;
  Transition t2 = to(Dlg::Exit{});
  t2.journal = Dlg::Journal{Dlg::JournalKind::journal_unsolved, Strings::tra_ref(9)};
  EXPECT_EQ(a.transitions[0], t0);
  EXPECT_EQ(a.transitions[1], t1);
  EXPECT_EQ(a.transitions[2], t2);
  EXPECT_EQ(a.transitions[3], to(Dlg::CopyTrans{"C", "1"}));
  // An empty transition trigger is no trigger at all.
  EXPECT_FALSE(a.transitions[0].trigger);
}

// Only the first state keeps the written label and only the last one gets the written transitions.
// Between them the generated labels link the texts: x says a and leads to !chain_1, which says b
// and leads to !chain_2, which says c and exits.
TEST_F(DparserTest, StateOfSeveralTextsBecomesLinkedStates) {
  std::vector<DAction> got =
      parse("BEGIN ~D~ IF ~~ THEN BEGIN x SAY ~a~ = ~b~ = ~c~ IF ~~ THEN EXIT END");
  const Dlg::Dialogue& d = std::get<Dc::BeginDialogue>(got[0]).dialogue;
  std::vector<Dlg::DialogueState> want = {
      Dlg::make_link_state(lit("a"), "x", "D", "!chain_1"),
      Dlg::make_link_state(lit("b"), "!chain_1", "D", "!chain_2"),
      Dlg::make_state(lit("c"), "!chain_2", {to(Dlg::Exit{})}),
  };
  EXPECT_EQ(d.states, want);
}

// The result is not in file order. APPENDI and CHAIN2 blocks are held back until the plain actions
// are out: BEGIN and APPEND come first, then CHAIN2, then APPENDI, although APPENDI stands
// earliest of the three blocks in the text.
TEST_F(DparserTest, AppendiAndChain2BlocksComeLastNewestFirst) {
  std::vector<DAction> got = parse(
      "BEGIN ~main~\n"
      "IF ~~ s0 SAY #0 END\n"
      "APPENDI ~side~ IF ~~ s1 SAY #1 IF ~~ GOTO back END END\n"
      "IF ~~ s2 SAY #2 IF ~~ GOTO s0 END\n"
      "CHAIN2 ~c2~ entry #10 == #11 = #12 == #13 END ~exitdlg~ out\n"
      "APPEND ~later~ END\n");
  ASSERT_EQ(got.size(), 4u);
  const Dlg::Dialogue& d = std::get<Dc::BeginDialogue>(got[0]).dialogue;
  // s1 belongs to the APPENDI block, so MAIN has just s0 and s2, the states on either side of that
  // block.
  ASSERT_EQ(d.states.size(), 2u);
  EXPECT_EQ(d.states[0].label, "s0");
  // After the APPENDI block GOTO refers to the BEGIN dialogue again.
  EXPECT_EQ(d.states[1].transitions[0].target, Dlg::TransitionTarget(Dlg::ToLabel{"MAIN", "s0"}));
  EXPECT_TRUE(std::holds_alternative<Dc::AppendStates>(got[1]));

  // In CHAIN2 == switches between two speakers and = stays with the current one: #10 is C2, == #11
  // is MAIN, = #12 is still MAIN and == #13 is C2 again. CHAIN2 does not name MAIN; it is the
  // dialogue opened by BEGIN.
  Dc::Chain2Record want{"C2", "entry",
                        {{"C2", Strings::tlk_index(10)},
                         {"MAIN", Strings::tlk_index(11)},
                         {"MAIN", Strings::tlk_index(12)},
                         {"C2", Strings::tlk_index(13)}},
                        "EXITDLG", "out"};
  EXPECT_EQ(std::get<Dc::Chain2>(got[2]).chain, want);

  const auto& appendi = std::get<Dc::AppendStates>(got[3]);
  EXPECT_EQ(appendi.dialogue, "SIDE");
  ASSERT_EQ(appendi.states.size(), 1u);
  // Inside the block GOTO refers to the dialogue appended to, so back is a label of SIDE and not
  // of MAIN.
  EXPECT_EQ(appendi.states[0].transitions[0].target,
            Dlg::TransitionTarget(Dlg::ToLabel{"SIDE", "back"}));
}

// CHAIN, INTERJECT, I_C_T and CHAIN3 all become Dc::Chain records. They differ in whether an entry
// trigger and a variable are set and in where the final transitions come from.
TEST_F(DparserTest, Chains) {
  std::vector<DAction> got = parse(
      "CHAIN IF WEIGHT #2 ~~ THEN ~first~ start\n"
      "  IF ~T~ THEN ~a~ = IF ~U~ THEN ~b~ DO ~~ = ~c~\n"
      "  == ~second~ ~d~\n"
      "EXTERN ~fin~ 4\n"
      "INTERJECT ~who~ 3 MyVar == ~x~ ~e~ END ~back~ 5\n"
      "I_C_T ~who~ 6 Var2 == ~y~ ~f~ == ~z~ ~g~ END\n"
      "CHAIN3 ~q~ 0 ~h~ COPY_TRANS ~r~ 1\n");
  ASSERT_EQ(got.size(), 4u);
  const Dc::ChainRecord& c = std::get<Dc::Chain>(got[0]).chain;
  // The empty ~~ after WEIGHT is a trigger that is present but empty. The INTERJECT checked below
  // has no entry trigger at all.
  EXPECT_EQ(c.entry_trigger, "");
  EXPECT_EQ(c.entry_weight, 2);
  EXPECT_EQ(c.dialogue, "FIRST");
  EXPECT_EQ(c.label, "start");
  ASSERT_EQ(c.lines.size(), 4u);
  // A text after = is spoken by the same dialogue as the one before, and == names a new speaker.
  // So a, b and c belong to FIRST and d to SECOND.
  std::vector<std::string> speakers;
  for (const Dc::ChainLine& l : c.lines) speakers.push_back(l.speaker);
  EXPECT_EQ(speakers, (std::vector<std::string>{"FIRST", "FIRST", "FIRST", "SECOND"}));
  // Conditions accumulate within one list (texts that are not scripts stay as written).
  EXPECT_EQ(c.lines[0].trigger, "T");
  EXPECT_EQ(c.lines[1].trigger, "T\nU");
  EXPECT_EQ(c.lines[2].trigger, "T\nU");
  // A new speaker starts a new list, so the conditions T and U gathered for FIRST do not reach
  // this line.
  EXPECT_FALSE(c.lines[3].trigger);
  // DO belongs to the text just before it: b has an empty action, while a has none.
  EXPECT_EQ(c.lines[1].action, "");
  EXPECT_FALSE(c.lines[0].action);
  EXPECT_EQ(c.final_transitions, (std::vector<Transition>{to(Dlg::ToLabel{"FIN", "4"})}));
  EXPECT_FALSE(c.interject_variable);

  // For INTERJECT the dialogue and label name the state that is interrupted, not a speaker. Here
  // that is WHO 3; the one line is spoken by X, and END ~back~ 5 gives the place to go on to.
  const Dc::ChainRecord& i = std::get<Dc::Chain>(got[1]).chain;
  EXPECT_FALSE(i.entry_trigger);
  EXPECT_EQ(i.dialogue, "WHO");
  EXPECT_EQ(i.label, "3");
  EXPECT_EQ(i.interject_variable, "MyVar");
  ASSERT_EQ(i.lines.size(), 1u);
  EXPECT_EQ(i.lines[0].speaker, "X");
  EXPECT_EQ(i.final_transitions, (std::vector<Transition>{to(Dlg::ToLabel{"BACK", "5"})}));

  const Dc::ChainRecord& ict = std::get<Dc::Chain>(got[2]).chain;
  ASSERT_EQ(ict.lines.size(), 2u);
  EXPECT_EQ(ict.lines[1].speaker, "Z");
  // I_C_T ends in a bare END and still has a final transition: a copy of the transitions of the
  // interrupted state, WHO 6.
  EXPECT_EQ(ict.final_transitions, (std::vector<Transition>{to(Dlg::CopyTrans{"WHO", "6"})}));

  EXPECT_EQ(std::get<Dc::Chain>(got[3]).chain.final_transitions,
            (std::vector<Transition>{to(Dlg::CopyTrans{"R", "1"})}));
}

// With a game present texts are resolved during the parse, so the actions hold string numbers in
// place of references and literals.
TEST_F(DparserTest, TextsAgainstTheStringTable) {
  BafTest::Game g;
  Load::Game& game = g.game();
  for (const char* t : {"zero", "one", "two"}) game.dialog.push_back(Tlk::TlkEntry{0, "S", 0, 0, t});
  // The entries were pushed straight into the table, so the text index is built again before the
  // parse looks any text up.
  Tlk::rebuild_text_index(game);
  // One translation is a literal and the other already a string number, so @1 and @2 take
  // different ways to their result.
  Strings::add_translations(g.strings(), {{1, lit("one")}, {2, Strings::tlk_index(7)}});
  std::vector<DAction> got = parse(
      "REPLACE_SAY a 0 @1\n"
      "REPLACE_SAY a 1 @2\n"
      "REPLACE_SAY a 2 !2 #0\n"
      "REPLACE_SAY a 3 !1 ~new~ [NEWSND]\n");
  // Entry 1 has the same text but the sound S, while the literal has no sound, and @1 does not
  // come out as #1. It gets a new number beyond the three entries of the table.
  EXPECT_EQ(std::get<Dc::ReplaceSay>(got[0]).text, Strings::tlk_index(100));  // queued
  EXPECT_EQ(std::get<Dc::ReplaceSay>(got[1]).text, Strings::tlk_index(7));
  EXPECT_EQ(std::get<Dc::ReplaceSay>(got[2]).text, Strings::tlk_index(2));
  // A forced string !N changes entry N during the parse and yields N itself: !2 #0 gives entry 2
  // the text of entry 0, and !1 ~new~ [NEWSND] replaces both the text and the sound of entry 1.
  EXPECT_EQ(game.dialog[2].text, "zero");
  EXPECT_EQ(game.dialog[1].text, "new");
  EXPECT_EQ(game.dialog[1].sound_name, "NEWSND");
  EXPECT_TRUE(game.dialog_modified);

  // Because references are resolved here, one without a translation makes the parse fail.
  std::string console = failure_of("REPLACE_SAY a 0 @3");
  EXPECT_NE(console.find("ERROR: No translation provided for @3\n"), std::string::npos) << console;
}

// A forced string has to write to a string table, so unlike a reference it cannot be left for
// later, and without a game the parse fails.
TEST_F(DparserTest, ForcedStringWithoutAGameFails) {
  std::string console = failure_of("REPLACE_SAY a 0 !1 ~x~");
  EXPECT_NE(console.find("cannot set strings at this point: no game loaded"), std::string::npos)
      << console;
  // Read with no game to resolve against, @N stays a reference.
  EXPECT_EQ(std::get<Dc::ReplaceSay>(parse("REPLACE_SAY a 0 @3")[0]).text, Strings::tra_ref(3));
}

TEST_F(DparserTest, SyntaxErrorsAndBadIntegers) {
  EXPECT_EQ(failure_of("BEGIN ~d~\nIF ~~ THEN x SAY #1\n  GOTO y END"),
            "\n[test.d] PARSE ERROR at line 3 column 3-6\nNear Text: GOTO\n\tsyntax error\n"
            "\n[test.d]  ERROR at line 3 column 3-6\nNear Text: GOTO\n\tParsing.Parse_error\n"
            "ERROR: parsing [test.d]: Parsing.Parse_error\n");
  // Input that ends too soon is reported at the last token read, with nothing after Near Text.
  // Here that token is x, at column 7 counted from 0.
  EXPECT_EQ(failure_of("APPEND x"),
            "\n[test.d] PARSE ERROR at line 1 column 7-7\nNear Text: \n\tsyntax error\n"
            "\n[test.d]  ERROR at line 1 column 7-7\nNear Text: \n\tParsing.Parse_error\n"
            "ERROR: parsing [test.d]: Parsing.Parse_error\n");
  // Both texts have a word that is no integer where flags are read: ~flags~ after BEGIN and 12abc
  // after FLAGS.
  for (const char* text : {"BEGIN ~d~ ~flags~ IF", "BEGIN d IF ~~ x SAY #1 IF ~~ FLAGS 12abc EXIT END"})
    EXPECT_NE(failure_of(text).find("PARSE ERROR at line 1"), std::string::npos) << text;
  EXPECT_NE(failure_of("BEGIN ~d~ ~flags~").find("\tNot An Integer\n"), std::string::npos);
  // A character that begins no token stops the lexer before the grammar sees it, so the header
  // says LEXER ERROR.
  EXPECT_NE(failure_of("BEGIN ~d~ ; ").find("LEXER ERROR at line 1 column 10-10"),
            std::string::npos);
}

// With a game to compile against, a text is parsed and printed again: one call to a line, a
// newline after each, and no blanks inside the parentheses. The replacement text of
// REPLACE_ACTION_TEXT_PROCESS is treated the same way, so Wait( 3 ) becomes Wait(3) and a newline.
TEST_F(DparserTest, TriggerAndActionTextsInCanonicalForm) {
  BafTest::Game g;
  std::vector<DAction> got = parse(
      "BEGIN d\n"
      "IF ~True()  See( Player1 )~ THEN s SAY #1\n"
      "  IF ~!True()~ DO ~SetGlobal(\"x\",\"GLOBAL\",1) Wait(2)~ EXIT\n"
      "END\n"
      "REPLACE_ACTION_TEXT_PROCESS d ~x~ ~Wait( 3 )~\n");
  const Dlg::DialogueState& s = std::get<Dc::BeginDialogue>(got[0]).dialogue.states[0];
  EXPECT_EQ(s.trigger, "True()\nSee(Player1)\n");
  EXPECT_EQ(s.transitions[0].trigger, "!True()\n");
  EXPECT_EQ(s.transitions[0].action, "SetGlobal(\"x\",\"GLOBAL\",1)\nWait(2)\n");
  EXPECT_EQ(std::get<Dc::ReplaceActionText>(got[1]).replacement, "Wait(3)\n");
}

// A text the script compiler can only read by recovering (a name its table lacks, too many
// or too few arguments, a bare word for a string) is kept as written: the recovered form
// would be another, valid, condition or action.  The message is still shown.
TEST_F(DparserTest, TextsReadOnlyByRecoveringAreKeptAsWritten) {
  BafTest::Game g;
  // Each case pairs a trigger, with its tildes, with the message that reading it must print.
  const char* cases[][2] = {
      {"~!Class(Myself,MY_CLASS)~", "[Class] argument [MY_CLASS] not found in [Class.IDS]"},
      {"~Chance(1,2)~", "Too many arguments to [Chance]. Recovering."},
      {"~Near(Myself)~", "Not enough arguments to [Near]. Recovering."},
      {"~Global(x,\"GLOBAL\",1)~", "Expecting type \"string\". Recovering."},
  };
  for (const auto& [trigger, message] : cases) {
    std::string console;
    std::vector<DAction> got = parse(std::string("BEGIN d IF ") + trigger +
                                         " THEN s SAY #1 IF ~~ DO ~Shout(NOISE) Wait(2)~ EXIT END",
                                     &console);
    const Dlg::DialogueState& s = std::get<Dc::BeginDialogue>(got[0]).dialogue.states[0];
    std::string written(trigger);
    // substr drops the tilde at either end. The rest must match exactly, without the newline that
    // the canonical form would add.
    EXPECT_EQ(s.trigger, written.substr(1, written.size() - 2));
    // One call that needs recovering keeps the whole text as written: Wait(2) reads well but is
    // not moved to a line of its own.
    EXPECT_EQ(s.transitions[0].action, "Shout(NOISE) Wait(2)");
    EXPECT_NE(console.find(message), std::string::npos) << console;
    EXPECT_NE(console.find("[Shout] argument [NOISE] not found in [SHOUTIDS.IDS]"),
              std::string::npos)
        << console;
    EXPECT_EQ(console.find(" ERROR"), std::string::npos) << console;
  }
}

TEST_F(DparserTest, TextsThatAreNotScriptsAreKeptWithAWarning) {
  BafTest::Game g;
  std::string console;
  std::vector<DAction> got = parse(
      "BEGIN d\n"
      "IF ~~ s SAY #1\n"
      "  IF ~True()\n  Nonsense(1)~ DO ~Wait(\"x\"~ EXIT\n"
      "END\n",
      &console);
  const Transition& t = std::get<Dc::BeginDialogue>(got[0]).dialogue.states[0].transitions[0];
  // The line break and the indent inside the text survive, and no newline is added at the end.
  EXPECT_EQ(t.trigger, "True()\n  Nonsense(1)");
  EXPECT_EQ(t.action, "Wait(\"x\"");
  // Reports name the embedded text, go on with the file's lines and say WARNING.
  EXPECT_NE(console.find("[trigger list near line 4, column 15 of test.d] PARSE WARNING at line 4 "
                         "column 13-13\nNear Text: )\n"),
            std::string::npos)
      << console;
  EXPECT_NE(console.find("[action list near line 4, column 29 of test.d] PARSE WARNING at line 4"),
            std::string::npos)
      << console;
  EXPECT_EQ(console.find(" ERROR"), std::string::npos) << console;
}

}  // namespace

namespace {

// Where the parts of each form of a literal text stand: a sound left out is the empty span
// at the end of its text, and the parts of a female text left out are empty spans.
TEST_F(DparserTest, LiteralTextPlacesOfEveryForm) {
  using Span = Dparser::ByteSpan;
  // Spans are half open and take in the delimiters: ~x~ covers 16 to 19 and [S] after one blank
  // covers 20 to 23.
  struct Case {
    const char* text;
    Dparser::TextSpans at;
  };
  // Each text follows "REPLACE_SAY a 0 " (16 bytes).
  const Case cases[] = {
      {"~x~", {{16, 19}, {19, 19}, {}, {}}},
      {"~x~ [S]", {{16, 19}, {20, 23}, {}, {}}},
      {"~x~ ~y~", {{16, 19}, {19, 19}, {20, 23}, {23, 23}}},
      {"~x~ [S] ~y~", {{16, 19}, {20, 23}, {24, 27}, {27, 27}}},
      {"~x~ ~y~ [T]", {{16, 19}, {19, 19}, {20, 23}, {24, 27}}},
      {"~x~ [S] ~y~ [T]", {{16, 19}, {20, 23}, {24, 27}, {28, 31}}},
  };
  // Both ends are compared even for empty spans, since a sound left out must be placed right after
  // its text, as in {19, 19}, and not merely be empty.
  auto same = [](const Span& a, const Span& b) { return a.begin == b.begin && a.end == b.end; };
  for (const Case& c : cases) {
    std::vector<Strings::LocalString> seen;
    std::vector<Dparser::LiteralPlace> places;
    Dparser::LiteralCollection collecting{seen, &places};
    parse(std::string("REPLACE_SAY a 0 ") + c.text + "\n", nullptr, &collecting);
    ASSERT_EQ(places.size(), 1u) << c.text;
    const Dparser::TextSpans& got = places[0].at;
    EXPECT_TRUE(same(got.male_text, c.at.male_text) && same(got.male_sound, c.at.male_sound) &&
                same(got.female_text, c.at.female_text) &&
                same(got.female_sound, c.at.female_sound))
        << c.text;
  }
}

// Texts count as the same only when their sounds agree too, so ~x~ and ~x~ [S] are two entries
// while the second plain ~x~ adds none. #4 is not a literal and is not collected.
TEST_F(DparserTest, LiteralTextsAreCollectedOnceEach) {
  std::vector<Strings::LocalString> seen;
  Dparser::LiteralCollection collecting{seen};
  parse("REPLACE_SAY a 0 ~x~\nREPLACE_SAY a 1 ~x~ [S]\nREPLACE_SAY a 2 ~x~\n"
        "REPLACE_SAY a 3 #4\nREPLACE_SAY a 4 ~m~ ~f~",
        nullptr, &collecting);
  // A parse that is given no collection must leave the earlier one as it was.
  parse("REPLACE_SAY a 0 ~after~");
  // When the female form is left out, the male text and sound are collected for both, so ~x~ [S]
  // becomes x, S, x, S.
  std::vector<Strings::LocalString> want = {{"x", "", "x", ""}, {"x", "S", "x", "S"}, {"m", "", "f", ""}};
  EXPECT_EQ(seen, want);
}

}  // namespace

namespace {

TEST_F(DparserTest, TextsNormalisedOutsideAnyFile) {
  TestSupport::Printed messages;
  BafTest::Game g;
  // Discards whatever setting up the game printed, so that the later take() holds only the output
  // of the two calls.
  messages.take();
  EXPECT_EQ(Dparser::normalize_trigger_text(&g.game(), nullptr, "True()  See(Player1)"), "True()\nSee(Player1)\n");
  EXPECT_EQ(Dparser::normalize_action_text(&g.game(), nullptr, "Wait("), "Wait(");
  std::string out = messages.take();
  EXPECT_NE(out.find("[action list near line 1, column 0 of ] PARSE WARNING"), std::string::npos)
      << out;
}

}  // namespace

namespace {

// Each later form reads as the long form it stands for.
TEST_F(DparserTest, ShorthandsReadAsTheLongForms) {
  // + takes a trigger and then a second + before the reply, ++ stands for an empty trigger, and a
  // + after the features stands for GOTO. Thus ++ ~r~ + b reads as IF ~~ THEN REPLY ~r~ GOTO b.
  struct Case {
    const char* shorthand;
    const char* long_form;
  } cases[] = {
      {"+ ~True()~ + ~r~ DO ~x~ JOURNAL #4 GOTO b", "IF ~True()~ THEN REPLY ~r~ DO ~x~ JOURNAL #4 GOTO b"},
      {"++ ~r~ EXIT", "IF ~~ THEN REPLY ~r~ EXIT"},
      {"+ + ~r~ [SND] EXTERN ~o~ 3", "IF ~~ THEN REPLY ~r~ [SND] EXTERN ~o~ 3"},
      {"+ ~~ + ~m~ ~f~ FLAGS 1 + b", "IF ~~ THEN REPLY ~m~ ~f~ FLAGS 1 GOTO b"},
      // A later REPLY wins over the shorthand's.
      {"++ ~r~ REPLY ~s~ + b", "IF ~~ THEN REPLY ~s~ GOTO b"},
      {"IF ~~ THEN + b", "IF ~~ THEN GOTO b"},
      {"++ ~r~ + b COPY_TRANS ~c~ 1 ++ ~q~ EXIT", "IF ~~ REPLY ~r~ GOTO b COPY_TRANS ~c~ 1 IF ~~ REPLY ~q~ EXIT"},
  };
  for (const Case& c : cases) {
    // The transitions are tried in both places marked %s, in a state of a new dialogue and in an
    // EXTEND_TOP.
    std::string state = "BEGIN ~d~ IF ~~ THEN BEGIN a SAY #1 %s END\nEXTEND_TOP ~e~ 2 %s END\n";
    auto file = [&](const char* ts) {
      std::string f = state;
      // Each round replaces the first %s still left, which works as long as no case contains %s
      // itself.
      for (int i = 0; i < 2; ++i) f.replace(f.find("%s"), 2, ts);
      return f;
    };
    EXPECT_EQ(parse(file(c.shorthand)), parse(file(c.long_form))) << c.shorthand;
  }
}

// A chain may end in END with a list of transitions, in END alone, or directly in EXIT, EXTERN or
// COPY_TRANS without END. Conditions on lines may leave out THEN.
TEST_F(DparserTest, ChainEndingsAndConditionsWithoutThen) {
  std::vector<DAction> got = parse(
      "CHAIN ~A~ s ~x~ == ~B~ IF ~c~ ~y~\n"
      "END IF ~~ THEN REPLY ~r~ GOTO a ++ ~q~ + b COPY_TRANS ~C~ 1 ++ ~t~ EXTERN ~D~ 2\n"
      "CHAIN ~A~ t ~x~ END\n"
      "INTERJECT ~W~ 1 v == ~B~ ~z~ EXIT\n"
      "INTERJECT ~W~ 2 v == ~B~ ~z~ EXTERN ~E~ 3\n"
      "INTERJECT ~W~ 3 v == ~B~ ~z~ COPY_TRANS ~E~ 4\n"
      "INTERJECT ~W~ 4 v == ~B~ ~z~ END ++ ~u~ + back\n"
      "I_C_T2 ~W~ 5 v == ~B~ ~z~ END\n");
  ASSERT_EQ(got.size(), 7u);
  auto chain = [&](size_t i) { return std::get<Dc::Chain>(got[i]).chain; };
  Transition reply_a = to(Dlg::ToLabel{"A", "a"});
  reply_a.reply = lit("r");
  Transition q = to(Dlg::ToLabel{"A", "b"});  // the chain's first dialogue, not the last speaker's
  q.reply = lit("q");
  Transition t = to(Dlg::ToLabel{"D", "2"});
  t.reply = lit("t");
  EXPECT_EQ(chain(0).final_transitions,
            (std::vector<Transition>{reply_a, q, to(Dlg::CopyTrans{"C", "1"}), t}));
  EXPECT_EQ(chain(0).lines[1].trigger, "c");
  // A bare END leaves a CHAIN without final transitions, whereas for I_C_T2, checked last, it
  // means a copy of the interrupted state's transitions.
  EXPECT_TRUE(chain(1).final_transitions.empty());
  EXPECT_EQ(chain(2).final_transitions, std::vector<Transition>{to(Dlg::Exit{})});
  EXPECT_EQ(chain(3).final_transitions, std::vector<Transition>{to(Dlg::ToLabel{"E", "3"})});
  EXPECT_EQ(chain(4).final_transitions, std::vector<Transition>{to(Dlg::CopyTrans{"E", "4"})});
  Transition u = to(Dlg::ToLabel{"W", "back"});  // for INTERJECT, the interrupted dialogue
  u.reply = lit("u");
  EXPECT_EQ(chain(5).final_transitions, std::vector<Transition>{u});
  // INTERJECT leaves this flag off and I_C_T2 sets it, beside supplying the copy of W 5 by itself.
  EXPECT_FALSE(chain(5).copied_actions_stay);
  EXPECT_TRUE(chain(6).copied_actions_stay);
  EXPECT_EQ(chain(6).final_transitions, std::vector<Transition>{to(Dlg::CopyTrans{"W", "5"})});
}

// DO separates states from transition positions: in 1 ~True()~ 2 DO 0 2 the states are "1" and "2"
// and the positions 0 and 2. States stay strings because they may be labels such as x, while
// positions are numbers, so 0x1 becomes 1.
TEST_F(DparserTest, TransitionPositionsAndAddedActions) {
  BafTest::Game g;
  std::vector<DAction> got = parse(
      "A_T_T ~d~ 1 ~True()~ 2 DO 0 2\n"
      "ADD_TRANS_ACTION ~d~ BEGIN 1 x END BEGIN 0 0x1 END ~Wait( 2 )~\n"
      "ADD_TRANS_ACTION ~e~ BEGIN 3 END BEGIN END ~Wait(1)~\n");
  ASSERT_EQ(got.size(), 3u);
  EXPECT_TRUE(got[0] == DAction(Dc::AddTransTrigger{"D", {"1", "2"}, "True()\n", {0, 2}}));
  EXPECT_TRUE(got[1] == DAction(Dc::AddTransAction{"D", {"1", "x"}, {0, 1}, "Wait(2)\n"}));
  // An empty BEGIN END is accepted for the positions and gives an empty list, the same as A_T_T
  // without DO.
  EXPECT_TRUE(got[2] == DAction(Dc::AddTransAction{"E", {"3"}, {}, "Wait(1)\n"}));
}

// Malformed later forms are syntax errors at the token where they go wrong.
TEST_F(DparserTest, MalformedLaterFormsAreReportedWhereTheyGoWrong) {
  struct Case {
    const char* text;
    const char* where;
  } cases[] = {
      // A shorthand without its reply.
      {"BEGIN ~d~ IF ~~ a SAY #1\n  + ~True()~ + GOTO a END", "at line 2 column 16-19\nNear Text: GOTO\n"},
      {"BEGIN ~d~ IF ~~ a SAY #1\n  ++ EXIT END", "at line 2 column 6-9\nNear Text: EXIT\n"},
      {"BEGIN ~d~ IF ~~ a SAY #1\n  IF ~~ THEN + END", "at line 2 column 16-18\nNear Text: END\n"},
      // DO without positions, and a position that is no number.
      {"A_T_T ~d~ 0 ~~ DO\nBEGIN ~e~", "at line 2 column 1-5\nNear Text: BEGIN\n"},
      {"A_T_T ~d~ 0 ~~ DO", "at line 1 column 15-16\nNear Text: \n"},
      {"ADD_TRANS_ACTION ~d~ BEGIN 0 END ~x~", "at line 1 column 33-35\nNear Text: ~x~\n"},
      // EXTERN without a label, END with a dialogue but no label.
      {"CHAIN ~a~ s ~x~ EXTERN ~b~\nBEGIN ~e~", "at line 2 column 1-5\nNear Text: BEGIN\n"},
      {"INTERJECT ~a~ 1 v == ~b~ ~x~ END ~c~\nAPPEND ~e~ END", "at line 2 column 1-6\nNear Text: APPEND\n"},
      {"I_C_T2 ~a~ 1 v == ~b~ ~x~ END IF ~~ EXIT", "at line 1 column 30-31\nNear Text: IF\n"},
  };
  for (const Case& c : cases) {
    std::string report = failure_of(c.text);
    // Index 1 means that the expected message is the first one printed, since a report opens with
    // a newline.
    EXPECT_EQ(report.find(std::string("[test.d] PARSE ERROR ") + c.where + "\tsyntax error\n"), 1u)
        << c.text << "\n" << report;
  }
  // Here the grammar accepts the word and reading it as a number fails, so the message is Not An
  // Integer in place of syntax error. Column 20 is x, counted from 0.
  EXPECT_NE(failure_of("A_T_T ~d~ 0 ~~ DO 1 x").find("column 20-20\nNear Text: x\n\tNot An Integer"),
            std::string::npos);
}

// The minus sign is part of the number both where a translation is defined and where D source
// refers to it.
TEST_F(DparserTest, NegativeTranslationNumbers) {
  std::vector<Strings::TranslationPair> pairs = Util::parse_text_with<std::vector<Strings::TranslationPair>>(
      "t.tra", "@-1000 = ~minus~ @1 = ~one~", "parsing .tra files",
      [](Util::LexBuffer& lb) { return Dparser::parse_tra(lb, nullptr); });
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0].first, -1000);
  EXPECT_EQ(pairs[0].second, lit("minus"));
  EXPECT_EQ(std::get<Dc::ReplaceSay>(parse("REPLACE_SAY a 0 @-1000")[0]).text, Strings::tra_ref(-1000));
}

}  // namespace

namespace {

// The values of joined names are combined as bits, so MAGE | MAGE is still MAGE and prints under
// its name; blanks around the bar make no difference.
TEST_F(DparserTest, NamesJoinedByABarInTriggerAndActionTexts) {
  BafTest::Game g;
  std::vector<DAction> got = parse(
      "BEGIN d IF ~Class(Myself,MAGE|FIGHTER)~ s SAY #1\n"
      "  IF ~Class(Myself, MAGE | MAGE)~ DO ~Shout(ALERT|ALERT)~ EXIT END\n");
  const Dlg::DialogueState& s = std::get<Dc::BeginDialogue>(got[0]).dialogue.states[0];
  // A value that is no single entry prints as a number.
  EXPECT_EQ(s.trigger, "Class(Myself,3)\n");
  EXPECT_EQ(s.transitions[0].trigger, "Class(Myself,MAGE)\n");
  EXPECT_EQ(s.transitions[0].action, "Shout(ALERT)\n");
}

}  // namespace

namespace {

// During a run the printed forms of texts are learnt once; a text that speaks must still
// speak every time it comes.
TEST_F(DparserTest, TextsThatComeAgainDuringARunAreReadAlikeAndSayWhatTheySay) {
  BafTest::Game g;
  std::string console;
  std::vector<DAction> got = [&] {
    // The lambda keeps this disk in use for the parse alone. The scope is declared after the disk
    // it is given, so it ends first.
    Util::Disk trusted(true);  // as during a run
    Util::DiskScope in_use(trusted);
    return parse("BEGIN d IF ~Chance(1,2)~ THEN s SAY #1 IF ~See(Myself)~ EXIT END "
                 "IF ~Chance(1,2)~ THEN t SAY #1 IF ~See(Myself)~ EXIT END",
                 &console);
  }();
  const auto& states = std::get<Dc::BeginDialogue>(got[0]).dialogue.states;
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[1].trigger, "Chance(1,2)");
  // See(Myself) reads without a message, so its printed form may be reused; the second state must
  // get the same text as the first.
  EXPECT_EQ(states[1].transitions[0].trigger, states[0].transitions[0].trigger);
  size_t said = 0;
  // Searching again from at + 1 steps past the match just counted, so no message is counted twice.
  for (size_t at = console.find("Too many arguments to [Chance]"); at != std::string::npos;
       at = console.find("Too many arguments to [Chance]", at + 1))
    ++said;
  // One message for each state. If the second Chance(1,2) were answered silently from the first
  // reading, the count would be 1.
  EXPECT_EQ(said, 2u) << console;
}

}  // namespace
