// Dialogues printed as D text and TRA entries: every part of a state and a transition,
// the switches, the run-wide TRA numbering, weights, and models that cannot be printed.
#include "dialogues/dlg_to_d.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "dialogues/dlg_files.h"
#include "dialogues/dparser.h"
#include "foundation/failure.h"
#include "foundation/parse.h"
#include "support/printed.h"

using namespace Dlg;

namespace {

// Entries 1 and 3 hold the same text on purpose: the TRA tests check that both get one number.
// Entry 2 has a sound, which is printed in brackets after the text.
const Tlk::Entries dialog = {
    {0, "", 0, 0, "zero"}, {0, "", 0, 0, "Hello"}, {0, "S1", 0, 0, "Hi"}, {0, "", 0, 0, "Hello"}};

// Notes and settings last for one test and are shared by its loads and emits. That is what lets
// several dialogues in a test behave as one run, with common TRA numbers and lists of incoming
// transitions.
struct DlgToDTest : testing::Test {
  DecompileNotes notes;
  EmitSettings settings;

  // The action printer records what it was asked and prints the strings it was given.
  ActionPrinter printer = [this](const std::string& text, const StrrefCallback& strref) {
    printed_actions.push_back(text);
    return "Say(" + strref(2) + ")\n";
  };
  std::vector<std::string> printed_actions;

  // Returns the D text, and hands out the messages through console on success and on failure. A
  // null tra means that texts are written in the D file itself.
  std::string emit(const Dialogue& d, Util::TextOutput* tra = nullptr,
                   const Tlk::Entries* female = nullptr, std::string* console = nullptr) {
    Util::TextOutput out;
    TestSupport::Printed messages;
    try {
      emit_d({settings, notes}, d, "out/X.D", {dialog, female}, out, tra, std::nullopt, printer);
    } catch (...) {
      // The messages are taken before the exception goes on, so a test can check both the error
      // and what was printed about it.
      std::string c = messages.take();
      if (console) *console = c;
      throw;
    }
    std::string c = messages.take();
    if (console) *console = c;
    return out.text;
  }

  // Loads as the run does, noting the transitions into states unless --nofrom.
  Dialogue load(const std::string& name, const TestDlg::RawDlg& raw) {
    TestSupport::Printed messages;
    // The switch is read at load time, so a test that turns from_comments off must do it before
    // calling this for the notes to stay empty.
    return load_dialogue(name, TestDlg::dlg_file(raw), DWriting{settings, notes}.incoming());
  }
};

// State 0 goes to state 1 and to OTHER 3; state 1 back to 0 and exits.
TestDlg::RawDlg sample() {
  TestDlg::RawDlg r;
  r.states = {{1, 0, 2, 0}, {2, 2, 2}};
  // Bit 32 belongs to no part of a transition, so it has to come out as FLAGS 32. The first and
  // third transitions name TEST itself and become GOTO; the one to other becomes EXTERN.
  r.trans = {{1 | 2 | 4, 2, 0, 0, 0, "TEST", 1},
             {16 | 64 | 32, 0, 3, 0, 0, "other", 3},
             {0, 0, 0, 0, 0, "TEST", 0},
             {8 | 16 | 256, 0, 1}};
  r.strig = {"NumTimesTalkedTo(0)\r\n"};
  r.ttrig = {"A()\r\nB() \r\n"};
  r.actions = {"SetGlobal(\"x\",\"GLOBAL\",1)\r\nDestroySelf()"};
  return r;
}

TEST_F(DlgToDTest, WritesEveryPartOfStatesAndTransitions) {
  std::string console;
  // A from note lists state and transition, so 1.0 is the first transition of state 1. The CR of
  // the stored texts is dropped, as is the blank before it: B() with a blank and CR LF ends in a
  // plain line feed.
  EXPECT_EQ(emit(load("test", sample()), nullptr, nullptr, &console),
            "BEGIN ~TEST~\n"
            "\n"
            "IF ~NumTimesTalkedTo(0)\n~ THEN BEGIN 0 // from: 1.0\n"
            "  SAY #1 /* ~Hello~ */\n"
            "  IF ~A()\nB()\n~ THEN REPLY #2 /* ~Hi~ [S1] */ DO ~SetGlobal(\"x\",\"GLOBAL\",1)\n"
            "DestroySelf()~ GOTO 1\n"
            "  IF ~~ THEN UNSOLVED_JOURNAL #3 /* ~Hello~ */ FLAGS 32 EXTERN ~OTHER~ 3\n"
            "END\n"
            "\n"
            "IF ~~ THEN BEGIN 1 // from: 0.0\n"
            "  SAY #2 /* ~Hi~ [S1] */\n"
            "  IF ~~ THEN GOTO 0\n"
            "  IF ~~ THEN SOLVED_JOURNAL #1 /* ~Hello~ */ EXIT\n"
            "END\n");
  EXPECT_EQ(console, "[out/X.D] created from [TEST.DLG]\n");
  EXPECT_TRUE(printed_actions.empty());  // without TRA output, actions are copied
}

TEST_F(DlgToDTest, FromListsNameOtherDialoguesNewestFirst) {
  TestDlg::RawDlg other;
  other.states = {{0, 0, 2}};
  other.trans = {{0, 0, 0, 0, 0, "test", 0}, {0, 0, 0, 0, 0, "TEST", 1}};
  // Loaded for its notes alone. It comes before test, so its transitions must be listed after
  // those of TEST itself. The two spellings of the target name count as the same dialogue.
  load("other", other);
  std::string d = emit(load("test", sample()));
  EXPECT_NE(d.find("BEGIN 0 // from: 1.0 OTHER:0.0\n"), std::string::npos) << d;
  EXPECT_NE(d.find("BEGIN 1 // from: 0.0 OTHER:0.1\n"), std::string::npos) << d;
  // Nothing leads to a state: the note is still there, empty.
  TestDlg::RawDlg lone;
  lone.states = {{0, 0, 0}};
  EXPECT_EQ(emit(load("lone", lone)), "BEGIN ~LONE~\n\nIF ~~ THEN BEGIN 0 // from:\n  SAY #0 /* ~zero~ */\nEND\n");
  // Turning comments off removes the from note too, although from_comments is still on.
  settings.comments = false;
  EXPECT_EQ(emit(load("lone", lone)), "BEGIN ~LONE~\n\nIF ~~ THEN BEGIN 0\n  SAY #0\nEND\n");
  settings.comments = true;
  // The reverse case: the from note goes, but the text beside the number stays.
  settings.from_comments = false;
  EXPECT_EQ(emit(load("lone", lone)), "BEGIN ~LONE~\n\nIF ~~ THEN BEGIN 0\n  SAY #0 /* ~zero~ */\nEND\n");
}

TEST_F(DlgToDTest, BeginLineAndFlags) {
  TestDlg::RawDlg r;
  r.flags = 1;
  // Flags of zero are left out of the BEGIN line. Other values follow the name, and the
  // explanation after them depends on the comments switch.
  EXPECT_EQ(emit(load("f", r)), "BEGIN ~F~ 1 // non-zero flags may indicate non-pausing dialogue\n");
  settings.comments = false;
  EXPECT_EQ(emit(load("f", r)), "BEGIN ~F~ 1\n");
}

TEST_F(DlgToDTest, TextFormsBySwitches) {
  // Entries 0 and 1 are blank because the test looks up string 2 alone. The three tables cover a
  // female text equal to the male one, a different one, and a table too short to hold the string.
  const Tlk::Entries same = {{}, {}, {0, "S1", 0, 0, "Hi"}};
  const Tlk::Entries differs = {{}, {}, {0, "", 0, 0, "Hey"}};
  const Tlk::Entries short_female = {{}};
  struct Case {
    bool comments, text;
    const Tlk::Entries* female;
    std::string say;
  } cases[] = {
      {true, false, nullptr, "#2 /* ~Hi~ [S1] */"},
      {true, true, nullptr, "~Hi~ [S1] /* #2 */"},
      {false, true, nullptr, "~Hi~ [S1]"},
      {false, false, nullptr, "#2"},
      {true, false, &same, "#2 /* ~Hi~ [S1] */"},
      {true, true, &differs, "~Hi~ [S1] ~Hey~ /* #2 */"},
      {true, false, &short_female, "#2 /* ~Hi~ [S1] <Invalid Strref 2> */"},
  };
  TestDlg::RawDlg r;
  r.states = {{2, 0, 0}};
  for (const Case& c : cases) {
    // The text switch decides which form is the real value, and comments decides whether the other
    // form is added beside it. An equal female text is not repeated, and a different one follows
    // the male text. A missing one is reported by its number within the comment.
    settings.comments = c.comments;
    settings.text_in_comments = c.text;
    std::string d = emit(load("t", r), nullptr, c.female);
    size_t at = d.find("SAY ");
    ASSERT_NE(at, std::string::npos);
    // Takes what lies between SAY and the end of its line, so the cases need not repeat the rest
    // of the state.
    EXPECT_EQ(d.substr(at + 4, d.find('\n', at) - at - 4), c.say);
  }
  // A number outside the table.
  settings = EmitSettings{};
  // The male table has four entries, so 99 has no text and the number itself must be kept.
  r.states = {{99, 0, 0}};
  EXPECT_NE(emit(load("t", r)).find("SAY #99 /* <Invalid Strref 99> */\n"), std::string::npos);
}

// Texts holding a tilde, a comment delimiter, or both delimiters, and a number outside
// the table: whatever is written must read back as the same text (or the same number).
TEST_F(DlgToDTest, EveryTextReadsBackAsWritten) {
  TestSupport::Printed messages;
  const Tlk::Entries texts = {{0, "", 0, 0, "a ~b~"},
                              {0, "S", 0, 0, "x */ y /* z"},
                              {0, "", 0, 0, "\"q\" ~t~"},
                              {0, "", 0, 0, "plain"}};
  TestDlg::RawDlg r;
  r.states = {{0, 0, 4}};
  // Each reply is an exit using one of the other texts. Number 7 lies outside the four-entry
  // table, so together with the state text five values are read back.
  r.trans = {{1 | 8, 1}, {1 | 8, 2}, {1 | 8, 3}, {1 | 8, 7}};
  Dialogue d = load("t", r);
  struct Case {
    bool comments, text, tra;
  } cases[] = {{true, false, false}, {true, true, false}, {false, true, false}, {true, false, true}};
  for (const Case& c : cases) {
    notes = DecompileNotes{};  // every case numbers its TRA entries from @1
    settings = EmitSettings{};
    settings.comments = c.comments;
    settings.text_in_comments = c.text;
    Util::TextOutput out, tra;
    messages.take();
    emit_d({settings, notes}, d, "t.d", {texts, nullptr}, out, c.tra ? &tra : nullptr, std::nullopt, printer);
    messages.take();
    // The real parser is used as the judge: a text that ended its delimiters or its comment too
    // early would fail to parse or give another value.
    std::vector<Dc::DAction> actions = Util::parse_text_with<std::vector<Dc::DAction>>(
        "t.d", out.text, "parsing .d files",
        [](Util::LexBuffer& lb) {
          Dc::ChainLabels labels;
          return Dparser::parse_d(lb, {nullptr, labels});
        });
    std::vector<Strings::TranslationPair> pairs;
    if (c.tra)
      pairs = Util::parse_text_with<std::vector<Strings::TranslationPair>>(
          "t.tra", tra.text, "parsing .tra files",
          [](Util::LexBuffer& lb) { return Dparser::parse_tra(lb, nullptr); });
    // What a source read back stands for: "#n" or the text with its sound.
    auto meaning = [&](Strings::StringSource s) -> std::string {
      if (const auto* k = std::get_if<Strings::TraRef>(&s))
        for (const auto& [n, source] : pairs)
          if (n == k->number) s = source;
      if (const auto* n = std::get_if<Strings::TlkIndex>(&s)) return "#" + std::to_string(n->number);
      // The sound follows a bar, so a text without a sound ends in a bare bar. This catches a lost
      // sound as well as a changed text.
      if (const auto* l = Strings::literal_of(s)) return std::string(l->male_text()) + "|" + l->male_sound();
      return "unresolved";
    };
    const DialogueState& s = std::get<Dc::BeginDialogue>(actions.at(0)).dialogue.states.at(0);
    std::vector<std::string> read;
    read.push_back(meaning(s.say));
    for (const Transition& t : s.transitions) read.push_back(meaning(*t.reply));
    // Each text is either its number or exactly its text and sound.
    const std::vector<std::vector<std::string>> allowed = {
        {"#0", "a ~b~|"}, {"#1", "x */ y /* z|S"}, {"#2"}, {"#3", "plain|"}, {"#7"}};
    // Stops here on a different count, since the loop uses the same index for both lists.
    ASSERT_EQ(read.size(), allowed.size()) << out.text;
    for (size_t i = 0; i < read.size(); ++i)
      EXPECT_NE(std::find(allowed[i].begin(), allowed[i].end(), read[i]), allowed[i].end())
          << "text " << i << " read back as " << read[i] << " from\n" << out.text << tra.text;
  }
}

// Trigger and action texts and dialogue names are written the same way: between double
// quotes when they hold a tilde.  One that holds both delimiters cannot be written in D at
// all, and the dialogue fails with a message saying so.
TEST_F(DlgToDTest, CodeAndNamesHoldingATildeReadBack) {
  TestDlg::RawDlg r;
  r.states = {{0, 0, 1, 0}};
  r.trans = {{2 | 4, 0, 0, 0, 0, "O~1", 3}};
  r.strig = {"Foo(~x~)\r\n"};
  r.ttrig = {"Bar(~y~)"};
  r.actions = {"Baz(~z~)\r\n"};
  Dialogue d = load("T~", r);
  // Without comments the expected output holds the delimited texts and names alone.
  settings.comments = false;
  std::string out = emit(d);
  EXPECT_EQ(out,
            "BEGIN \"T~\"\n\nIF \"Foo(~x~)\n\" THEN BEGIN 0\n  SAY #0\n"
            "  IF \"Bar(~y~)\" THEN DO \"Baz(~z~)\n\" EXTERN \"O~1\" 3\nEND\n");
  std::vector<Dc::DAction> actions = Util::parse_text_with<std::vector<Dc::DAction>>(
      "t.d", out, "parsing .d files",
      [](Util::LexBuffer& lb) {
          Dc::ChainLabels labels;
          return Dparser::parse_d(lb, {nullptr, labels});
        });
  const Dialogue& back = std::get<Dc::BeginDialogue>(actions.at(0)).dialogue;
  // The parser yields the texts with plain line feeds, as the D file holds them, not with the CR
  // LF of the binary file.
  EXPECT_EQ(back.name, "T~");
  EXPECT_EQ(back.states.at(0).trigger, "Foo(~x~)\n");
  EXPECT_EQ(*back.states.at(0).transitions.at(0).trigger, "Bar(~y~)");
  EXPECT_EQ(*back.states.at(0).transitions.at(0).action, "Baz(~z~)\n");

  // Both delimiters in one action leave no way to enclose it. An action has no number to fall back
  // on, unlike a string, so emitting must fail.
  r.actions = {"Say(\"~\")"};
  std::string console;
  try {
    emit(load("T", r), nullptr, nullptr, &console);
    ADD_FAILURE();
  } catch (const Util::Error& e) {
    EXPECT_EQ(e.printed(), "Failure(\"cannot write [Say(\\\"~\\\")] in D: it holds both ~ and "
                           "\\\"\")");
  }
  EXPECT_NE(console.find("ERROR: problem emitting state 0: "), std::string::npos) << console;
}

// A damaged file's negative state numbers and flags with the top bit set are no words of
// D: they go between delimiters and read back as the same numbers.
TEST_F(DlgToDTest, NegativeNumbersReadBack) {
  TestDlg::RawDlg r;
  r.states = {{0, 0, 2, 0}};
  // INT32_MIN has the top bit alone, so no part of the transition is announced and the whole value
  // is printed as flags. T is the dialogue itself, giving GOTO, while OTHER gives EXTERN.
  r.trans = {{INT32_MIN, 0, 0, 0, 0, "T", -5}, {0, 0, 0, 0, 0, "OTHER", -7}};
  settings.comments = false;
  std::string out = emit(load("T", r));
  // The state asks for trigger 0 of an empty table, which reads as an empty text, hence the empty
  // condition.
  EXPECT_EQ(out, "BEGIN ~T~\n\nIF ~~ THEN BEGIN 0\n  SAY #0\n"
                 "  IF ~~ THEN FLAGS ~-2147483648~ GOTO ~-5~\n  IF ~~ THEN EXTERN ~OTHER~ ~-7~\nEND\n");
  std::vector<Dc::DAction> actions = Util::parse_text_with<std::vector<Dc::DAction>>(
      "t.d", out, "parsing .d files",
      [](Util::LexBuffer& lb) {
          Dc::ChainLabels labels;
          return Dparser::parse_d(lb, {nullptr, labels});
        });
  const Dialogue& back = std::get<Dc::BeginDialogue>(actions.at(0)).dialogue;
  EXPECT_EQ(back.states.at(0).transitions.at(0).flags, INT32_MIN);
}

TEST_F(DlgToDTest, TranslationsAreNumberedOnceForTheWholeRun) {
  Util::TextOutput tra;
  std::string d = emit(load("test", sample()), &tra);
  // Numbers are given in the order of first use: @1 for the state text, @2 for the reply. String 3
  // has the same text as string 1 and shares @1, but its comment still names #3.
  EXPECT_EQ(d,
            "BEGIN ~TEST~\n"
            "\n"
            "IF ~NumTimesTalkedTo(0)\n~ THEN BEGIN 0 // from: 1.0\n"
            "  SAY @1 /* ~Hello~ #1 */\n"
            "  IF ~A()\nB()\n~ THEN REPLY @2 /* ~Hi~ [S1] #2 */ DO ~Say(@2)\n~ GOTO 1\n"
            "  IF ~~ THEN UNSOLVED_JOURNAL @1 /* ~Hello~ #3 */ FLAGS 32 EXTERN ~OTHER~ 3\n"
            "END\n"
            "\n"
            "IF ~~ THEN BEGIN 1 // from: 0.0\n"
            "  SAY @2 /* ~Hi~ [S1] #2 */\n"
            "  IF ~~ THEN GOTO 0\n"
            "  IF ~~ THEN SOLVED_JOURNAL @1 /* ~Hello~ #1 */ EXIT\n"
            "END\n");
  // A text used several times has one entry, written at its first use.
  EXPECT_EQ(tra.text, "// TEST translation file\n@1   = ~Hello~\n@2   = ~Hi~ [S1]\n");
  // With TRA output the action goes through the printer, which receives the text as stored, CR LF
  // included.
  EXPECT_EQ(printed_actions,
            std::vector<std::string>{"SetGlobal(\"x\",\"GLOBAL\",1)\r\nDestroySelf()"});

  // A later dialogue of the run reuses the numbers and writes only new texts.
  settings.comments = false;
  // With this switch an entry is a string number with the text in a comment, which stays even
  // though comments are off.
  settings.tra_string_numbers = true;
  Util::TextOutput tra2;
  TestDlg::RawDlg r;
  r.states = {{3, 0, 0}, {0, 0, 0}};
  // The notes still know Hello from the first dialogue, so string 3 becomes @1 although it was not
  // used by a state there. The new text zero continues with @3.
  EXPECT_EQ(emit(load("next", r), &tra2),
            "BEGIN ~NEXT~\n\nIF ~~ THEN BEGIN 0\n  SAY @1\nEND\n\nIF ~~ THEN BEGIN 1\n  SAY @3\nEND\n");
  // Hello is already in the first TRA text and is not written again. The heading is missing
  // because comments are off.
  EXPECT_EQ(tra2.text, "@3   = #0 /* ~zero~ */\n");
}

TEST_F(DlgToDTest, TranslationOfDifferingFemaleText) {
  const Tlk::Entries female = {{0, "", 0, 0, "zero"}, {0, "", 0, 0, "Hello, sister"}};
  Util::TextOutput tra;
  TestDlg::RawDlg r;
  // String 1 differs between the tables and gets both texts in its entry. String 0 is equal in
  // both and is written once.
  r.states = {{1, 0, 0}, {0, 0, 0}};
  emit(load("f", r), &tra, &female);
  EXPECT_EQ(tra.text, "// F translation file\n@1   = ~Hello~ ~Hello, sister~\n@2   = ~zero~\n");
}

TEST_F(DlgToDTest, NonTrivialWeights) {
  TestDlg::RawDlg r;
  // State 1 uses trigger 2 and state 2 uses trigger 1, so the order of the triggers is not that of
  // the states. State 3 has no trigger and so no weight.
  r.states = {{0, 0, 0, 0}, {0, 0, 0, 2}, {0, 0, 0, 1}, {0, 0, 0}};
  r.strig = {"A()", "C()", "B()"};
  settings.from_comments = false;
  // One pair out of order is enough to print the weight of each state that has a trigger, state 0
  // included. The note at state 1 names state 2, whose weight 1 is lower than 2 although it stands
  // later.
  EXPECT_EQ(emit(load("w", r)),
            "BEGIN ~W~\n"
            "//////////////////////////////////////////////////\n"
            "// WARNING: this file contains non-trivial WEIGHTs\n"
            "//////////////////////////////////////////////////\n"
            "\n"
            "IF WEIGHT #0 ~A()~ THEN BEGIN 0\n  SAY #0 /* ~zero~ */\nEND\n"
            "\n"
            "IF WEIGHT #2 /* Triggers after states #: 2 even though they appear after this state */\n"
            "~B()~ THEN BEGIN 1\n  SAY #0 /* ~zero~ */\nEND\n"
            "\n"
            "IF WEIGHT #1 ~C()~ THEN BEGIN 2\n  SAY #0 /* ~zero~ */\nEND\n"
            "\n"
            "IF ~~ THEN BEGIN 3\n  SAY #0 /* ~zero~ */\nEND\n");
  // The warning and the note are comments and disappear, but the weights carry the order and must
  // stay.
  settings.comments = false;
  std::string d = emit(load("w", r));
  EXPECT_EQ(d.find("WARNING"), std::string::npos);
  EXPECT_NE(d.find("IF WEIGHT #2 ~B()~ THEN BEGIN 1\n"), std::string::npos) << d;
  // Triggers numbered in state order need no weights.
  r.states = {{0, 0, 0, 0}, {0, 0, 0, 1}};
  d = emit(load("w", r));
  EXPECT_EQ(d.find("WEIGHT"), std::string::npos) << d;
}

TEST_F(DlgToDTest, ModelsThatCannotBePrinted) {
  auto with = [](Transition t) {
    // A harmless exit comes first, so the faulty transition is number 1 and the message can be
    // checked for the right index.
    Transition fine = make_transition(Exit{});
    return Dialogue{"BAD", {make_state(Strings::tlk_index(0), "a", {fine, std::move(t)})}, 0};
  };
  Transition reply_ls = make_transition(Exit{});
  reply_ls.reply = Strings::local_string("hi");
  Transition reply_tra = make_transition(Exit{});
  reply_tra.reply = Strings::tra_ref(1);
  struct Case {
    Dialogue d;
    std::string error;
  } cases[] = {
      {with(make_transition(ToLabel{"BAD", "a"})), "Failure(\"emit_d : symbolic next\")"},
      {with(make_transition(CopyTrans{"BAD", "a"})), "Failure(\"emit_d : unresolved COPY_TRANS\")"},
      {with(reply_ls), "Failure(\"emit_d:ts: lse\")"},
      {with(reply_tra), "Failure(\"emit_d:ts: ts\")"},
  };
  for (Case& c : cases) {
    std::string console;
    try {
      emit(c.d, nullptr, nullptr, &console);
      ADD_FAILURE() << c.error;
    } catch (const Util::Error& e) {
      EXPECT_EQ(e.printed(), c.error);
    }
    // The failure is reported at each level it passes, the transition before its state, and then
    // reaches the caller unchanged.
    EXPECT_EQ(console, "ERROR: problem emitting trans 1: " + c.error +
                           "\nERROR: problem emitting state 0: " + c.error + "\n");
  }
  // A failure in the state text lies outside the transitions, so the state alone is reported.
  Dialogue say{"BAD", {make_state(Strings::tra_ref(1), "a", {})}, 0};
  std::string console;
  EXPECT_THROW(emit(say, nullptr, nullptr, &console), Util::Error);
  EXPECT_EQ(console, "ERROR: problem emitting state 0: Failure(\"emit_d:ts: ts\")\n");
}

TEST_F(DlgToDTest, ReplaceDifferences) {
  TestSupport::Printed messages;
  settings.from_comments = false;
  Dialogue a = load("test", sample());
  // The copy is the same apart from the change below, so a state that appears in the output can
  // come from that change alone.
  Dialogue b = a;
  b.states[1].transitions[0].flags = 4096;
  Util::TextOutput out;
  messages.take();
  emit_replace_differences({settings, notes}, out, a, a, {dialog, nullptr}, printer);
  // A dialogue compared with itself gives a REPLACE block without states.
  EXPECT_EQ(out.text, "REPLACE ~TEST~\n\n\nEND\n");
  out.text.clear();
  emit_replace_differences({settings, notes}, out, a, b, {dialog, nullptr}, printer);
  EXPECT_EQ(messages.take(), "");  // single states say nothing
  // State 0 is equal and left out. State 1 is printed whole from the second dialogue, with its
  // unchanged transition as well, because REPLACE works on complete states.
  EXPECT_EQ(out.text,
            "REPLACE ~TEST~\n\n"
            "\nIF ~~ THEN BEGIN 1\n  SAY #2 /* ~Hi~ [S1] */\n  IF ~~ THEN FLAGS 4096 GOTO 0\n"
            "  IF ~~ THEN SOLVED_JOURNAL #1 /* ~Hello~ */ EXIT\nEND\n"
            "\nEND\n");
  // States are compared by position, so dialogues of different length are refused with an error.
  b.states.pop_back();
  try {
    emit_replace_differences({settings, notes}, out, a, b, {dialog, nullptr}, printer);
    ADD_FAILURE();
  } catch (const Util::Error& e) {
    EXPECT_EQ(e.printed(), "Failure(\"different number of states\")");
  }
}

}  // namespace
