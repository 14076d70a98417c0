// What a parsed D file asks for: one action per top-level construct (a new dialogue, states
// appended or replaced, transitions added, triggers changed, chains and interjections),
// which the D compiler carries out against the game's dialogues.
//
// Dialogue names are stored in upper case; state labels exactly as written.  Trigger and
// action texts are already in canonical form (or as written when they could not be read
// as script text).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "dialogues/dlg.h"
#include "strings/strings.h"

namespace Dc {

// BEGIN: a new dialogue with its states.
struct BeginDialogue {
  Dlg::Dialogue dialogue;
  bool operator==(const BeginDialogue&) const = default;
};

// APPEND / APPENDI: states added at the end of a dialogue.
struct AppendStates {
  std::string dialogue;
  std::vector<Dlg::DialogueState> states;
  bool operator==(const AppendStates&) const = default;
};

// EXTEND_BOTTOM / EXTEND_TOP: transitions added to each labelled state.  `position` 0
// means none was written.
struct ExtendBottom {
  std::string dialogue;
  std::vector<std::string> labels;
  int position = 0;
  std::vector<Dlg::Transition> transitions;
  bool operator==(const ExtendBottom&) const = default;
};
struct ExtendTop {
  std::string dialogue;
  std::vector<std::string> labels;
  int position = 0;
  std::vector<Dlg::Transition> transitions;
  bool operator==(const ExtendTop&) const = default;
};

// REPLACE: each state replaces the state its label names.
struct ReplaceStates {
  std::string dialogue;
  std::vector<Dlg::DialogueState> states;
  bool operator==(const ReplaceStates&) const = default;
};

// REPLACE_SAY: the text a state speaks.
struct ReplaceSay {
  std::string dialogue;
  std::string label;
  Strings::StringSource text;
  bool operator==(const ReplaceSay&) const = default;
};

// ADD_TRANS_TRIGGER, REPLACE_STATE_TRIGGER, ADD_STATE_TRIGGER.  `positions` (from 0) are
// the transitions of each state that get the trigger; none means all of them.
struct AddTransTrigger {
  std::string dialogue;
  std::vector<std::string> labels;
  std::string trigger;
  std::vector<int> positions;
  bool operator==(const AddTransTrigger&) const = default;
};
struct ReplaceStateTrigger {
  std::string dialogue;
  std::vector<std::string> labels;
  std::string trigger;
  bool operator==(const ReplaceStateTrigger&) const = default;
};
struct AddStateTrigger {
  std::string dialogue;
  std::vector<std::string> labels;
  std::string trigger;
  bool operator==(const AddStateTrigger&) const = default;
};

// SET_WEIGHT.
struct SetWeight {
  std::string dialogue;
  std::string label;
  int weight = 0;
  bool operator==(const SetWeight&) const = default;
};

// CHAIN2 (written inside a list of states): linked lines, each spoken by its speaker.
struct Chain2Line {
  std::string speaker;
  Strings::StringSource text;
  bool operator==(const Chain2Line&) const = default;
};
struct Chain2Record {
  std::string dialogue;
  std::string entry_label;
  std::vector<Chain2Line> lines;
  std::string exit_dialogue;
  std::string exit_label;
  bool operator==(const Chain2Record&) const = default;
};
struct Chain2 {
  Chain2Record chain;
  bool operator==(const Chain2&) const = default;
};

// REPLACE_ACTION_TEXT (and its _PROCESS form), REPLACE_TRIGGER_TEXT: `pattern` is a
// regular expression, `replacement` may use \1 .. \9.
struct ReplaceActionText {
  std::string dialogue;
  std::string pattern;
  std::string replacement;
  bool operator==(const ReplaceActionText&) const = default;
};
struct ReplaceTriggerText {
  std::string dialogue;
  std::string pattern;
  std::string replacement;
  bool operator==(const ReplaceTriggerText&) const = default;
};

// CHAIN3 / CHAIN, INTERJECT, INTERJECT_COPY_TRANS.
struct ChainLine {
  std::string speaker;                 // dialogue name
  std::optional<std::string> trigger;  // condition for reaching this line
  std::optional<std::string> action;   // run when leaving this line
  Strings::StringSource say;
  bool operator==(const ChainLine&) const = default;
};
struct ChainRecord {
  std::optional<std::string> entry_trigger;  // of the chain's first state
  std::optional<int> entry_weight;
  std::string dialogue;  // holds (CHAIN3) or is interrupted at (INTERJECT) the entry state
  std::string label;     // the entry state (CHAIN3) or the state interrupted (INTERJECT)
  std::vector<ChainLine> lines;
  std::vector<Dlg::Transition> final_transitions;  // of the last line
  std::optional<std::string> interject_variable;   // guards an interjection; none for CHAIN3
  // I_C_T2: the copies of the interrupted state's transitions lose their actions, and the
  // first one's action moves to the guarded jump into the interjection (`entry_action`, set
  // when the copies are made).
  bool copied_actions_stay = false;
  std::optional<std::string> entry_action;
  bool operator==(const ChainRecord&) const = default;
};
struct Chain {
  ChainRecord chain;
  bool operator==(const Chain&) const = default;
};

// ADD_TRANS_ACTION: each listed transition position (from 0; none listed: every transition)
// of each labelled state gets the action, after the action it already has.
struct AddTransAction {
  std::string dialogue;
  std::vector<std::string> labels;
  std::vector<int> positions;
  std::string action;
  bool operator==(const AddTransAction&) const = default;
};

using DAction =
    std::variant<BeginDialogue, AppendStates, ExtendBottom, ExtendTop, ReplaceStates, ReplaceSay,
                 AddTransTrigger, ReplaceStateTrigger, AddStateTrigger, SetWeight, Chain2,
                 ReplaceActionText, ReplaceTriggerText, Chain, AddTransAction>;

// The labels generated for the states a batch makes: "!chain_1", "!chain_2", ...  The D
// grammar takes them for states of several lines and the D compiler for chains, from the
// count of the batch's compiler.
class ChainLabels {
 public:
  std::string next() { return "!chain_" + std::to_string(++made_); }

 private:
  int made_ = 0;
};

}  // namespace Dc
