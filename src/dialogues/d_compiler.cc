/*
 * Carries out a batch of D actions on dialogues held in memory. Compiler::compile registers the
 * new dialogues and loads those the actions name, expands COPY_TRANS, applies the actions in
 * order, and last turns texts into string numbers and labels into state numbers. The order
 * matters: the action code finds its dialogues through batch_entry, which fails for one that has
 * not entered the batch, and labels become numbers only once the actions have stopped adding
 * states. The steps share the compiler's dialogue list and its label counter, and report failure
 * by throwing.
 */
#include "dialogues/d_compiler.h"

#include <climits>
#include <optional>
#include <unordered_map>
#include <utility>

#include "foundation/failure.h"
#include "foundation/format.h"
#include "foundation/integers.h"
#include "foundation/log.h"
#include "foundation/regexp.h"
#include "foundation/stats.h"
#include "resources/load.h"

namespace Dc {

namespace {

using Dlg::Dialogue;
using Dlg::DialogueState;
using Dlg::Transition;

Dialogue read_from_game(Load::Game& game, const std::string& name) {
  std::string upper = Util::upper(name);
  Load::LoadedResource r = Load::load_resource(game, true, upper, "DLG");
  return Dlg::load_dialogue(upper, r.bytes);
}

// The dialogue an action works on (every action names one, or none for a new one).
Dialogue& batch_entry(const Compiler& c, const std::string& name) {
  // The reference outlives the local pointer because the batch holds the dialogue too. It also
  // stays good when more dialogues are added, since the list stores pointers.
  std::shared_ptr<Dialogue> d = c.find(name);
  if (!d) Util::fail("dialogue [%s] is not part of this batch", name.c_str());
  return *d;
}

// ---- labels ---------------------------------------------------------------------------

// A label written as a number (state numbers are 32-bit in the file).
std::optional<int> label_number(const std::string& label) {
  // Parsed as a wider type first, so that a number beyond 32 bits is refused rather than cut down:
  // "3000000000" is no label number.
  std::optional<long long> v = Util::parse_integer(label);
  if (!v || *v < INT_MIN || *v > INT_MAX) return std::nullopt;
  return static_cast<int>(*v);
}

// `first` has a meaning only when `count` is above 0. Duplicates are counted rather than refused
// here, so that a repeated label fails only when something refers to it.
struct LabelCount {
  int first = 0;
  int count = 0;
};
using LabelIndex = std::unordered_map<std::string, LabelCount>;

LabelIndex index_labels(const Dialogue& d) {
  LabelIndex index(d.states.size() * 2 + 1);
  for (size_t i = 0; i < d.states.size(); ++i) {
    LabelCount& c = index[d.states[i].label];
    if (c.count++ == 0) c.first = static_cast<int>(i);
  }
  return index;
}

// The caller prints the details first. Being noreturn, it can end a branch of resolve_in that has
// no number to return.
[[noreturn]] void cannot_resolve() { throw Util::Failure("cannot resolve label"); }

// `label` in `d` (null: a dialogue outside the batch), `name` as the dialogue was named.
// `index`, when given, holds the labels of `d` as they stand.
int resolve_in(const Dialogue* d, const std::string& name, const std::string& label,
               const LabelIndex* index) {
  // Outside the batch there are no states to look through, so only a numeric label works, and its
  // range is not checked.
  if (!d) {
    if (std::optional<int> n = label_number(label)) return *n;
    Util::print_console_and_log("ERROR: Cannot resolve external symbolic label [%s] for DLG [%s]\n",
                                label.c_str(), name.c_str());
    cannot_resolve();
  }
  // Without an index the states are scanned afresh. The actions need this, because they add and
  // replace states between lookups and an index would go stale.
  LabelCount found;
  if (index) {
    auto it = index->find(label);
    if (it != index->end()) found = it->second;
  } else {
    for (size_t i = 0; i < d->states.size(); ++i)
      if (d->states[i].label == label && found.count++ == 0) found.first = static_cast<int>(i);
  }
  if (found.count > 1) {
    Util::print_console_and_log("ERROR: internal label [%s] appears %d times in processed DLG [%s]\n",
                                label.c_str(), found.count, name.c_str());
    cannot_resolve();
  }
  // A label match wins over the numeric reading: when state 3 is labelled "7", the label "7" gives
  // 3. Only if no state has that label is it taken as the number 7, with a warning.
  if (found.count == 1) return found.first;
  if (std::optional<int> n = label_number(label)) {
    Util::print_console_and_log("WARNING: internal label [%s] not found in processed DLG [%s]\n",
                                label.c_str(), name.c_str());
    return *n;
  }
  std::string msg = Util::format(
      "ERROR: Cannot resolve internal symbolic label [%s] for DLG [%s]\nKnown labels:",
      label.c_str(), name.c_str());
  for (const DialogueState& s : d->states) msg += " " + s.label;
  msg += "\n";
  Util::console_and_log(msg);
  cannot_resolve();
}

int resolve_in(const Dialogue& d, const std::string& label) {
  return resolve_in(&d, d.name, label, nullptr);
}

// The number of the state a label names, which must exist.
size_t existing_state_number(Dialogue& d, const std::string& label, const char* what) {
  // resolve_in may hand back a number that was merely written as a label, so it can be negative or
  // past the last state. It has to be checked before it is used as an index.
  int i = resolve_in(d, label);
  if (i < 0 || static_cast<size_t>(i) >= d.states.size())
    Util::fail("%s: [%s] has no state #%d (it has %d states)", what, d.name.c_str(), i,
               static_cast<int>(d.states.size()));
  return static_cast<size_t>(i);
}

DialogueState& existing_state(Dialogue& d, const std::string& label, const char* what) {
  return d.states[existing_state_number(d, label, what)];
}

// The transitions of each labelled state at `positions` (every one when none are given),
// each once and in order.  A position the state does not have is skipped with a warning.
template <typename F>
void for_transitions_at(Dialogue& d, const std::vector<std::string>& labels,
                        const std::vector<int>& positions, const char* what, F&& f) {
  for (const std::string& label : labels) {
    size_t i = existing_state_number(d, label, what);
    std::vector<Transition>& ts = d.states[i].transitions;
    if (positions.empty()) {
      for (Transition& t : ts) f(t);
      continue;
    }
    // Marking the positions first makes duplicates and their order irrelevant: for three
    // transitions, positions 2, 0, 2 call `f` on transition 0 and then on 2, once each.
    std::vector<bool> chosen(ts.size(), false);
    for (int p : positions) {
      if (p >= 0 && static_cast<size_t>(p) < ts.size()) {
        chosen[static_cast<size_t>(p)] = true;
      } else {
        Util::print_log_or_console(
            "WARNING: %s %s state #%d has no transition #%d (it has %d), SKIPPED\n", what,
            d.name.c_str(), static_cast<int>(i), p, static_cast<int>(ts.size()));
      }
    }
    for (size_t j = 0; j < ts.size(); ++j)
      if (chosen[j]) f(ts[j]);
  }
}

// ---- COPY_TRANS -----------------------------------------------------------------------

bool has_copy_trans(const std::vector<Transition>& ts) {
  for (const Transition& t : ts)
    if (std::holds_alternative<Dlg::CopyTrans>(t.target)) return true;
  return false;
}

// Replaces every COPY_TRANS by copies of the transitions of the state it names.  A copied
// transition that is itself a COPY_TRANS (a state of a new dialogue not expanded yet) is
// expanded in turn, so the result never holds one.
class CopyTransExpander {
 public:
  CopyTransExpander(Compiler& compiler, Load::Game& game) : compiler_(compiler), game_(game) {}

  // The copies of the transitions of the state `c` names, appended to `out`; returns the
  // state's number.
  int append_copies(const Dlg::CopyTrans& c, std::vector<Transition>& out) {
    // Holding the pointer keeps the source alive while its transitions are read; for a dialogue
    // outside the batch it is the only owner of the copy read from the game.
    std::shared_ptr<const Dialogue> source = compiler_.lookup_dialogue(game_, c.dialogue);
    int i = compiler_.resolve_label(c.dialogue, c.label);
    int n = static_cast<int>(source->states.size());
    if (i < 0 || i >= n) {
      Util::print_console_and_log("ERROR: COPY_TRANS %s state #%d out of range 0-%d, SKIPPED\n",
                                  c.dialogue.c_str(), i, n);
      throw Util::Failure("COPY_TRANS out of range");
    }
    // The name is put in upper case so that two spellings of one dialogue count as the same state
    // when looking for a cycle.
    std::pair<std::string, int> key{Util::upper(c.dialogue), i};
    for (const auto& active : active_)
      if (active == key)
        Util::fail("COPY_TRANS %s state #%d leads back to itself", c.dialogue.c_str(), i);
    // Each nested COPY_TRANS is one more recursive call, so this also bounds the stack used by a
    // long chain that has no cycle.
    if (active_.size() >= max_depth)
      Util::fail("COPY_TRANS %s state #%d: copies nested too deeply", c.dialogue.c_str(), i);
    active_.push_back(key);
    for (const Transition& t : source->states[static_cast<size_t>(i)].transitions) {
      if (const auto* inner = std::get_if<Dlg::CopyTrans>(&t.target))
        append_copies(*inner, out);
      else
        out.push_back(Dlg::copy_transition(t));
    }
    // Popped once the state is done, so only states on the current path count as a cycle; the same
    // state may be copied several times side by side. A throw skips this, but it also aborts the
    // batch.
    active_.pop_back();
    return i;
  }

  // Builds the result in a separate vector, because `ts` may belong to a batch dialogue that
  // append_copies reads meanwhile. Transitions already moved out of `ts` cannot end up in a copy:
  // a path leading back to this state meets the same COPY_TRANS again and fails as a cycle.
  void expand(std::vector<Transition>& ts) {
    if (!has_copy_trans(ts)) return;
    std::vector<Transition> out;
    out.reserve(ts.size());
    for (Transition& t : ts) {
      if (const auto* c = std::get_if<Dlg::CopyTrans>(&t.target))
        append_copies(*c, out);
      else
        out.push_back(std::move(t));
    }
    ts = std::move(out);
  }

 private:
  // Limit on how many states may be in the middle of being copied at once.
  static constexpr size_t max_depth = 1000;

  Compiler& compiler_;
  Load::Game& game_;
  std::vector<std::pair<std::string, int>> active_;  // the states being copied, outermost first
};

void expand_states(CopyTransExpander& x, std::vector<DialogueState>& states) {
  for (DialogueState& s : states) x.expand(s.transitions);
}

// I_C_T2: the interjection ends with the interrupted state's transitions without their
// actions; the first one's action goes with the jump into the interjection instead.
void copy_interrupted_transitions(CopyTransExpander& x, ChainRecord& r) {
  std::vector<Transition> copies;
  // Goes through append_copies like an ordinary COPY_TRANS, so transitions that the interrupted
  // state itself copies are expanded as well.
  int state = x.append_copies(Dlg::CopyTrans{r.dialogue, r.label}, copies);
  if (copies.empty()) {
    r.final_transitions.clear();
    return;
  }
  // Must be taken before the actions are reset below. build_chain later puts it on the jump into
  // the interjection, after the SetGlobal.
  r.entry_action = copies.front().action.optional();
  for (const Transition& t : copies) {
    if (t.action != r.entry_action) {
      Util::print_log_or_console(
          "WARNING: I_C_T2: the interjection point (%s %d) has transitions with different "
          "actions; the first one's is used\n",
          r.dialogue.c_str(), state);
      break;
    }
  }
  for (Transition& t : copies) t.action.reset();
  r.final_transitions = std::move(copies);
}

// The new dialogues' states are expanded where they stand, in the batch, so that later
// COPY_TRANS of the batch copy the expanded transitions.
void process_copy_trans(Compiler& compiler, Load::Game& game, std::vector<DAction>& actions) {
  // Runs before the actions, so a COPY_TRANS sees neither states that APPEND or REPLACE of this
  // batch will bring in nor transitions that EXTEND will add.
  CopyTransExpander x(compiler, game);
  for (DAction& a : actions) {
    std::visit(
        [&](auto& v) {
          using T = std::decay_t<decltype(v)>;
          // The states were moved into the batch at registration and the action kept only the
          // name, so they have to be reached through the batch.
          if constexpr (std::is_same_v<T, BeginDialogue>)
            expand_states(x, batch_entry(compiler, v.dialogue.name).states);
          else if constexpr (std::is_same_v<T, AppendStates> || std::is_same_v<T, ReplaceStates>)
            expand_states(x, v.states);
          else if constexpr (std::is_same_v<T, ExtendTop> || std::is_same_v<T, ExtendBottom>)
            x.expand(v.transitions);
          else if constexpr (std::is_same_v<T, Chain>) {
            if (v.chain.copied_actions_stay)
              copy_interrupted_transitions(x, v.chain);
            else
              x.expand(v.chain.final_transitions);
          }
        },
        a);
  }
}

// ---- the actions ----------------------------------------------------------------------

void extend(Dialogue& d, const std::vector<std::string>& labels, int position,
            const std::vector<Transition>& ts, bool top) {
  const char* what = top ? "EXTEND_TOP" : "EXTEND_BOTTOM";
  for (const std::string& label : labels) {
    // An out-of-range state is skipped with a warning here, while existing_state_number would
    // fail. A symbolic label that cannot be resolved still fails in resolve_in.
    int i = resolve_in(d, label);
    int n = static_cast<int>(d.states.size());
    if (i < 0 || i >= n) {
      Util::print_log_or_console("WARNING: %s state #%d out of range 0-%d, SKIPPED\n", what, i, n);
      continue;
    }
    std::vector<Transition>& old = d.states[static_cast<size_t>(i)].transitions;
    int m = static_cast<int>(old.size());
    int split;
    if (position == 0) {
      split = top ? 0 : m;
    } else {
      if (position < 0) Util::fail("%s #position must be non-negative", what);
      int p = position;
      // A position at or past the end is pulled back to m - 1. With three transitions, position 5
      // becomes 2, which inserts before the last one for EXTEND_TOP and after the first one for
      // EXTEND_BOTTOM.
      if (p >= m) {
        Util::print_log_or_console("WARNING: %s #position %d out of range 0-%d\n", what, p, m);
        p = m - 1;
      }
      // A state without transitions: the new ones become all it has.
      split = m == 0 ? 0 : top ? p : m - p;
    }
    // `position` counts from the top for EXTEND_TOP and from the bottom for EXTEND_BOTTOM: with
    // three transitions and position 1, the new ones go in at index 1 or at index 2. Each labelled
    // state gets its own copies, in the order written.
    old.insert(old.begin() + split, ts.begin(), ts.end());
  }
}

void replace_states(Dialogue& d, std::vector<DialogueState>& states) {
  for (DialogueState& s : states) {
    // Resolved one at a time against the states as they now are. The number of states does not
    // change, so targets that are already state numbers keep pointing at the same places.
    int i = resolve_in(d, s.label);
    int n = static_cast<int>(d.states.size());
    if (i >= 0 && i < n)
      d.states[static_cast<size_t>(i)] = std::move(s);
    else
      Util::print_log_or_console("WARNING: REPLACE %d out of range 0-%d\n", i, n);
  }
}

// Puts `second` on a new line after `first`. The trigger actions pass the added trigger as
// `first`, so it stands ahead of the existing one.
std::string then_line(std::string_view first, std::string_view second) {
  std::string joined;
  joined.reserve(first.size() + 2 + second.size());
  joined.append(first).append("\r\n").append(second);
  return joined;
}

// Two actions run one after the other (either may be absent).
std::optional<std::string> join_actions(const std::optional<std::string>& first,
                                        const std::optional<std::string>& second) {
  if (first && second) return *first + "\n" + *second;
  return first ? first : second;
}

// Makes one state per line, adds it to its dialogue, and links the states by label. All places and
// labels are worked out before any state is built, because a line can jump several lines ahead.
// For an interjection the interrupted state then gets a guarded jump to the first line.
void build_chain(const Compiler& compiler, ChainLabels& labels, ChainRecord& r) {
  const bool interjection = r.interject_variable.has_value();
  if (r.lines.empty())
    Util::fail("%s [%s] state [%s] has no lines", interjection ? "INTERJECT" : "CHAIN",
               r.dialogue.c_str(), r.label.c_str());
  const size_t count = r.lines.size();
  // Where each line's state goes, and its label.
  std::vector<std::string> dialogue(count), label(count);
  for (size_t k = 0; k < count; ++k) {
    // The first state of a CHAIN has the label and dialogue its author wrote. In an interjection
    // those name the interrupted state, so its first line goes to its speaker under a generated
    // label like the rest.
    if (k == 0 && !interjection) {
      dialogue[k] = r.dialogue;
      label[k] = r.label;
    } else {
      dialogue[k] = r.lines[k].speaker;
      label[k] = labels.next();
    }
  }
  for (size_t k = 0; k < count; ++k) {
    const ChainLine& line = r.lines[k];
    // Line k leads to line k+1, and past every conditional line to the one after it.
    std::vector<size_t> jumps;
    // Stays true when no unconditional line follows, since every later line may then be passed
    // over. This always holds for the last line, and for earlier ones too when the chain ends in
    // conditional lines.
    bool reaches_end = true;
    for (size_t j = k + 1; j < count; ++j) {
      jumps.push_back(j);
      if (!r.lines[j].trigger) {
        reaches_end = false;
        break;
      }
    }
    std::vector<Transition> ts;
    if (reaches_end) {
      for (const Transition& f : r.final_transitions) {
        // Copied rather than moved, because several lines may reach the end and each needs its own
        // set. The line's action runs after the one the final transition already has.
        Transition t = Dlg::copy_transition(f);
        t.action = join_actions(f.action.optional(), line.action);
        ts.push_back(std::move(t));
      }
    }
    for (auto it = jumps.rbegin(); it != jumps.rend(); ++it) {
      Transition t = Dlg::make_transition(Dlg::ToLabel{dialogue[*it], label[*it]});
      t.trigger = r.lines[*it].trigger;
      t.action = line.action;
      ts.push_back(std::move(t));
    }
    DialogueState s = Dlg::make_state(line.say, label[k], std::move(ts));
    if (k == 0 && r.entry_trigger) {
      s.trigger = *r.entry_trigger;
      s.weight = r.entry_weight;
    }
    batch_entry(compiler, dialogue[k]).states.push_back(std::move(s));
  }
  if (interjection) {
    // With variable X and a first line conditioned on T, the jump's trigger is
    // Global("X","GLOBAL",0) T. Its action sets X to 1, so the trigger no longer holds after the
    // jump has been taken.
    const std::string& v = *r.interject_variable;
    const std::optional<std::string>& c = r.lines[0].trigger;
    Transition t = Dlg::make_transition(Dlg::ToLabel{dialogue[0], label[0]});
    t.trigger = Util::format("Global(\"%s\",\"GLOBAL\",0)%s", v.c_str(),
                             c ? (" " + *c).c_str() : "");
    t.action = join_actions(Util::format("SetGlobal(\"%s\",\"GLOBAL\",1)", v.c_str()),
                            r.entry_action);
    // Position 0 with `top` false appends the jump after all transitions the interrupted state has
    // at this moment, including those added by earlier actions.
    extend(batch_entry(compiler, r.dialogue), {r.label}, 0, {t}, false);
  }
}

void build_chain2(const Compiler& compiler, ChainLabels& labels, Chain2Record& r) {
  const size_t count = r.lines.size();
  std::vector<std::string> label(count);
  // All labels are made before any state, since line k has to name the label of line k + 1. The
  // first keeps the written entry label and the others are generated.
  for (size_t k = 0; k < count; ++k) label[k] = k == 0 ? r.entry_label : labels.next();
  for (size_t k = 0; k < count; ++k) {
    const bool last = k + 1 == count;
    // Each state links to the next line's speaker and label, and the last one to the written exit.
    // With no lines nothing is made, not even a link from entry to exit.
    DialogueState s = Dlg::make_link_state(r.lines[k].text, label[k],
                                           last ? r.exit_dialogue : r.lines[k + 1].speaker,
                                           last ? r.exit_label : label[k + 1]);
    batch_entry(compiler, r.lines[k].speaker).states.push_back(std::move(s));
  }
}

// Applies one action through std::visit, with an overload for each kind. Actions are taken by
// non-const reference because some overloads move their states into the dialogue, so an action can
// be run only once.
struct ActionRunner {
  const Compiler& compiler;
  ChainLabels& labels;
  // Nothing is left to do: the dialogue entered the batch when it was registered, and its
  // COPY_TRANS were expanded there.
  void operator()(BeginDialogue&) {}
  void operator()(AppendStates& a) {
    std::vector<DialogueState>& states = batch_entry(compiler, a.dialogue).states;
    for (DialogueState& s : a.states) states.push_back(std::move(s));
  }
  void operator()(ReplaceStates& a) {
    replace_states(batch_entry(compiler, a.dialogue), a.states);
  }
  void operator()(ExtendTop& a) {
    extend(batch_entry(compiler, a.dialogue), a.labels, a.position, a.transitions, true);
  }
  void operator()(ExtendBottom& a) {
    extend(batch_entry(compiler, a.dialogue), a.labels, a.position, a.transitions, false);
  }
  void operator()(ReplaceSay& a) {
    existing_state(batch_entry(compiler, a.dialogue), a.label, "REPLACE_SAY").say = a.text;
  }
  void operator()(SetWeight& a) {
    existing_state(batch_entry(compiler, a.dialogue), a.label, "SET_WEIGHT").weight = a.weight;
  }
  void operator()(AddStateTrigger& a) {
    Dialogue& d = batch_entry(compiler, a.dialogue);
    for (const std::string& label : a.labels) {
      DialogueState& s = existing_state(d, label, "ADD_STATE_TRIGGER");
      s.trigger = then_line(a.trigger, s.trigger);
    }
  }
  void operator()(ReplaceStateTrigger& a) {
    Dialogue& d = batch_entry(compiler, a.dialogue);
    for (const std::string& label : a.labels)
      existing_state(d, label, "REPLACE_STATE_TRIGGER").trigger = a.trigger;
  }
  void operator()(AddTransTrigger& a) {
    Dialogue& d = batch_entry(compiler, a.dialogue);
    for_transitions_at(d, a.labels, a.positions, "ADD_TRANS_TRIGGER", [&](Transition& t) {
      t.trigger = t.trigger ? then_line(a.trigger, *t.trigger) : a.trigger;
    });
  }
  void operator()(AddTransAction& a) {
    Dialogue& d = batch_entry(compiler, a.dialogue);
    // The added action comes after the existing one, whereas ADD_TRANS_TRIGGER puts its text in
    // front.
    for_transitions_at(d, a.labels, a.positions, "ADD_TRANS_ACTION",
                       [&](Transition& t) { t.action = join_actions(t.action.optional(), a.action); });
  }
  void operator()(ReplaceTriggerText& a) {
    // Built once, before any state is touched. Transitions without a trigger are passed over, so
    // the replacement never gives one to a transition that had none.
    Util::Regex re(a.pattern, false);
    for (DialogueState& s : batch_entry(compiler, a.dialogue).states) {
      s.trigger = re.replace_all(s.trigger, a.replacement);
      for (Transition& t : s.transitions)
        if (t.trigger) t.trigger = re.replace_all(*t.trigger, a.replacement);
    }
  }
  void operator()(ReplaceActionText& a) {
    Util::Regex re(a.pattern, false);
    for (DialogueState& s : batch_entry(compiler, a.dialogue).states)
      for (Transition& t : s.transitions)
        if (t.action) t.action = re.replace_all(*t.action, a.replacement);
  }
  void operator()(Chain2& a) { build_chain2(compiler, labels, a.chain); }
  void operator()(Chain& a) { build_chain(compiler, labels, a.chain); }
};

// ---- registration and loading ---------------------------------------------------------

void register_new_dialogues(Compiler& compiler, std::vector<DAction>& actions) {
  // Covers the whole batch before anything is loaded, so an action may patch a dialogue whose
  // BEGIN comes later or in another file. The find also sees dialogues still held from an earlier
  // compile.
  for (DAction& a : actions) {
    auto* begin = std::get_if<BeginDialogue>(&a);
    if (!begin) continue;
    const char* name = begin->dialogue.name.c_str();
    if (compiler.find(begin->dialogue.name)) {
      Util::print_console_and_log("BEGIN %s when %s is already loaded/created\n", name, name);
      Util::print_console_and_log(
          "(you should say BEGIN %s exactly once and before APPEND %s, etc.)\n", name, name);
      throw Util::Failure("invalid D file");
    }
    Util::print_log_or_console("Adding %s to internal list of available DLGs\n", name);
    auto d = std::make_shared<Dialogue>(std::move(begin->dialogue));
    begin->dialogue.name = d->name;  // the action still names its dialogue
    compiler.add(std::move(d));
  }
}

void load_patched_dialogues(Compiler& compiler, Load::Game& game,
                            const std::vector<DAction>& actions) {
  for (const DAction& a : actions) {
    std::visit(
        [&](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          // A new dialogue has nothing to load. Chains need the dialogue of every speaker besides
          // their own, since each line's state is added there; the last branch relies on the other
          // actions having a `dialogue` field.
          if constexpr (std::is_same_v<T, BeginDialogue>) {
          } else if constexpr (std::is_same_v<T, Chain2>) {
            compiler.ensure_dialogue(game, v.chain.dialogue);
            for (const Chain2Line& line : v.chain.lines) compiler.ensure_dialogue(game, line.speaker);
          } else if constexpr (std::is_same_v<T, Chain>) {
            compiler.ensure_dialogue(game, v.chain.dialogue);
            for (const ChainLine& line : v.chain.lines) compiler.ensure_dialogue(game, line.speaker);
          } else {
            compiler.ensure_dialogue(game, v.dialogue);
          }
        },
        a);
  }
}

// ---- the end of a batch ---------------------------------------------------------------

void resolve_strings(Strings::RunStrings& strings, Load::Game& game, Dialogue& d) {
  // Overwrites the source with a plain string number, so that after this step the spoken texts,
  // replies and journal entries of the dialogue are all numbers.
  auto resolve = [&](Strings::StringSource& s) {
    s = Strings::tlk_index(Strings::resolve_string(strings, game, s));
  };
  for (DialogueState& s : d.states) {
    resolve(s.say);
    for (Transition& t : s.transitions) {
      if (t.reply) resolve(*t.reply);
      if (t.journal) resolve(t.journal->text);
    }
  }
}

// Labels no longer change once the actions have run, so each dialogue's are indexed once.
class LabelResolver {
 public:
  explicit LabelResolver(const Compiler& compiler) : compiler_(compiler) {}
  int resolve(const std::string& name, const std::string& label) {
    // Cached by the name as spelled. Two spellings of one dialogue get two entries here but share
    // one label index, as that is keyed by the dialogue itself.
    auto named = names_.find(name);
    if (named == names_.end()) {
      Named n;
      if (std::shared_ptr<Dialogue> d = compiler_.find(name)) {
        auto it = indexes_.find(d.get());
        if (it == indexes_.end()) it = indexes_.emplace(d.get(), index_labels(*d)).first;
        // Keeping a pointer to the index is sound because std::unordered_map does not move its
        // elements when it grows.
        n = Named{d.get(), &it->second};
      }
      named = names_.emplace(name, n).first;
    }
    return resolve_in(named->second.dialogue, name, label, named->second.index);
  }

 private:
  // What a name as written leads to: the dialogue of the batch (null: one outside it) and
  // its labels.
  struct Named {
    const Dialogue* dialogue = nullptr;
    const LabelIndex* index = nullptr;
  };
  const Compiler& compiler_;
  std::unordered_map<const Dialogue*, LabelIndex> indexes_;
  std::unordered_map<std::string, Named> names_;
};

void resolve_labels(LabelResolver& labels, Dialogue& d) {
  for (DialogueState& s : d.states)
    for (Transition& t : s.transitions)
      if (auto* l = std::get_if<Dlg::ToLabel>(&t.target)) {
        // Worked out before the target is assigned: `l` points into `t.target`, and the assignment
        // destroys the label it holds. Other kinds of target are left as they are.
        const int n = labels.resolve(l->dialogue, l->label);
        t.target = Dlg::ToState{std::move(l->dialogue), n};
      }
}

}  // namespace

void Compiler::queue_actions(std::vector<DAction> actions) {
  for (DAction& a : actions) queue_.push_back(std::move(a));
}

// The pointers do not own anything; they last only while the batch or a taker of its dialogues
// holds them.
std::vector<Dlg::Dialogue*> Compiler::dialogues() const {
  std::vector<Dlg::Dialogue*> out;
  for (const auto& d : dialogues_) out.push_back(d.get());
  return out;
}

// by_name_ holds positions in dialogues_, so that list may only grow at its end or be emptied
// together with the map.
std::shared_ptr<Dlg::Dialogue> Compiler::find(const std::string& name) const {
  auto it = by_name_.find(Util::upper(name));
  return it == by_name_.end() ? nullptr : dialogues_[it->second];
}

// The position is read before the push, so it is that of the new element. emplace keeps an
// existing entry: with two dialogues of one name, find goes on returning the first although both
// are in the list.
void Compiler::add(std::shared_ptr<Dlg::Dialogue> d) {
  by_name_.emplace(Util::upper(d->name), dialogues_.size());
  dialogues_.push_back(std::move(d));
}

// The list and the name map are cleared together, as the moved-out pointers are null and the map's
// positions would lead to them. The queue is not touched.
void Compiler::take_dialogues(std::vector<std::shared_ptr<Dlg::Dialogue>>& into) {
  for (auto& d : dialogues_) into.push_back(std::move(d));
  dialogues_.clear();
  by_name_.clear();
}

void Compiler::clear() {
  queue_.clear();
  dialogues_.clear();
  by_name_.clear();
}

std::shared_ptr<const Dlg::Dialogue> Compiler::lookup_dialogue(Load::Game& game,
                                                               const std::string& name) {
  if (std::shared_ptr<Dialogue> d = find(name)) return d;
  return std::make_shared<const Dialogue>(read_from_game(game, name));
}

Dlg::Dialogue& Compiler::ensure_dialogue(Load::Game& game, const std::string& name) {
  if (std::shared_ptr<Dialogue> d = find(name)) return *d;
  // Read before it is added, so a dialogue that fails to load leaves the batch unchanged.
  add(std::make_shared<Dialogue>(read_from_game(game, name)));
  return *dialogues_.back();
}

int Compiler::resolve_label(const std::string& dialogue, const std::string& label) const {
  return resolve_in(find(dialogue).get(), dialogue, label, nullptr);
}

// Works on the list it is given and does not read the queue. A failure is reported and thrown on,
// but nothing is rolled back: the dialogues stay in the batch as far as they were changed.
void Compiler::compile(Load::Game& game, Strings::RunStrings& strings,
                       std::vector<DAction> actions) {
  Stats::time_section("preprocess", [&] {
    register_new_dialogues(*this, actions);
    load_patched_dialogues(*this, game, actions);
  });
  Stats::time_section("process copy_trans", [&] {
    try {
      process_copy_trans(*this, game, actions);
    } catch (...) {
      Util::print_console_and_log("ERROR: Cannot process COPY_TRANS\n");
      throw;
    }
  });
  Stats::time_section("process actions", [&] {
    ActionRunner run{*this, labels_};
    for (DAction& a : actions) std::visit(run, a);
  });
  // Made only after the actions have run, because it keeps label indexes that another added or
  // replaced state would make wrong. One resolver serves all dialogues, so each is indexed at most
  // once, however many others point into it.
  LabelResolver labels(*this);
  for (const std::shared_ptr<Dialogue>& d : dialogues_) {
    try {
      Stats::time_section("resolve strings", [&] {
        try {
          resolve_strings(strings, game, *d);
        } catch (...) {
          Util::print_console_and_log("ERROR: cannot resolve strings in %s\n", d->name.c_str());
          throw;
        }
      });
      Stats::time_section("resolve labels", [&] { resolve_labels(labels, *d); });
    } catch (...) {
      Util::print_console_and_log("ERROR: Cannot postprocess %s\n", d->name.c_str());
      throw;
    }
  }
}

}  // namespace Dc
