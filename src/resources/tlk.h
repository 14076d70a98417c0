// The string tables dialog.tlk and dialogf.tlk: reading, writing, display forms, finding
// an existing entry through the text index, appending and replacing entries.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/output.h"
#include "foundation/packed_text.h"

namespace Load {
struct Game;
}

namespace Tlk {

struct TlkEntry {
  uint16_t flags = 0;
  Util::PackedText sound_name;  // at most 8 bytes in a file
  int32_t volume_variance = 0;
  int32_t pitch_variance = 0;
  Util::PackedText text;
  bool operator==(const TlkEntry&) const = default;
};

// A string table.  A table read from a file keeps the file's texts in one block of memory
// (`storage`), which its entries' texts refer to; an entry copied out of it holds its own.
class Entries : public std::vector<TlkEntry> {
 public:
  using std::vector<TlkEntry>::vector;
  std::shared_ptr<const std::string> storage;
};

// A text a source wants stored, with its sound names; the female pair matters only when a
// female table is loaded.  Most texts have no sound and are written alone, standing for
// both: what they have besides the male text is kept apart only when there is some (the
// female pair only when it differs from the male one).
class LocalString {
 public:
  std::string male_text;

  LocalString() = default;
  // One text for both.
  explicit LocalString(std::string text, std::string sound = {});
  LocalString(std::string male, std::string male_snd, std::string female,
              std::string female_snd);
  LocalString(const LocalString& o)
      : male_text(o.male_text), extra_(o.extra_ ? std::make_unique<Extra>(*o.extra_) : nullptr) {}
  LocalString(LocalString&&) noexcept = default;
  LocalString& operator=(const LocalString& o) {
    if (this != &o) *this = LocalString(o);
    return *this;
  }
  LocalString& operator=(LocalString&&) noexcept = default;

  const std::string& male_sound() const { return extra_ ? extra_->male_sound : no_sound; }
  const std::string& female_text() const {
    return extra_ && extra_->own_female ? extra_->female_text : male_text;
  }
  const std::string& female_sound() const {
    return extra_ && extra_->own_female ? extra_->female_sound : male_sound();
  }
  // Whether a female pair of its own is kept (it then differs from the male one, unless
  // the male text was changed since).
  bool has_own_female() const { return extra_ && extra_->own_female; }
  void set_male_sound(std::string sound);
  void set_female(std::string text, std::string sound);

  // By what the texts say, however they are kept.
  friend bool operator==(const LocalString& a, const LocalString& b) {
    return a.male_text == b.male_text && a.male_sound() == b.male_sound() &&
           a.female_text() == b.female_text() && a.female_sound() == b.female_sound();
  }

 private:
  struct Extra {
    std::string male_sound;
    bool own_female = false;  // else the male pair stands for both
    std::string female_text, female_sound;
  };
  static inline const std::string no_sound;
  void drop_empty_extra();
  std::unique_ptr<Extra> extra_;  // null: no sound, and the male pair stands for both
};

// Entry numbers by text, the highest number first.  It describes a table as it was when
// last rebuilt: entries changed afterwards stay listed under their earlier text (candidates
// are always checked against the table).  The build itself waits for the first lookup; code
// that changes entries in place calls `Tlk::prepare_entry_change` first, which builds a
// pending index, so the wait shows nowhere.
class TextIndex {
 public:
  void mark_for_rebuild() { pending_ = true; }
  void freeze(const Entries& table) const {  // build now if a rebuild is pending
    if (pending_) build(table);
  }
  // The hash the index files a text under.
  static uint64_t hash(std::string_view text) { return std::hash<std::string_view>{}(text); }
  // Calls `accept(k)` for each number bound to `text`, highest first, until it returns
  // true; returns that number.
  template <typename F>
  std::optional<int> find(const Entries& table, std::string_view text, F&& accept) const {
    return find_hashed(table, hash(text), accept);
  }
  // The same for a text whose hash (`TextIndex::hash`) is known.
  template <typename F>
  std::optional<int> find_hashed(const Entries& table, uint64_t h, F&& accept) const {
    freeze(table);
    if (slots_.empty()) return std::nullopt;
    size_t mask = slots_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.head < 0) return std::nullopt;
      if (s.hash == h) {
        for (int32_t k = s.head; k >= 0; k = next_[k])
          if (accept(int(k))) return int(k);
        return std::nullopt;
      }
    }
  }

 private:
  struct Slot {
    uint64_t hash = 0;
    int32_t head = -1;
  };
  void build(const Entries& table) const;
  mutable bool pending_ = false;
  mutable std::vector<Slot> slots_;
  mutable std::vector<int32_t> next_;
};

Entries load_tlk(const std::string& name, std::string_view bytes);
// The same for a file on disk, reading the texts in bounded pieces instead of holding the
// whole file beside the table (the same checks, messages and result); `path` is found
// whatever the case of its name and shown as given.
Entries load_tlk_file(const std::string& name, const std::string& path);
std::string marshal_tlk(const Entries& entries);
// Writes the table, commits the output and prints "[%s] created, %d string entries\n"
// with the file as it is named on disk.
void save_tlk(const Entries& entries, Util::AtomicFile& output);

std::string tlk_display(const Entries& entries, long long n);
std::string tlk_display_one_line(const Entries& entries, long long n);
std::string tlk_display_optional(const Entries* entries, long long n);

std::pair<TlkEntry, TlkEntry> entries_of_string_pair(const LocalString& p);

// The parts of a text that an entry holding it has.
struct TextParts {
  std::string_view male_text, male_sound, female_text, female_sound;
};
// The entry holding `p`, if any; `male_hash` is `TextIndex::hash(p.male_text)`.
std::optional<int> find_tlk_text(const TextParts& p, const Entries& dialog,
                                 const Entries* dialogf, const TextIndex& text_index,
                                 uint64_t male_hash);
inline std::optional<int> find_tlk_string(const LocalString& p, const Entries& dialog,
                                          const Entries* dialogf, const TextIndex& text_index,
                                          uint64_t male_hash) {
  return find_tlk_text({p.male_text, p.male_sound(), p.female_text(), p.female_sound()}, dialog,
                       dialogf, text_index, male_hash);
}
inline std::optional<int> find_tlk_string(const LocalString& p, const Entries& dialog,
                                          const Entries* dialogf, const TextIndex& text_index) {
  return find_tlk_string(p, dialog, dialogf, text_index, TextIndex::hash(p.male_text));
}

void rebuild_text_index(Load::Game& game);
void append_tlk_strings(Load::Game& game, const std::vector<LocalString>& pairs);
void replace_tlk_string(Load::Game& game, long long n, const TlkEntry& male,
                        const TlkEntry& female);

// Before changing entries of the game's tables in place: keeps the text index as it was
// when last rebuilt, and gives a female table shorter than the main one the missing
// entries (copies of the main ones, with a warning) so that both stay numbered alike.
void prepare_entry_change(Load::Game& game);

}  // namespace Tlk
