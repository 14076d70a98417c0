// Where a text comes from (a string number, the text itself, or @N of the current
// translations), turning any of them into a string number, the queue of new strings, and
// the stack of translation tables.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "foundation/output.h"
#include "resources/tlk.h"

namespace Load {
struct Game;
}

namespace Strings {

struct TlkIndex {  // #N
  int number = 0;
  bool operator==(const TlkIndex&) const = default;
};
using LocalString = Tlk::LocalString;  // ~text~ [SOUND], optionally a female text too
struct TraRef {  // @N
  int number = 0;
  bool operator==(const TraRef&) const = default;
};

// A text given in place (~text~ [SOUND], and a female one).  It is never changed once made,
// so copies share it: a translation, the sources that name it and the queue of new strings
// hold one text between them, and the records that hold a source stay small (a source is
// the size of two pointers).  A text written alone without sound, as most are, is kept in
// one block with its bytes; any other keeps its LocalString beside the block.
class Literal {
 public:
  // One text for both, without sound.
  explicit Literal(std::string_view text);
  Literal(LocalString text);
  Literal(const Literal& o) noexcept : block_(o.block_) {
    if (block_) block_->users.fetch_add(1, std::memory_order_relaxed);
  }
  Literal(Literal&& o) noexcept : block_(std::exchange(o.block_, nullptr)) {}
  Literal& operator=(const Literal& o) noexcept {
    Literal copy(o);
    std::swap(block_, copy.block_);
    return *this;
  }
  Literal& operator=(Literal&& o) noexcept {
    std::swap(block_, o.block_);
    return *this;
  }
  ~Literal() {
    if (block_ && block_->users.fetch_sub(1, std::memory_order_acq_rel) == 1) release();
  }

  std::string_view male_text() const {
    return block_->full ? std::string_view(block_->full->male_text)
                        : std::string_view(block_->bytes(), block_->size);
  }
  const std::string& male_sound() const {
    return block_->full ? block_->full->male_sound() : no_sound;
  }
  std::string_view female_text() const {
    return block_->full ? std::string_view(block_->full->female_text()) : male_text();
  }
  const std::string& female_sound() const {
    return block_->full ? block_->full->female_sound() : no_sound;
  }
  bool has_own_female() const { return block_->full && block_->full->has_own_female(); }
  // The text as a LocalString of its own.
  LocalString operator*() const;

  // By what the texts say, however they are kept.
  friend bool operator==(const Literal& a, const Literal& b) {
    return a.block_ == b.block_ || same_texts(a, b);
  }
  friend bool operator==(const Literal& a, const LocalString& b) { return same_texts(a, b); }

 private:
  struct Block {  // followed by the bytes of a text kept in place
    std::atomic<uint32_t> users;
    uint32_t size;
    const LocalString* full;  // null: the text is the bytes, alone and without sound
    char* bytes() { return reinterpret_cast<char*>(this + 1); }
  };
  static bool same_texts(const Literal& a, const Literal& b) {
    return a.male_text() == b.male_text() && a.male_sound() == b.male_sound() &&
           a.female_text() == b.female_text() && a.female_sound() == b.female_sound();
  }
  static bool same_texts(const Literal& a, const LocalString& b) {
    return a.male_text() == b.male_text && a.male_sound() == b.male_sound() &&
           a.female_text() == b.female_text() && a.female_sound() == b.female_sound();
  }
  void release() noexcept;
  static inline const std::string no_sound;
  Block* block_ = nullptr;  // null only once moved from
};

using StringSource = std::variant<TlkIndex, Literal, TraRef>;

// The text a source gives in place; null for a number or @N.
inline const Literal* literal_of(const StringSource& source) {
  return std::get_if<Literal>(&source);
}

StringSource tlk_index(int n);
StringSource local_string(std::string male_text, std::string male_sound,
                          std::string female_text, std::string female_sound);
// One text: the female text and sound are the male ones.
StringSource local_string(std::string text, std::string sound = "");
StringSource tra_ref(int k);

// A string to add to the table(s), with the number given to it.
struct NewString {
  Literal text;
  int number = 0;
};

// @N = source.
using TranslationPair = std::pair<int, StringSource>;

// ---- the strings of a run -------------------------------------------------------------
// A translation table: every pair added, in the order added, and for each number the pair
// added last (the one its @N stands for).
class TranslationTable {
 public:
  void add(std::vector<TranslationPair> pairs);
  // The source added last for k; null when there is none.
  const StringSource* find(int k) const;
  // Every pair, by number, those of one number oldest first.
  std::vector<TranslationPair> pairs_by_number() const;

 private:
  void index(int k, uint32_t at);
  std::vector<TranslationPair> pairs_;
  // Open addressing by number: 1 + the place in pairs_ of the pair added last, 0 when free.
  std::vector<std::pair<int, uint32_t>> slots_;
  size_t numbers_ = 0;
};

// The queued strings by a hash of all four fields, so that queueing stays linear: open
// addressing, each slot the low 32 bits of a hash (which choose the slot, in a table of
// any size the queue can have) and 1 + the place in the queue (0 when free).
class QueuedStringIndex {
 public:
  // The place in `queue` of the string equal to `text`, whose hash is `hash`.
  std::optional<size_t> find(const std::vector<NewString>& queue, const Literal& text,
                             size_t hash) const;
  void add(size_t hash, size_t at);
  void clear() {
    slots_.clear();
    used_ = 0;
  }

 private:
  struct Slot {
    uint32_t hash = 0;
    uint32_t at = 0;
  };
  void place(Slot slot);
  std::vector<Slot> slots_;
  size_t used_ = 0;
};

// What a run keeps of strings: the stack of translation tables and the queue of new
// strings with the next number to give out.
struct RunStrings {
  std::vector<TranslationTable> translations = std::vector<TranslationTable>(1);
  std::vector<NewString> queue;
  QueuedStringIndex queued_by_hash;
  int next_number = 0;
};

// What a source being read resolves its strings against: a game, and the strings of the
// run (its translations for @N, its queue for new texts).
struct Resolver {
  Load::Game& game;
  RunStrings& strings;
};

// ---- strings to add -----------------------------------------------------------------
// The queue (strings.queue) is in the order queued.
std::vector<LocalString> new_string_texts(const RunStrings& strings);
void clear_new_strings(RunStrings& strings);
// Forgets the strings queued after the first `count` (those of a component that failed);
// their numbers are given out again.
void drop_new_strings_from(RunStrings& strings, size_t count);

// ---- resolution ---------------------------------------------------------------------
int resolve_string(RunStrings& strings, Load::Game& game, const StringSource& source);
// Overwrites existing entry n of the table(s) of the game a source being read resolves
// its strings against; without one it fails ("no game loaded").
void set_string(const Resolver* resolving, int n, const StringSource& source);
std::string display_text(const RunStrings& strings, Load::Game& game,
                         const StringSource& source);

// ---- translations (the innermost table of strings.translations) ---------------------
void add_translations(RunStrings& strings, std::vector<TranslationPair> pairs);
void push_empty_translations(RunStrings& strings);
void push_copied_translations(RunStrings& strings);
void pop_translations(RunStrings& strings);
// The source the current translations give for k (the one added last), if any.
std::optional<StringSource> find_translation(const RunStrings& strings, int k);
// Every pair of the current table, hidden ones included.
std::vector<TranslationPair> current_translation_pairs(const RunStrings& strings);
void test_translations(RunStrings& strings, Load::Game& game, Util::Output& output);

}  // namespace Strings
