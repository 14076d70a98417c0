// Dialogues drawn as DOT graphs, and the strict reader that refuses damaged files.
#include "dialogues/dlg_graph.h"

#include <gtest/gtest.h>

#include "dialogues/dlg_files.h"
#include "foundation/failure.h"
#include "support/printed.h"

using namespace Dlg;
using TestDlg::RawDlg;
using TestDlg::dlg_file;

namespace {

Tlk::Entries strings(const std::vector<std::string>& texts) {
  Tlk::Entries e;
  for (const std::string& t : texts) e.push_back(Tlk::TlkEntry{0, "", 0, 0, t});
  return e;
}

Transition to(std::string dialogue, int state) {
  return make_transition(ToState{std::move(dialogue), state});
}

// State 0 (with a trigger) has every kind of transition: a reply with a trigger and an
// action to state 1, a silent exit with a solved journal entry, one into a dialogue that is
// not drawn and one to a state the dialogue does not have.  State 1 says a long text.
Dialogue guard() {
  Dialogue d{"GUARD", {}, 0};
  Transition reply = to("GUARD", 1);
  reply.reply = Strings::tlk_index(1);
  reply.trigger = "True()";
  reply.action = "SetGlobal(\"x\",\"GLOBAL\",1)";
  Transition leave = make_transition(Exit{});
  leave.journal = Journal{JournalKind::journal_solved, Strings::tlk_index(2)};
  DialogueState s0 = make_state(Strings::tlk_index(0), "0", {reply, leave, to("OTHER", 4), to("GUARD", 9)});
  s0.trigger = "NumTimesTalkedTo(0)";
  Transition back = to("GUARD", 0);
  back.reply = Strings::tlk_index(3);
  d.states = {s0, make_state(Strings::tlk_index(4), "1", {back})};
  return d;
}

const std::string sixty = "It is late, and the gate stays shut until the bells of dawn!";

TEST(DialogueGraph, NodesEdgesAndLabels) {
  ASSERT_EQ(sixty.size(), 60u);
  Tlk::Entries t = strings({"Halt!", "I bring \"word\" from C:\\mayor.",
                            "unused", "Forty characters exactly, and then some more.",
                            sixty + " More."});
  EXPECT_EQ(dialogue_graph({guard()}, &t),
            "digraph \"GUARD\" {\n"
                        "  \"GUARD.0\" [label=\"0: Halt!\\n[trigger]\", shape=box, style=bold];\n"
            "  \"GUARD.1\" [label=\"1: " + sixty + "...\", shape=box];\n"
            "  \"GUARD.exit\" [label=\"GUARD exit\", shape=ellipse];\n"
            "  \"GUARD.9\" [label=\"GUARD.9\", shape=box, style=dashed];\n"
            "  \"OTHER.4\" [label=\"OTHER.4\", shape=box, style=dashed];\n"
            "  \"GUARD.0\" -> \"GUARD.1\" [label=\"I bring \\\"word\\\" from C:\\\\mayor. [trigger] [action]\"];\n"
            "  \"GUARD.0\" -> \"GUARD.exit\" [label=\"[journal: solved]\"];\n"
            "  \"GUARD.0\" -> \"OTHER.4\" [label=\"\"];\n"
            "  \"GUARD.0\" -> \"GUARD.9\" [label=\"\"];\n"
            "  \"GUARD.1\" -> \"GUARD.0\" [label=\"Forty characters exactly, and then some ...\"];\n"
            "}\n");
}

TEST(DialogueGraph, WithoutAStringTableTextsAreNumbers) {
  const Tlk::Entries few = strings({"only one"});
  for (const Tlk::Entries* table : {static_cast<const Tlk::Entries*>(nullptr), &few}) {
    std::string g = dialogue_graph({guard()}, table);
    EXPECT_NE(g.find("\"GUARD.1\" [label=\"1: #4\", shape=box]"), std::string::npos) << g;
    EXPECT_NE(g.find("-> \"GUARD.0\" [label=\"#3\"]"), std::string::npos) << g;
  }
}

// A dialogue drawn beside the one that leads into it gets no placeholder, and a
// dialogue with no exit no terminal node.
TEST(DialogueGraph, EdgesBetweenDrawnDialogues) {
  Dialogue other{"OTHER", {}, 0};
  for (int i = 0; i < 5; ++i) other.states.push_back(make_state(Strings::tlk_index(0), "", {to("GUARD", 0)}));
  std::string g = dialogue_graph({guard(), other}, nullptr);
  EXPECT_EQ(g.rfind("digraph \"dialogues\" {\n", 0), 0u) << g;
  EXPECT_EQ(g.find("\"OTHER.4\" [label=\"OTHER.4\""), std::string::npos) << g;
  EXPECT_NE(g.find("\"OTHER.4\" [label=\"4: #0\", shape=box]"), std::string::npos) << g;
  EXPECT_EQ(g.find("OTHER.exit"), std::string::npos) << g;
  EXPECT_NE(g.find("\"GUARD.9\" [label=\"GUARD.9\", shape=box, style=dashed]"), std::string::npos) << g;
}

// Labels are UTF-8 for Graphviz: game texts in the Windows code page are converted, UTF-8
// is kept and cut between characters, line breaks and control characters are tamed.
TEST(DialogueGraph, TextsAsUtf8) {
  struct Case {
    std::string text, label;
  } cases[] = {
      {"caf\xe9 \x92quoted\x92", "caf\xc3\xa9 \xe2\x80\x99quoted\xe2\x80\x99"},
      {"\x81", "?"},
      {std::string(70, 'x').replace(0, 0, "\xc3\xa9"), "\xc3\xa9" + std::string(59, 'x') + "..."},
      {"two\r\nlines\tand\x01", "two\\nlines and "},
      {"\xc3", "\xc3\x83"},  // a cut UTF-8 sequence is no UTF-8
  };
  for (const Case& c : cases) {
    Tlk::Entries t = strings({c.text});
    Dialogue d{"D", {make_state(Strings::tlk_index(0), "0", {})}, 0};
    EXPECT_EQ(dialogue_graph({d}, &t),
              "digraph \"D\" {\n  \"D.0\" [label=\"0: " + c.label + "\", shape=box];\n}\n")
        << c.text;
  }
}

// The strict reader reads what the lenient one reads, and fails where the lenient one
// would warn or give up.
TEST(StrictDlgReader, RefusesDamage) {
  TestSupport::Printed messages;
  RawDlg r;
  r.states = {{1, 0, 2, 0}};
  r.trans = {{1 | 2, 5, 0, 0, 0, "X", 0}, {8 | 4}};
  r.strig = {"True()"};
  r.ttrig = {"False()"};
  r.actions = {"NoAction()"};
  const std::string sound = dlg_file(r);
  messages.take();
  Dialogue lenient = load_dialogue("x", sound);
  messages.take();
  EXPECT_EQ(load_dialogue_strictly("x", sound), lenient);

  struct Case {
    const char* what;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"other signature", "DLG V1.1" + sound.substr(8), "not a DLG V1.0 file"},
      {"empty", "", "not a DLG V1.0 file"},
      {"short header", sound.substr(0, 51), "not a valid DLG file (too small)"},
      {"states past the end", sound, "problem loading state 0: Invalid_argument(\"index out of bounds\")"},
      {"transitions past the end", sound, "problem loading state 0: Invalid_argument(\"index out of bounds\")"},
      {"state trigger outside its table", sound, "problem loading state 0: trigger/action 7 lies outside the file"},
      {"action text outside the file", sound, "problem loading state 0: trigger/action 0 lies outside the file"},
      {"negative state count", sound, "negative number of states"},
      {"negative transition count", sound, "problem loading state 0: negative number of transitions"},
  };
  TestDlg::patch32(cases[3].bytes, 12, 0x7fffff00);
  TestDlg::patch32(cases[4].bytes, 52 + 4, 1000);
  TestDlg::patch32(cases[5].bytes, 52 + 12, 7);
  TestDlg::patch32(cases[6].bytes, 52 + 16 + 64 + 16, 0x7ffffff0);
  TestDlg::patch32(cases[7].bytes, 8, 0xffffffff);
  TestDlg::patch32(cases[8].bytes, 52 + 8, 0xfffffffe);
  for (const Case& c : cases) {
    messages.take();
    try {
      load_dialogue_strictly("x", c.bytes);
      ADD_FAILURE() << c.what << ": read without failing";
    } catch (const Util::Failure& f) {
      EXPECT_EQ(f.message(), c.error) << c.what;
    }
    EXPECT_EQ(messages.take(), "") << c.what;
  }
}

}  // namespace
