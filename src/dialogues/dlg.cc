/*
 * Converts dialogues between the bytes of a DLG V1.0 file and the Dialogue model. Reading goes
 * through Reader, which checks positions and limits how much data is taken; the lenient entry
 * point falls back to empty results on damage, the strict one throws. Writing has two steps:
 * plan_dialogue validates the model, orders the state triggers and computes offsets, then
 * write_dialogue emits header, tables and texts in the order the plan assumed. Text sizes and text
 * bytes come from the same walker, so the offsets match what is written.
 */
#include "dialogues/dlg.h"

#include <algorithm>

#include "foundation/binary.h"
#include "foundation/failure.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/output.h"
#include "foundation/stats.h"

namespace Dlg {

namespace {

constexpr std::string_view signature = "DLG V1.0";
// The 8 bytes of the signature and eleven 4-byte fields: 8 + 44 = 52.
constexpr size_t header_size = 52;
constexpr size_t state_size = 16;
// Five 4-byte fields, an 8-byte dialogue name and a 4-byte state number: 20 + 8 + 4 = 32.
constexpr size_t transition_size = 32;
constexpr size_t text_entry_size = 8;

// Changes ASCII letters only, whatever the locale; other bytes stay as they are.
std::string upper_case(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Reads one DLG file.  Offsets are 32-bit numbers from the file; every position is
// computed in 64 bits and checked against the buffer before it is read.
class Reader {
 public:
  // The reader keeps a view of the bytes, so they must outlive it. The budget is four times the
  // file plus 1 MiB: a file of 1000 bytes may yield up to 4000 + 1048576 bytes of records and
  // texts.
  Reader(std::string upper, std::string_view bytes, bool strict, DecompileNotes* incoming)
      : upper_(std::move(upper)),
        b_(bytes),
        strict_(strict),
        incoming_(incoming),
        budget_(4 * bytes.size() + (1u << 20)) {}

  int32_t field(long long off) const {
    // A negative offset has to be caught before the cast, which would turn it into a huge
    // position.
    if (off < 0) throw Util::InvalidArgument("index out of bounds");
    return Util::get_i32le(b_, static_cast<size_t>(off));
  }

  // Entry k of the trigger or action table at `table`; "" after a warning when the entry or
  // its text lies outside the file.
  std::string text(long long table, int32_t k) {
    // The index is widened before it is scaled, so a wild k from the file cannot overflow; it
    // gives a position that the next test turns down.
    long long entry = table + static_cast<long long>(text_entry_size) * k;
    long long size = static_cast<long long>(b_.size());
    if (entry >= 0 && entry + 8 <= size) {
      long long off = Util::get_i32le(b_, static_cast<size_t>(entry));
      long long len = Util::get_i32le(b_, static_cast<size_t>(entry) + 4);
      // Written as len <= size - off, with off already known to be within the file. A text of
      // length 0 may sit exactly at the end.
      if (off >= 0 && len >= 0 && off <= size && len <= size - off) {
        spend(static_cast<size_t>(len));
        return std::string(b_.substr(static_cast<size_t>(off), static_cast<size_t>(len)));
      }
    }
    if (strict_)
      throw Util::Failure(Util::format("trigger/action %d lies outside the file", k));
    Util::print_log_or_console("WARNING: %s has an invalid trigger/action (%d), defaulting to \"\"\n",
                               upper_.c_str(), k);
    return "";
  }

  // States may share transitions and texts; what they make of the file is bounded by a
  // few times its size, so that a small damaged file cannot ask for gigabytes.
  void spend(size_t n) {
    // Thrown in lenient mode too, where read_dialogue catches it and drops the states. Comparing
    // before subtracting keeps the unsigned budget from wrapping around.
    if (n > budget_)
      throw Util::Failure("the file's states and transitions refer to more data than it holds");
    budget_ -= n;
  }

  const std::string upper_;
  const std::string_view b_;
  const bool strict_;  // damage fails instead of being warned about
  DecompileNotes* const incoming_;  // receives the transitions into states, if given

 private:
  size_t budget_;
};

}  // namespace

// ---- reading ------------------------------------------------------------------------

namespace {

// The fields the reader needs. The file's own counts of transitions, triggers and actions are not
// among them: entries are checked against the size of the file instead.
struct Header {
  int32_t states, state_table, transition_table, state_triggers, transition_triggers,
      actions, flags;
};

// index is the transition's place in the whole table, j its place within the state; j serves only
// to say where an incoming transition comes from.
Transition read_transition(Reader& r, const Header& h, long long index, int state, int j) {
  long long at = h.transition_table + static_cast<long long>(transition_size) * index;
  r.spend(transition_size);
  int32_t f = r.field(at);
  int32_t reply = r.field(at + 4);
  int32_t journal = r.field(at + 8);
  int32_t trigger = r.field(at + 12);
  int32_t action = r.field(at + 16);
  // The name is not read through field(), so the whole record is checked first. The reads above
  // have already ruled out a negative position.
  if (at + 32 > static_cast<long long>(r.b_.size())) throw Util::InvalidArgument("index out of bounds");
  std::string target_name = Util::get_cstring(r.b_, static_cast<size_t>(at + 20), 8);
  int32_t target_state = r.field(at + 28);

  Transition t;
  JournalKind kind = JournalKind::journal_plain;
  // Unsolved wins when both bits are set. The solved bit then stays in f, ends up in t.flags, and
  // is written back from there.
  if (f & flag_unsolved) {
    kind = JournalKind::journal_unsolved;
    f &= ~flag_unsolved;
  } else if (f & flag_solved) {
    kind = JournalKind::journal_solved;
    f &= ~flag_solved;
  }
  if (f & flag_exit) {
    t.target = Exit{};
  } else {
    std::string n = upper_case(target_name);
    // Must come before the next line, which moves the name away.
    if (r.incoming_) r.incoming_->record_incoming_transition(n, target_state, {r.upper_, state, j});
    t.target = ToState{std::move(n), target_state};
  }
  // The flag decides whether a text exists. Without it the index is ignored, so a stray number
  // there does no harm.
  if (f & flag_action) t.action = r.text(h.actions, action);
  if (f & flag_trigger) t.trigger = r.text(h.transition_triggers, trigger);
  if (f & flag_journal) t.journal = Journal{kind, Strings::tlk_index(journal)};
  if (f & flag_reply) t.reply = Strings::tlk_index(reply);
  // The bits removed here are implied by the target and the optional parts; write_dialogue sets
  // them again from those. Other bits pass through unchanged.
  t.flags = f & ~(flag_reply | flag_trigger | flag_action | flag_exit | flag_journal);
  return t;
}

}  // namespace

namespace {

// The reader behind both entry points.  Lenient, it reads damage as an empty dialogue or
// empty texts after a warning; strict, it prints nothing and fails with what it found.
Dialogue read_dialogue(const std::string& name, std::string_view bytes, bool strict,
                       DecompileNotes* incoming) {
  Stats::Section timing("unmarshal DLG");
  Dialogue d;
  d.name = upper_case(name);
  if (bytes.size() < signature.size() || bytes.substr(0, signature.size()) != signature) {
    if (strict) throw Util::Failure("not a DLG V1.0 file");
    return d;
  }
  if (bytes.size() < header_size) {
    if (strict) throw Util::Failure("not a valid DLG file (too small)");
    Util::print_console_only("WARNING: %s is not a valid DLG file (too small)", d.name.c_str());
    return d;
  }
  Reader r(d.name, bytes, strict, incoming);
  // Offsets 16, 28, 36 and 44 are passed over: they hold the counts of transitions, state
  // triggers, transition triggers and actions, as write_dialogue lays them out.
  Header h{Util::get_i32le(bytes, 8),  Util::get_i32le(bytes, 12), Util::get_i32le(bytes, 20),
           Util::get_i32le(bytes, 24), Util::get_i32le(bytes, 32), Util::get_i32le(bytes, 40),
           Util::get_i32le(bytes, 48)};
  // Lenient reading lets a negative number through, and the loop below then runs zero times.
  if (strict && h.states < 0) throw Util::Failure("negative number of states");
  d.flags = h.flags;
  // Declared outside the try block so that the handlers can name the state being read.
  int i = 0;
  try {
    for (; i < h.states; ++i) {
      long long at = h.state_table + static_cast<long long>(state_size) * i;
      // Charged before the state is built, so a state count far beyond the file's size runs out of
      // budget or file instead of filling memory.
      r.spend(state_size);
      DialogueState s;
      int32_t say = r.field(at);
      int32_t first = r.field(at + 4);
      int32_t count = r.field(at + 8);
      int32_t trigger = r.field(at + 12);
      if (strict && count < 0) throw Util::Failure("negative number of transitions");
      for (int32_t j = 0; j < count; ++j)
        s.transitions.push_back(
            read_transition(r, h, static_cast<long long>(first) + j, i, static_cast<int>(j)));
      // A negative index, such as the -1 that write_dialogue stores, means no trigger.
      if (trigger >= 0) s.trigger = r.text(h.state_triggers, trigger);
      // The trigger's place in the table is the order of evaluation, so it is kept as the weight.
      // If states 0 and 1 have triggers 1 and 0, their weights are 1 and 0, and plan_dialogue puts
      // state 1 first again.
      if (!s.trigger.empty()) s.weight = trigger;
      s.label = std::to_string(i);
      s.say = Strings::tlk_index(say);
      d.states.push_back(std::move(s));
    }
  } catch (const std::exception& e) {
    if (strict) {
      // A Failure gives its bare message, to be wrapped with the state number; other exceptions
      // are described in full.
      auto* f = dynamic_cast<const Util::Failure*>(&e);
      throw Util::Failure(Util::format("problem loading state %d: %s", i,
                                       f ? f->message().c_str() : Util::describe(e).c_str()));
    }
    Util::print_console_and_log("ERROR: problem loading state %d: %s\n", i,
                                Util::describe(e).c_str());
    // One bad state discards them all, including those already read, so a caller gets a whole
    // dialogue or one with just its name.
    d.states.clear();
    d.flags = 0;
  }
  timing.done();
  if (!strict) Util::print_log_or_console("[%s.DLG] loaded\n", name.c_str());
  return d;
}

}  // namespace

Dialogue load_dialogue(const std::string& name, std::string_view bytes,
                       DecompileNotes* incoming) {
  return read_dialogue(name, bytes, false, incoming);
}

// No notes are passed, so strict loading records no incoming transitions.
Dialogue load_dialogue_strictly(const std::string& name, std::string_view bytes) {
  return read_dialogue(name, bytes, true, nullptr);
}

// Puts the header and the bytes in one allocation, with a first user already counted. p_ is
// overwritten without a look at its old value, so this is for a Code that holds no block yet. The
// limit keeps header and text together within 32 bits.
void Code::assign(std::string_view text) {
  if (text.size() > UINT32_MAX - sizeof(Block)) throw Util::Failure("code too long");
  const uint32_t n = static_cast<uint32_t>(text.size());
  p_ = static_cast<Block*>(::operator new(sizeof(Block) + n));
  p_->users = 1;
  p_->size = n;
  // Skipped for an empty text, whose data pointer may be null.
  if (n) std::memcpy(p_->bytes(), text.data(), n);
}

// ---- writing ------------------------------------------------------------------------

namespace {

bool is_blank(char c) { return c == '\r' || c == '\n' || c == '\t' || c == ' '; }

// Calls `piece` with the parts of end_lines_after_parens(code, line_end) in order.
template <typename F>
void walk_lines_ended(std::string_view code, std::string_view line_end, F&& piece) {
  // A run of blanks after a ")" becomes one line end; blanks elsewhere stay. "A()  B()" yields
  // "A()", the line end, "B()". With no blank after the ")" nothing is added, so "F(G())" comes
  // out unchanged.
  size_t i = 0;
  while (i < code.size()) {
    const size_t paren = code.find(')', i);
    if (paren == std::string_view::npos) break;
    size_t k = paren + 1;
    while (k < code.size() && is_blank(code[k])) ++k;
    piece(code.substr(i, paren + 1 - i));
    if (k > paren + 1) piece(line_end);
    i = k;
  }
  // What follows the last ")" and its blanks, or the whole code when it has no ")".
  if (i < code.size()) piece(code.substr(i));
}

void append_lines_ended(std::string& out, std::string_view code, std::string_view line_end) {
  walk_lines_ended(code, line_end, [&](std::string_view p) { out.append(p); });
}

// The size of a trigger or action once written to the file.
long long stored_size(std::string_view code) {
  long long n = 0;
  // Must use the same line end as Sink::code, or the offsets in the tables would no longer match
  // the texts.
  walk_lines_ended(code, "\r\n", [&](std::string_view p) { n += static_cast<long long>(p.size()); });
  return n;
}

}  // namespace

std::string end_lines_after_parens(std::string_view code, std::string_view line_end) {
  std::string out;
  // The extra room is a guess; a single blank grows to a two-byte line end, and the string expands
  // if needed.
  out.reserve(code.size() + 8);
  append_lines_ended(out, code, line_end);
  return out;
}

namespace {

// The file stores strings by number alone, so text that has not been given a number yet is a
// failure.
int32_t string_number(const StringSource& s) {
  if (auto* t = std::get_if<Strings::TlkIndex>(&s)) return t->number;
  if (Strings::literal_of(s)) throw Util::Failure("tlk_ify: ls");
  throw Util::Failure("tlk_ify: ts");
}

// Where everything goes in the file: the header and the tables have their sizes from the
// counts, and the texts follow them in the order they are listed (state triggers, then the
// triggers and actions of the transitions in turn).  Making the plan checks that the
// model can be written, so that writing it fails only when the output does.
struct Plan {
  // Counts and offsets are 64-bit so that the sums cannot wrap before the final size check.
  long long states = 0, transitions = 0, strig = 0, ttrig = 0, actions = 0;
  long long trans_at = 0, strig_at = 0, ttrig_at = 0, action_at = 0, text_at = 0;
  long long transition_texts_at = 0;  // the first trigger or action of a transition
  long long size = 0;                 // of the whole file
  std::vector<size_t> strig_order;    // the states with a trigger, in evaluation order
  std::vector<int32_t> strig_index;   // each state's entry in that order, or -1
};

// Changes its argument: states are relabelled with their positions.
Plan plan_dialogue(Dialogue& d) {
  Plan p;
  for (size_t i = 0; i < d.states.size(); ++i) d.states[i].label = std::to_string(i);
  for (const DialogueState& s : d.states) {
    // Called for its exception alone; the number is fetched again when writing.
    string_number(s.say);
    p.transitions += static_cast<long long>(s.transitions.size());
    for (const Transition& t : s.transitions) {
      if (std::holds_alternative<ToLabel>(t.target))
        throw Util::Failure("emit_dlg symbolic transition");
      if (std::holds_alternative<CopyTrans>(t.target)) throw Util::Failure("unresolved COPY_TRANS");
      if (t.reply) string_number(*t.reply);
      if (t.journal) string_number(t.journal->text);
      if (t.trigger) ++p.ttrig;
      if (t.action) ++p.actions;
    }
  }
  p.states = static_cast<long long>(d.states.size());
  // For 2 states, 3 transitions, 1 state trigger and 1 transition trigger: the transitions start
  // at 52 + 32 = 84, the state triggers at 84 + 96 = 180, the transition triggers at 188, and the
  // actions and texts both at 196.
  p.trans_at = header_size + static_cast<long long>(state_size) * p.states;
  p.strig_at = p.trans_at + static_cast<long long>(transition_size) * p.transitions;

  // State triggers in evaluation order: weighted states by weight, then the other states
  // with a trigger by number, then those without (which have no entry).
  for (size_t i = 0; i < d.states.size(); ++i)
    if (d.states[i].weight || !d.states[i].trigger.empty()) p.strig_order.push_back(i);
  // Stability matters: states of equal weight, and those without one, stay in order of their
  // number.
  std::stable_sort(p.strig_order.begin(), p.strig_order.end(), [&](size_t a, size_t b) {
    const DialogueState &sa = d.states[a], &sb = d.states[b];
    if (sa.weight.has_value() != sb.weight.has_value()) return sa.weight.has_value();
    // Here both states have a weight or neither has. Without weights the answer is false, which
    // makes them equal.
    return sa.weight && *sa.weight < *sb.weight;
  });
  // A state may have a weight but no trigger; it gets no entry and keeps the index -1.
  std::erase_if(p.strig_order, [&](size_t i) { return d.states[i].trigger.empty(); });
  p.strig = static_cast<long long>(p.strig_order.size());
  p.strig_index.assign(d.states.size(), -1);
  for (size_t k = 0; k < p.strig_order.size(); ++k)
    p.strig_index[p.strig_order[k]] = static_cast<int32_t>(k);

  p.ttrig_at = p.strig_at + static_cast<long long>(text_entry_size) * p.strig;
  p.action_at = p.ttrig_at + static_cast<long long>(text_entry_size) * p.ttrig;
  p.text_at = p.action_at + static_cast<long long>(text_entry_size) * p.actions;
  // Adds up the texts in the order write_dialogue emits them.
  long long end = p.text_at;
  for (size_t i : p.strig_order) end += stored_size(d.states[i].trigger);
  p.transition_texts_at = end;
  for (const DialogueState& s : d.states)
    for (const Transition& t : s.transitions) {
      if (t.trigger) end += stored_size(*t.trigger);
      if (t.action) end += stored_size(*t.action);
    }
  // Offsets are stored as signed 32-bit numbers, so no position may exceed 2147483647.
  if (end > 0x7fffffffLL) throw Util::Failure("dialogue too large for a DLG file");
  p.size = end;
  return p;
}

// Bytes on their way to an output, passed on in large pieces.
class Sink {
 public:
  Sink(Util::Output& out, long long size) : out_(out) {
    // The 4096 bytes beyond a piece leave room for the record that fills it, since the buffer is
    // passed on after a record and not within one. A small file reserves just its own size.
    buf_.reserve(std::min(piece + 4096, static_cast<size_t>(size)));
  }
  void i32(long long v) {
    // Keeps the low 32 bits, lowest byte first, on any host: -1 becomes four bytes of 0xFF.
    const uint32_t u = static_cast<uint32_t>(static_cast<unsigned long long>(v));
    const char b[4] = {char(u), char(u >> 8), char(u >> 16), char(u >> 24)};
    buf_.append(b, 4);
  }
  void bytes(std::string_view b) { buf_.append(b); }
  void code(std::string_view c) { append_lines_ended(buf_, c, "\r\n"); }
  // Called between records.
  void pass_on_when_full() {
    if (buf_.size() >= piece) pass_on();
  }
  // Has to be called once at the end as well, because the destructor does not write what is left.
  void pass_on() {
    if (!buf_.empty()) out_.write(buf_);
    buf_.clear();
  }

 private:
  static constexpr size_t piece = Util::AtomicFile::piece_size;
  Util::Output& out_;
  std::string buf_;
};

// The plan must have been made from this same dialogue, unchanged since: offsets and trigger
// entries are taken from it unchecked.
void write_dialogue(const Dialogue& d, const Plan& p, Util::Output& output) {
  Sink out(output, p.size);
  out.bytes(signature);
  // The state table follows the header directly, so the header's size is also that table's offset.
  for (long long v : {p.states, static_cast<long long>(header_size), p.transitions, p.trans_at,
                      p.strig_at, p.strig, p.ttrig_at, p.ttrig, p.action_at, p.actions,
                      static_cast<long long>(d.flags)})
    out.i32(v);

  // Index of the state's first transition. States with 2, 0 and 3 transitions get 0, 2 and 2.
  // Transitions that states shared in a file that was read are written once per state.
  long long first = 0;
  for (size_t i = 0; i < d.states.size(); ++i) {
    const DialogueState& s = d.states[i];
    out.i32(string_number(s.say));
    out.i32(first);
    out.i32(static_cast<long long>(s.transitions.size()));
    out.i32(p.strig_index[i]);
    first += static_cast<long long>(s.transitions.size());
    out.pass_on_when_full();
  }

  // Running entry numbers. They match the text tables below because both loops visit the
  // transitions in the same order.
  long long ttrig = 0, actions = 0;
  for (const DialogueState& s : d.states)
    for (const Transition& t : s.transitions) {
      int32_t f = t.flags;
      if (t.reply) f |= flag_reply;
      if (t.trigger) f |= flag_trigger;
      if (t.action) f |= flag_action;
      if (std::holds_alternative<Exit>(t.target)) f |= flag_exit;
      if (t.journal) {
        f |= flag_journal;
        if (t.journal->kind == JournalKind::journal_solved) f |= flag_solved;
        if (t.journal->kind == JournalKind::journal_unsolved) f |= flag_unsolved;
      }
      out.i32(f);
      out.i32(t.reply ? string_number(*t.reply) : 0);
      out.i32(t.journal ? string_number(t.journal->text) : 0);
      out.i32(t.trigger ? ttrig++ : 0);
      out.i32(t.action ? actions++ : 0);
      // Zero-filled, so a short name is padded. A name of 8 bytes has no terminator, and a longer
      // one is cut. An exit leaves the name and the state number zero.
      char name[8] = {};
      int state = 0;
      if (auto* to = std::get_if<ToState>(&t.target)) {
        to->dialogue.copy(name, sizeof name);
        state = to->state;
      }
      out.bytes(std::string_view(name, sizeof name));
      out.i32(state);
      out.pass_on_when_full();
    }

  // The text tables: each entry the place and size of its text.
  long long at = p.text_at;
  for (size_t i : p.strig_order) {
    const long long n = stored_size(d.states[i].trigger);
    out.i32(at);
    out.i32(n);
    at += n;
  }
  // Triggers and actions of transitions take turns among the texts.
  for (bool triggers : {true, false}) {
    // Each pass starts over and steps across triggers and actions alike, but lists one kind. From
    // 200, a transition with a trigger of 10 bytes and an action of 5, then one with a trigger of
    // 4, give trigger entries at 200 and 215 and an action entry at 210.
    at = p.transition_texts_at;
    for (const DialogueState& s : d.states)
      for (const Transition& t : s.transitions) {
        const long long trigger = t.trigger ? stored_size(*t.trigger) : 0;
        const long long action = t.action ? stored_size(*t.action) : 0;
        if (triggers && t.trigger) out.i32(at), out.i32(trigger);
        at += trigger;
        if (!triggers && t.action) out.i32(at), out.i32(action);
        at += action;
        out.pass_on_when_full();
      }
  }

  // The texts must come in the order the offsets were counted: state triggers as sorted, then
  // trigger before action for each transition.
  for (size_t i : p.strig_order) {
    out.code(d.states[i].trigger);
    out.pass_on_when_full();
  }
  for (const DialogueState& s : d.states)
    for (const Transition& t : s.transitions) {
      if (t.trigger) out.code(*t.trigger);
      if (t.action) out.code(*t.action);
      out.pass_on_when_full();
    }
  out.pass_on();
}

}  // namespace

std::string marshal_dialogue(Dialogue& dialogue) {
  const Plan p = plan_dialogue(dialogue);
  Util::TextOutput out;
  out.text.reserve(static_cast<size_t>(p.size));
  write_dialogue(dialogue, p, out);
  // The move is spelled out because a member of a local object is not moved implicitly on return.
  return std::move(out.text);
}

void save_dialogue(Dialogue& dialogue, Util::AtomicFile& output) {
  // Planned before any output, so a model that cannot be written throws with nothing sent to the
  // file.
  const Plan p = Stats::time_section("marshal DLG", [&] { return plan_dialogue(dialogue); });
  Stats::time_section("saving files", [&] {
    write_dialogue(dialogue, p, output);
    // Reached only when all writes succeeded; an exception on the way skips it.
    output.commit();
  });
  Util::print_log_or_console("[%s.DLG] saved\t%d states, %d trans, %d strig, %d ttrig, %d actions\n",
                             dialogue.name.c_str(), static_cast<int>(p.states),
                             static_cast<int>(p.transitions), static_cast<int>(p.strig),
                             static_cast<int>(p.ttrig), static_cast<int>(p.actions));
}

// ---- constructors -------------------------------------------------------------------

DialogueState make_state(StringSource say, std::string label,
                         std::vector<Transition> transitions) {
  // Trigger, weight and anything else not passed in keep their defaults.
  DialogueState s;
  s.say = std::move(say);
  s.label = std::move(label);
  s.transitions = std::move(transitions);
  return s;
}

DialogueState make_link_state(StringSource say, std::string label, std::string dialogue,
                              std::string target_label) {
  std::vector<Transition> ts;
  // The target is a label, which has to be resolved to a state number before saving: plan_dialogue
  // refuses a ToLabel.
  ts.push_back(make_transition(ToLabel{std::move(dialogue), std::move(target_label)}));
  return make_state(std::move(say), std::move(label), std::move(ts));
}

Transition make_transition(TransitionTarget target) {
  Transition t;
  t.target = std::move(target);
  return t;
}

Transition copy_transition(const Transition& t) { return t; }

// ---- incoming transitions -----------------------------------------------------------

std::vector<IncomingSource> DecompileNotes::incoming_transitions(const std::string& dialogue,
                                                                 int state) const {
  // Names are recorded in upper case, as read_transition makes them, so the lookup needs an
  // upper-case name too.
  auto it = incoming.find({dialogue, state});
  if (it == incoming.end()) return {};
  // Latest first: sources recorded as A, B, C come back as C, B, A.
  return std::vector<IncomingSource>(it->second.rbegin(), it->second.rend());
}

void DecompileNotes::record_incoming_transition(const std::string& dialogue, int state,
                                                IncomingSource from) {
  // The first source for a state creates its list.
  incoming[{dialogue, state}].push_back(std::move(from));
}

}  // namespace Dlg
