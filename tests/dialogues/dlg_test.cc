// The DLG reader and writer: sound files, damaged files, the trigger order, and models
// that cannot be written.
#include "dialogues/dlg.h"

#include <gtest/gtest.h>

#include "dialogues/dlg_files.h"
#include "dialogues/dlg_to_d.h"
#include "driver/dialogue_files.h"
#include "foundation/backup.h"
#include "foundation/binary.h"
#include "foundation/failure.h"
#include "foundation/output.h"
#include "resources/game_files.h"
#include "support/cli.h"
#include "support/printed.h"

using namespace Dlg;
using TestDlg::RawDlg;
using TestDlg::RawTrans;
using TestDlg::dlg_file;
using TestGame::u32;

namespace {

// Loads a dialogue while its messages are captured, so the test output stays clean. The text goes
// to printed when that is given. Transitions into states are noted in incoming; with the default
// null the tests look at the dialogue alone.
Dialogue load_quietly(const std::string& name, const std::string& bytes, std::string* printed = nullptr,
                      DecompileNotes* incoming = nullptr) {
  TestSupport::Printed messages;
  Dialogue d = load_dialogue(name, bytes, incoming);
  std::string out = messages.take();
  if (printed) *printed = out;
  return d;
}

// Takes the dialogue by value because marshal_dialogue changes the model it is given: it turns the
// labels into state numbers. The caller's dialogue stays as it was and can be compared or saved
// again.
std::string marshal_quietly(Dialogue d) { return marshal_dialogue(d); }

// gtest builds a new fixture for each test, so notes start empty and no transition recorded by one
// test reaches another.
struct DlgTest : testing::Test {
  DecompileNotes notes;
};

// Two states: state 0 (trigger "T0") with a reply going to state 1 of OTHER and an exit;
// state 1 without trigger.
RawDlg sample() {
  RawDlg d;
  // The fields are the text number, the first transition, the number of transitions and the
  // trigger index. State 0 owns transitions 0 and 1, state 1 owns transition 2, and -1 means no
  // trigger.
  d.states = {{10, 0, 2, 0}, {11, 2, 1, -1}};
  // Bits 1, 2, 4 and 16 announce a reply, a trigger, an action and a journal entry; 256 makes the
  // journal entry a solved one. The lower-case target name lets the tests see that names are
  // raised to upper case.
  d.trans = {{1 | 2 | 4 | 16 | 256, 20, 30, 0, 0, "other", 1},
             {8 | 64, 0, 0, 0, 0, "JUNK", 7},
             {8}};
  d.strig = {"T0()"};
  d.ttrig = {"A()\r\nB()"};
  d.actions = {"SetGlobal(\"x\",\"GLOBAL\",1)\r\n"};
  d.flags = 3;
  return d;
}

TEST_F(DlgTest, ReadsStatesTransitionsAndTexts) {
  std::string printed;
  Dialogue d = load_quietly("test", dlg_file(sample()), &printed, &notes);
  // The message keeps the name as it was passed in, while the dialogue itself gets the upper-case
  // one.
  EXPECT_EQ(printed, "[test.DLG] loaded\n");
  EXPECT_EQ(d.name, "TEST");
  EXPECT_EQ(d.flags, 3);
  ASSERT_EQ(d.states.size(), 2u);
  const DialogueState& s0 = d.states[0];
  EXPECT_EQ(s0.say, Strings::tlk_index(10));
  EXPECT_EQ(s0.trigger, "T0()");
  // The weight is the index of the trigger in the state trigger table, so the first entry gives 0,
  // which differs from having no weight.
  EXPECT_EQ(s0.weight, 0);
  EXPECT_EQ(s0.label, "0");
  ASSERT_EQ(s0.transitions.size(), 2u);
  const Transition& t = s0.transitions[0];
  // The raw flags were 1 + 2 + 4 + 16 + 256. Each of these bits is now expressed by a field of the
  // transition, so nothing remains to be kept as a flag.
  EXPECT_EQ(t.flags, 0);
  EXPECT_EQ(t.reply, Strings::tlk_index(20));
  EXPECT_EQ(t.journal, (Journal{JournalKind::journal_solved, Strings::tlk_index(30)}));
  EXPECT_EQ(t.trigger, "A()\r\nB()");
  EXPECT_EQ(t.action, "SetGlobal(\"x\",\"GLOBAL\",1)\r\n");
  EXPECT_EQ(t.target, TransitionTarget(ToState{"OTHER", 1}));
  // Bit 6 names the journal kind even without a journal, and is not kept; the exit keeps
  // no target.
  const Transition& e = s0.transitions[1];
  EXPECT_EQ(e.target, TransitionTarget(Exit{}));
  EXPECT_FALSE(e.journal);
  EXPECT_EQ(e.flags, 0);
  EXPECT_EQ(d.states[1].trigger, "");
  EXPECT_FALSE(d.states[1].weight);
  EXPECT_EQ(d.states[1].label, "1");
  // The transition to OTHER is recorded under the upper-case name.
  EXPECT_EQ(notes.incoming_transitions("OTHER", 1),
            (std::vector<IncomingSource>{{"TEST", 0, 0}}));
  // The raw exit names state 7 of JUNK, but an exit leads nowhere, so it must not be noted as a
  // way into that state.
  EXPECT_TRUE(notes.incoming_transitions("JUNK", 7).empty());
}

TEST_F(DlgTest, NothingIsRecordedWithoutFromComments) {
  EmitSettings settings;
  settings.from_comments = false;
  // The notes are reached through DWriting, as the D writer's tests do it, so this covers the
  // switch together with the loader.
  load_quietly("test", dlg_file(sample()), nullptr, DWriting{settings, notes}.incoming());
  EXPECT_TRUE(notes.incoming.empty());
}

TEST_F(DlgTest, SolvedAndUnsolvedJournalBits) {
  RawDlg r;
  r.states = {{0, 0, 1}};
  // 0x148 is 256 + 64 + 8: both journal kinds and an exit, but without bit 16 there is no journal
  // entry. Bit 8 then stays in the flags as 256, whereas bit 6 is dropped.
  r.trans = {{0x148}};
  Dialogue d = load_quietly("x", dlg_file(r));
  const Transition& t = d.states[0].transitions[0];
  EXPECT_EQ(t.target, TransitionTarget(Exit{}));
  EXPECT_FALSE(t.journal);
  EXPECT_EQ(t.flags, 256);
  // Written back: bits 3 and 8, not 6; the exit's name and state are zeros.
  std::string bytes = marshal_quietly(d);
  // The single transition follows the 52-byte header and one 16-byte state. Its first four bytes
  // are the flags, 0x108 = 256 + 8, and the other 28 of its 32 bytes are zero.
  EXPECT_EQ(bytes.substr(52 + 16, 32), u32(0x108) + std::string(28, '\0'));
}

TEST_F(DlgTest, ShortOrForeignFiles) {
  std::string header = dlg_file(RawDlg{});
  std::string v11 = header;
  // Changes the last character of the signature, giving DLG V1.1, which is refused like any other
  // foreign signature.
  v11[7] = '1';
  struct Case {
    std::string bytes;
    std::string printed;
  } cases[] = {
      {"", ""},
      {"DLG V1", ""},
      {v11, ""},
      {"XLG V1.0" + header.substr(8), ""},
      {header.substr(0, 51), "WARNING: NAME is not a valid DLG file (too small)"},
  };
  // A missing or wrong signature is passed over in silence. A warning appears when the signature
  // is right but the 52-byte header is incomplete, as with 51 bytes. In each case the caller still
  // gets a dialogue with its upper-case name and no states.
  for (const Case& c : cases) {
    std::string printed;
    Dialogue d = load_quietly("name", c.bytes, &printed);
    EXPECT_EQ(printed, c.printed) << c.bytes.size();
    EXPECT_EQ(d, (Dialogue{"NAME", {}, 0}));
  }
}

TEST_F(DlgTest, TextsOutsideTheFileReadAsEmpty) {
  RawDlg r;
  // State 0 asks for trigger 5 of a table that has one entry, and its transition asks for action
  // -1 of an empty table. State 1 uses trigger 0, which exists but is an empty text.
  r.states = {{0, 0, 1, 5}, {0, 1, 1, 0}};
  r.trans = {{2 | 4, 0, 0, 0, -1}, {8 | 2, 0, 0, 1}};
  r.strig = {""};
  r.ttrig = {"T()", "U()"};
  r.actions = {};
  std::string bytes = dlg_file(r);
  // The second transition trigger's text starts past the end of the file.
  size_t ttrig_at = 52 + 2 * 16 + 2 * 32 + 8;
  // Table entries are 8 bytes, so adding 8 reaches the second transition trigger. The sum before
  // it skips the header, two states, two transitions and the one state trigger entry: 52 + 32 + 64
  // + 8 = 156.
  TestDlg::patch32(bytes, ttrig_at + 8, 0x7ffffff0);
  std::string printed;
  Dialogue d = load_quietly("bad", bytes, &printed);
  // The number in brackets is the index that was asked for. The order shows that a state's
  // transitions are read before its own trigger: action -1 of state 0 is reported ahead of trigger
  // 5.
  EXPECT_EQ(printed,
            "WARNING: BAD has an invalid trigger/action (-1), defaulting to \"\"\n"
            "WARNING: BAD has an invalid trigger/action (5), defaulting to \"\"\n"
            "WARNING: BAD has an invalid trigger/action (1), defaulting to \"\"\n"
            "[bad.DLG] loaded\n");
  ASSERT_EQ(d.states.size(), 2u);
  EXPECT_EQ(d.states[0].transitions[0].action, "");
  EXPECT_EQ(d.states[0].transitions[0].trigger, "T()");
  EXPECT_EQ(d.states[0].trigger, "");
  EXPECT_FALSE(d.states[0].weight);
  // A trigger index to an empty text gives no weight either.
  EXPECT_EQ(d.states[1].trigger, "");
  EXPECT_FALSE(d.states[1].weight);
  EXPECT_EQ(d.states[1].transitions[0].trigger, "");
}

TEST_F(DlgTest, DamagedTablesReadAsAnEmptyDialogue) {
  struct Case {
    const char* what;
    size_t off;
    uint32_t value;
    std::string error;
  } cases[] = {
      {"state table past the end", 12, 0x7fffff00, "ERROR: problem loading state 0: Invalid_argument(\"index out of bounds\")\n"},
      {"negative state table offset", 12, 0xfffffff0, "ERROR: problem loading state 0: Invalid_argument(\"index out of bounds\")\n"},
      {"too many states", 8, 3, "ERROR: problem loading state 2: Invalid_argument(\"index out of bounds\")\n"},
      {"transitions past the end", 52 + 16 + 4, 1000, "ERROR: problem loading state 1: Invalid_argument(\"index out of bounds\")\n"},
      {"negative first transition", 52 + 16 + 4, 0x80000000, "ERROR: problem loading state 1: Invalid_argument(\"index out of bounds\")\n"},
  };
  // One state that cannot be read empties the whole dialogue, flags included: the sample has flags
  // 3, the result 0. This holds even where state 0 was readable. With a count of 3, state 2 would
  // start at 52 + 2 * 16 = 84, where the transition table begins.
  for (const Case& c : cases) {
    std::string bytes = dlg_file(sample());
    TestDlg::patch32(bytes, c.off, c.value);
    std::string printed;
    Dialogue d = load_quietly("bad", bytes, &printed);
    EXPECT_EQ(printed, c.error + "[bad.DLG] loaded\n") << c.what;
    EXPECT_EQ(d, (Dialogue{"BAD", {}, 0})) << c.what;
  }
}

// States that all claim the same huge run of transitions, which share one long text,
// would make gigabytes of a small file.
TEST_F(DlgTest, SharedEntriesCannotInflateASmallFile) {
  RawDlg r;
  std::string text(4000, 'x');
  r.ttrig = {text};
  // Each of the 2000 states lists these 200 transitions, and each transition uses trigger 0 with
  // its 4000 characters. Copied out, that is 2000 * 200 * 4000 = 1.6 billion characters from a
  // file of about 42 kilobytes.
  for (int i = 0; i < 200; ++i) r.trans.push_back({2 | 8});
  for (int i = 0; i < 2000; ++i) r.states.push_back({0, 0, 200});
  std::string printed;
  Dialogue d = load_quietly("big", dlg_file(r), &printed);
  // The number of the state where loading gives up is left open, so the limit can be changed
  // without touching this test.
  EXPECT_NE(printed.find("ERROR: problem loading state "), std::string::npos) << printed;
  EXPECT_TRUE(d.states.empty());
}

// The file is written in the documented layout with the texts' white space normalised.
TEST_F(DlgTest, WritesTheUsualLayout) {
  Dialogue d = load_quietly("test", dlg_file(sample()));
  // Both texts differ from the sample in white space alone. After writing they must equal the
  // stored form, in which a run of white space after a closing parenthesis is one CR LF.
  d.states[0].transitions[0].trigger = "A()\n  B()";
  d.states[0].trigger = "T0() \r\n";
  std::string bytes = marshal_quietly(d);
  RawDlg expected = sample();
  expected.trans[0].target = "OTHER";
  expected.trans[1] = {8};  // no journal kind without a journal; no name for an exit
  expected.strig = {"T0()\r\n"};
  EXPECT_EQ(bytes, dlg_file(expected));
}

TEST_F(DlgTest, StoredWhiteSpaceAfterClosingParentheses) {
  struct Case {
    std::string in, stored;
  } cases[] = {
      {"A()\n  B()", "A()\r\nB()"},
      {"A()", "A()"},
      {"A() \r\n", "A()\r\n"},
      {"A(\"a b\")\t\tB()\r\n\r\n", "A(\"a b\")\r\nB()\r\n"},
      {"X (  )", "X (  )"},
  };
  // A run after a closing parenthesis becomes a single CR LF, but none is added where there was no
  // white space. Blanks inside quotes or inside parentheses stay, as in X (  ).
  for (const Case& c : cases) {
    Dialogue d{"W", {make_state(Strings::tlk_index(0), "a", {})}, 0};
    d.states[0].trigger = c.in;
    std::string bytes = marshal_quietly(d);
    // With one state, no transitions and one table entry, the text starts at 52 + 16 + 8 and runs
    // to the end of the file.
    EXPECT_EQ(bytes.substr(52 + 16 + 8), c.stored) << c.in;
  }
}

TEST_F(DlgTest, StateTriggersFollowTheWeights) {
  Dialogue d{"W", {}, 0};
  // States with a weight come first in rising order, then those without one. C() with 1 goes
  // before A() with 2, and B() comes last. An empty trigger gets no entry even when it has a
  // weight.
  for (auto [trigger, weight] : std::vector<std::pair<std::string, std::optional<int>>>{
           {"A()", 2}, {"", std::nullopt}, {"B()", std::nullopt}, {"C()", 1}, {"", 0}}) {
    d.states.push_back(make_state(Strings::tlk_index(0), "x" + trigger, {}));
    d.states.back().trigger = trigger;
    d.states.back().weight = weight;
  }
  // Called directly and not through marshal_quietly, so that the change to the labels of d can be
  // seen below.
  std::string bytes = marshal_dialogue(d);
  auto strig_index = [&](int i) { return Util::get_i32le(bytes, 52 + 16 * i + 12); };
  EXPECT_EQ(strig_index(0), 1);
  EXPECT_EQ(strig_index(1), -1);
  EXPECT_EQ(strig_index(2), 2);
  EXPECT_EQ(strig_index(3), 0);
  EXPECT_EQ(strig_index(4), -1);
  EXPECT_EQ(d.states[3].label, "3");
  // The texts follow five states and three table entries, and lie in the order of the table.
  EXPECT_EQ(bytes.substr(52 + 5 * 16 + 3 * 8), "C()A()B()");
  // Read back, the weights are the new indices.
  Dialogue back = load_quietly("w", bytes);
  EXPECT_EQ(back.states[0].weight, 1);
  EXPECT_EQ(back.states[2].weight, 2);
  EXPECT_EQ(back.states[3].weight, 0);
}

TEST_F(DlgTest, LoadedAndSavedUnchangedRenumbersStateTriggers) {
  RawDlg r;
  // States 0 and 2 share entry 4, and three entries are empty. Saving writes one entry per state
  // that has a trigger: B() with weight 1 comes first, then A() twice, because equal weights keep
  // the order of the states.
  r.states = {{1, 0, 0, 4}, {2, 0, 0, 1}, {3, 0, 0, 4}};
  r.strig = {"", "B()", "", "", "A()"};
  Dialogue d = load_quietly("re", dlg_file(r));
  std::string bytes = marshal_quietly(d);
  RawDlg expected;
  expected.states = {{1, 0, 0, 1}, {2, 0, 0, 0}, {3, 0, 0, 2}};
  expected.strig = {"B()", "A()", "A()"};
  EXPECT_EQ(bytes, dlg_file(expected));
}

TEST_F(DlgTest, ModelsThatCannotBeWritten) {
  // Wraps one transition in a dialogue that is otherwise writable, so the failure can come from
  // that transition alone.
  auto with = [](Transition t) {
    return Dialogue{"BAD", {make_state(Strings::tlk_index(1), "a", {std::move(t)})}, 0};
  };
  Transition reply_ls = make_transition(Exit{});
  reply_ls.reply = Strings::local_string("hi");
  Transition journal_tra = make_transition(Exit{});
  journal_tra.journal = Journal{JournalKind::journal_plain, Strings::tra_ref(3)};
  Dialogue say_tra{"BAD", {make_state(Strings::tra_ref(1), "a", {})}, 0};
  struct Case {
    Dialogue d;
    std::string error;
  } cases[] = {
      {with(make_transition(ToLabel{"BAD", "a"})), "Failure(\"emit_dlg symbolic transition\")"},
      {with(make_transition(CopyTrans{"BAD", "a"})), "Failure(\"unresolved COPY_TRANS\")"},
      {with(reply_ls), "Failure(\"tlk_ify: ls\")"},
      {with(journal_tra), "Failure(\"tlk_ify: ts\")"},
      {say_tra, "Failure(\"tlk_ify: ts\")"},
  };
  for (Case& c : cases) {
    try {
      // Labels and COPY_TRANS must be resolved, and texts turned into numbers, before a dialogue
      // is written. Reply, journal and state text are tried separately, since each has to be a
      // number.
      marshal_dialogue(c.d);
      ADD_FAILURE() << c.error;
    } catch (const Util::Error& e) {
      EXPECT_EQ(e.printed(), c.error);
    }
  }
}

TEST_F(DlgTest, SavePrintsCounts) {
  TestSupport::Printed messages;
  Dialogue d = load_quietly("test", dlg_file(sample()));
  TestSupport::TempDir dir;
  Util::AtomicFile out(dir / "TEST.DLG");
  // Drops whatever was captured so far, so the next take holds the messages of the save alone.
  messages.take();
  save_dialogue(d, out);
  EXPECT_EQ(messages.take(),
            "[TEST.DLG] saved\t2 states, 3 trans, 1 strig, 1 ttrig, 1 actions\n");
  // The file is read while out still exists, so save_dialogue itself must have put it in place.
  EXPECT_EQ(TestSupport::read_file(dir / "TEST.DLG"), marshal_quietly(d));
}

// A file of several output pieces whose texts change size on the way (a run of blanks after
// ")" becomes CR LF) is written as its tables say.
TEST_F(DlgTest, LargeFileIsWrittenAsItsTablesSay) {
  const int n = 5000;
  Dialogue d{"BIG", {}, 0};
  RawDlg r;
  for (int i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    Transition to = make_transition(ToState{"BIG", (i + 1) % n});
    to.reply = Strings::tlk_index(i);
    RawTrans raw{1, i, 0, 0, 0, "BIG", (i + 1) % n};
    if (i < n / 2) {
      // The five blanks after the parenthesis shrink to two characters, while the action's line
      // feed below grows to two. Table offsets computed from the unconverted lengths would
      // therefore be wrong in both directions.
      to.trigger = "Global(\"v\",\"GLOBAL\"," + k + ")  \n\t True()";
      r.ttrig.push_back("Global(\"v\",\"GLOBAL\"," + k + ")\r\nTrue()");
      raw.flags |= 2;
      raw.trigger = i;
    } else {
      to.action = "SetGlobal(\"v\",\"GLOBAL\"," + k + ")\n";
      r.actions.push_back("SetGlobal(\"v\",\"GLOBAL\"," + k + ")\r\n");
      raw.flags |= 4;
      // Actions begin with the second half of the states, so state 2500 uses action 0.
      raw.action = i - n / 2;
    }
    d.states.push_back(make_state(Strings::tlk_index(n + i), "s" + k, {}));
    d.states.back().transitions.push_back(std::move(to));
    d.states.back().transitions.push_back(make_transition(Exit{}));
    r.trans.push_back(raw);
    r.trans.push_back({8});
    // Each state has two transitions, so its first is 2 * i. Every third state has a trigger:
    // state 6 gets index 2. No weights are set, so the triggers keep the order of the states.
    r.states.push_back({n + i, 2 * i, 2, i % 3 ? -1 : i / 3});
    if (i % 3 == 0) {
      d.states.back().trigger = "NumTimesTalkedTo(" + k + ")";
      r.strig.push_back("NumTimesTalkedTo(" + k + ")");
    }
  }
  const std::string expected = dlg_file(r);
  // Guards the purpose of the test: with fewer pieces the text conversion would not be tried
  // across their borders.
  ASSERT_GT(expected.size(), 2 * Util::AtomicFile::piece_size);
  TestSupport::TempDir dir;
  {
    TestSupport::Printed messages;
    Util::AtomicFile out(dir / "BIG.DLG");
    save_dialogue(d, out);
  }
  // Comparing inside EXPECT_TRUE keeps gtest from printing both large files when they differ.
  EXPECT_TRUE(TestSupport::read_file(dir / "BIG.DLG") == expected);
  EXPECT_TRUE(marshal_quietly(d) == expected);
}

// The driver's save: NAME.DLG under the output directory; a model that cannot be written
// leaves the old file as it was.
TEST_F(DlgTest, DriverSavesDialogueFiles) {
  TestSupport::Printed messages;
  TestSupport::TempDir dir;
  Dialogue d = load_quietly("test", dlg_file(sample()));
  Util::BackupSet none;
  messages.take();
  Main::save_dialogue_file(none, d, dir.path());
  EXPECT_EQ(messages.take(),
            "[TEST.DLG] saved\t2 states, 3 trans, 1 strig, 1 ttrig, 1 actions\n");
  // The sample is already in stored form and its labels are its state numbers, so it comes back
  // equal.
  EXPECT_EQ(load_quietly("test", dir.read("TEST.DLG")), d);

  // A label has no form in the file, so marshalling fails after a good TEST.DLG already exists.
  d.states[1].transitions[0].target = ToLabel{"TEST", "nowhere"};
  messages.take();
  EXPECT_THROW(Main::save_dialogue_file(none, d, dir.path()), Util::Failure);
  EXPECT_EQ(messages.take(),
            "ERROR: problem saving [TEST]: Failure(\"emit_dlg symbolic transition\")\n");
  // The content is still that of the first save: the sample with the upper-case target and the
  // bare exit.
  EXPECT_EQ(dir.read("TEST.DLG"), dlg_file([] {
              RawDlg r = sample();
              r.trans[0].target = "OTHER";
              r.trans[1] = {8};
              return r;
            }()));
}

TEST_F(DlgTest, Constructors) {
  // A link state has a text and one unconditional transition to a label, which is resolved later
  // and is therefore stored as a name, not a number.
  DialogueState s = make_link_state(Strings::tlk_index(4), "l", "OTHER", "there");
  EXPECT_EQ(s.trigger, "");
  EXPECT_FALSE(s.weight);
  EXPECT_EQ(s.label, "l");
  ASSERT_EQ(s.transitions.size(), 1u);
  EXPECT_EQ(s.transitions[0], make_transition(ToLabel{"OTHER", "there"}));
  EXPECT_EQ(s.transitions[0].flags, 0);
  EXPECT_FALSE(s.transitions[0].reply || s.transitions[0].journal || s.transitions[0].trigger ||
               s.transitions[0].action);
}

}  // namespace
