// Dialogues: the in-memory model that the D compiler edits and the D emitter prints, and
// the game's binary DLG V1.0 file read into it and written from it.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "foundation/output.h"
#include "strings/strings.h"

namespace Dlg {

using Strings::StringSource;

enum class JournalKind { journal_plain, journal_solved, journal_unsolved };

struct Journal {
  JournalKind kind = JournalKind::journal_plain;
  StringSource text;
  bool operator==(const Journal&) const = default;
};

// Where a transition leads.
struct Exit {  // ends the conversation
  bool operator==(const Exit&) const = default;
};
struct ToState {  // continue at state `state` of `dialogue`
  std::string dialogue;
  int state = 0;
  bool operator==(const ToState&) const = default;
};
struct ToLabel {  // continue at the state labelled `label` (only while D text is compiled)
  std::string dialogue;
  std::string label;
  bool operator==(const ToLabel&) const = default;
};
struct CopyTrans {  // stands for all transitions of that state (only while compiling)
  std::string dialogue;
  std::string label;
  bool operator==(const CopyTrans&) const = default;
};
using TransitionTarget = std::variant<Exit, ToState, ToLabel, CopyTrans>;

// Flag bits of a transition in the file.
inline constexpr int32_t flag_reply = 1;
inline constexpr int32_t flag_trigger = 2;
inline constexpr int32_t flag_action = 4;
inline constexpr int32_t flag_exit = 8;
inline constexpr int32_t flag_journal = 16;
inline constexpr int32_t flag_unsolved = 64;
inline constexpr int32_t flag_solved = 256;

// A part that most transitions lack, kept out of line so that those pay only a pointer.  It
// reads, assigns and compares as a std::optional of it does.
template <typename T>
class Seldom {
 public:
  Seldom() = default;
  Seldom(std::nullopt_t) {}
  Seldom(T value) : p_(std::make_unique<T>(std::move(value))) {}
  Seldom(const Seldom& other) : p_(other.p_ ? std::make_unique<T>(*other.p_) : nullptr) {}
  Seldom(Seldom&&) noexcept = default;
  Seldom& operator=(const Seldom& other) {
    if (this != &other) p_ = other.p_ ? std::make_unique<T>(*other.p_) : nullptr;
    return *this;
  }
  Seldom& operator=(Seldom&&) noexcept = default;
  Seldom& operator=(T value) {
    p_ = std::make_unique<T>(std::move(value));
    return *this;
  }
  Seldom& operator=(std::nullopt_t) {
    p_.reset();
    return *this;
  }
  bool has_value() const { return p_ != nullptr; }
  explicit operator bool() const { return p_ != nullptr; }
  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  void reset() { p_.reset(); }
  friend bool operator==(const Seldom& a, const Seldom& b) {
    return a.p_ ? b.p_ && *a.p_ == *b.p_ : !b.p_;
  }
  friend bool operator==(const Seldom& a, const T& b) { return a.p_ && *a.p_ == b; }

 private:
  std::unique_ptr<T> p_;
};

// Trigger or action code that a transition may have, kept as one block of its size and
// bytes, so that a transition pays a pointer for it (and nothing more without it).  The
// block never changes once made, so copies share it: the transitions of a dialogue mostly
// repeat a few conditions and actions, and hold one block of each between them.  It
// assigns and compares as a std::optional<std::string> does; its text reads as a view.
class Code {
 public:
  Code() = default;
  Code(std::nullopt_t) {}
  explicit Code(std::string_view text) { assign(text); }
  Code(const Code& other) noexcept : p_(other.p_) {
    if (p_) ++p_->users;
  }
  Code(Code&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ~Code() { release(); }
  Code& operator=(const Code& other) noexcept {
    Code copy(other);
    std::swap(p_, copy.p_);
    return *this;
  }
  Code& operator=(Code&& other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  Code& operator=(std::nullopt_t) { return *this = Code(); }
  Code& operator=(std::string_view text) { return *this = Code(text); }
  Code& operator=(const std::string& text) { return *this = Code(text); }
  Code& operator=(const char* text) { return *this = Code(text); }
  Code& operator=(const std::optional<std::string>& text) {
    return *this = text ? Code(*text) : Code();
  }
  bool has_value() const { return p_ != nullptr; }
  explicit operator bool() const { return p_ != nullptr; }
  std::string_view operator*() const { return {p_->bytes(), p_->size}; }
  std::optional<std::string> optional() const {
    return p_ ? std::optional<std::string>(std::string(**this)) : std::nullopt;
  }
  void reset() { *this = Code(); }
  friend bool operator==(const Code& a, const Code& b) {
    return a.p_ == b.p_ || (a && b && *a == *b);
  }
  friend bool operator==(const Code& a, const std::optional<std::string>& b) {
    return a ? b && *a == *b : !b;
  }

 private:
  struct Block {  // followed by the bytes
    uint32_t users;
    uint32_t size;
    char* bytes() { return reinterpret_cast<char*>(this + 1); }
  };
  void assign(std::string_view text);
  void release() noexcept {
    if (p_ && --p_->users == 0) ::operator delete(p_);
    p_ = nullptr;
  }
  Block* p_ = nullptr;  // null: no code
};

// The flags sit in the room the target leaves after its own fields.
struct Transition {
  [[no_unique_address]] TransitionTarget target = Exit{};
  int32_t flags = 0;  // bits not derived from the fields below
  std::optional<StringSource> reply;
  Seldom<Journal> journal;
  Code trigger;
  Code action;
  bool operator==(const Transition&) const = default;
};

struct DialogueState {
  StringSource say = Strings::TlkIndex{};
  std::vector<Transition> transitions;
  std::string trigger;        // "" when the state has none
  std::optional<int> weight;  // position of the trigger in the evaluation order
  std::string label;          // how D text names the state; loaded states: "0", "1", ...
  bool operator==(const DialogueState&) const = default;
};

struct Dialogue {
  std::string name;  // upper case, without extension
  std::vector<DialogueState> states;
  int32_t flags = 0;  // non-zero: the game treats the dialogue as non-pausing
  bool operator==(const Dialogue&) const = default;
};

// ---- transitions seen while loading -----------------------------------------------------
// Every transition of a loaded dialogue that leads to a state, for the "// from:" notes.
struct IncomingSource {
  std::string dialogue;  // the source dialogue (upper case)
  int state = 0;
  int transition = 0;  // index within the source state
  bool operator==(const IncomingSource&) const = default;
};

// What the DLG inputs of a run share on their way to D: the transitions recorded into
// each (dialogue, state), and the TRA numbers given so far by the text's display form.
struct DecompileNotes {
  std::map<std::pair<std::string, int>, std::vector<IncomingSource>> incoming;
  int tra_counter = 0;
  std::unordered_map<std::string, int> tra_numbers = std::unordered_map<std::string, int>(511);

  // Entries recorded for (target dialogue, target state), the one recorded last first.
  std::vector<IncomingSource> incoming_transitions(const std::string& dialogue, int state) const;
  void record_incoming_transition(const std::string& dialogue, int state, IncomingSource from);
};

// ---- reading and writing --------------------------------------------------------------
// Parses a DLG file (`name` in any case).  Never fails: a damaged file reads as an empty
// dialogue or with empty texts, after a warning.  Prints "[NAME.DLG] loaded".  Every
// transition that leads to a state is recorded in `incoming` when one is given.
Dialogue load_dialogue(const std::string& name, std::string_view bytes,
                       DecompileNotes* incoming = nullptr);
// The same reader for tools that must not draw a damaged file as a smaller one: it prints
// nothing and fails (Util::Failure, saying what is wrong) on any damage the lenient reader
// would warn about or read as an empty dialogue.
Dialogue load_dialogue_strictly(const std::string& name, std::string_view bytes);

// The file's bytes.  Sets every state's label to its number.  Fails on a model that
// cannot be written (symbolic targets, unresolved strings); then nothing is written.
std::string marshal_dialogue(Dialogue& dialogue);

// Writes the file to `output` and commits it, then prints the "saved" line.
void save_dialogue(Dialogue& dialogue, Util::AtomicFile& output);

// Trigger or action code with every ")" that a run of line breaks, tabs and blanks follows
// ending its line: the run becomes `line_end` (CR LF in files, a line feed in D text).
std::string end_lines_after_parens(std::string_view code, std::string_view line_end);

// ---- constructors used while D text is compiled -----------------------------------------
DialogueState make_state(StringSource say, std::string label,
                         std::vector<Transition> transitions);
DialogueState make_link_state(StringSource say, std::string label, std::string dialogue,
                              std::string target_label);
Transition make_transition(TransitionTarget target);
Transition copy_transition(const Transition& t);

}  // namespace Dlg
