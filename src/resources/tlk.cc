/*
 * Reads string tables into memory, searches and changes them, and writes them back. load_tlk
 * decodes a buffer, while load_tlk_file decodes the same layout from disk and hands odd cases to
 * load_tlk. A LocalString becomes one entry in the main table and one in the optional female table
 * under the same number, so a shorter female table is filled up before a change.
 * append_tlk_strings and replace_tlk_string also look after the text index and the modified flags.
 */
#include "resources/tlk.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>

#include "foundation/binary.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/output.h"
#include "foundation/paths.h"
#include "foundation/stats.h"
#include "resources/load.h"

namespace Tlk {

namespace {


}  // namespace


// Builds an open-addressing table over the hashes of the texts. A slot holds one hash and the head
// of a chain through next_, which links the entries with that hash from the highest index down and
// ends at -1.
void TextIndex::build(const Entries& table) const {
  pending_ = false;
  slots_.clear();
  next_.assign(table.size(), -1);
  if (table.empty()) return;
  // The capacity is a power of two and at least twice the entry count, 32 for 9 entries. That lets
  // `& mask` stand in for a modulo and leaves at least half the slots free, so the probe below
  // ends.
  size_t cap = 16;
  while (cap < table.size() * 2) cap <<= 1;
  slots_.assign(cap, Slot{});
  size_t mask = cap - 1;
  for (size_t k = 0; k < table.size(); ++k) {
    uint64_t h = hash(table[k].text);
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      // Entries are joined by hash, not by text, so a chain can mix different texts and a search
      // must compare the text itself.
      if (s.head < 0 || s.hash == h) {
        s.hash = h;
        next_[k] = s.head;
        s.head = static_cast<int32_t>(k);
        break;
      }
    }
  }
}

Entries load_tlk(const std::string& name, std::string_view bytes) {
  Stats::Section timing("unmarshal TLK");
  // Thrown outside the try block, so a wrong signature does not print the "ERROR unmarshaling"
  // line that later failures do.
  if (bytes.size() < 8 || bytes.substr(0, 8) != "TLK V1  ")
    throw Util::Failure("not a valid TLK file (wrong sig)");
  Entries entries;
  try {
    if (bytes.size() < 18) throw Util::Failure("TLK header lies outside the file");
    int32_t n = static_cast<int32_t>(Util::u32le(bytes.data() + 10));
    int32_t d = static_cast<int32_t>(Util::u32le(bytes.data() + 14));
    if (n < 0) Util::fail("negative TLK entry count %d", n);
    // The records must fit before anything is allocated for them.
    if (18 + 26ull * uint64_t(n) > bytes.size())
      Util::fail("TLK entry records (%d) lie outside the file", n);
    entries.resize(n);
    const long long size = static_cast<long long>(bytes.size());
    for (int32_t i = 0; i < n; ++i) {
      size_t b = 18 + 26ull * i;
      TlkEntry& e = entries[i];
      int32_t off = static_cast<int32_t>(Util::u32le(bytes.data() + b + 18));
      int32_t len = static_cast<int32_t>(Util::u32le(bytes.data() + b + 22));
      if (len != 0) {
        // Added in 64 bits, since both numbers come from the file and their sum could overflow 32.
        // An entry outside the file is reported and keeps an empty text, and the rest of the table
        // still loads.
        long long start = static_cast<long long>(d) + off;
        if (len < 0 || start < 0 || start + len > size)
          Util::print_log_or_console("[%s] error with string entry %d: %d + %d %d %d\n",
                                     name.c_str(), i, d, off, len, int(size));
        else
          e.text = std::string_view(bytes.data() + start, len);
      }
      e.pitch_variance = static_cast<int32_t>(Util::u32le(bytes.data() + b + 14));
      e.volume_variance = static_cast<int32_t>(Util::u32le(bytes.data() + b + 10));
      const char* snd = bytes.data() + b + 2;
      // A name of eight characters fills the field and has no terminating NUL, so the length is
      // capped.
      e.sound_name = std::string_view(snd, strnlen(snd, 8));
      e.flags = Util::u16le(bytes.data() + b);
    }
    Util::print_log_or_console("[%s] %d string entries\n", name.c_str(), n);
  } catch (...) {
    Util::print_console_and_log("ERROR unmarshaling TLK file [%s]", name.c_str());
    throw;
  }
  timing.done();
  return entries;
}

namespace {

// Reads exactly `n` bytes at `pos` of an open file.
void pread_exact(int fd, long long pos, size_t n, char* out, const std::string& path) {
  // pread may return fewer bytes than asked or be interrupted by a signal, so it is repeated for
  // the remainder. A return of 0 means the file ended early, which is an error here.
  size_t done = 0;
  while (done < n) {
    ssize_t got = ::pread(fd, out + done, n - done, pos + done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw Util::sys_error(path);
    if (got == 0) Util::fail("read %zu of %zu bytes from [%s]", done, n, path.c_str());
    done += got;
  }
}

}  // namespace

// Gives the same entries as load_tlk without holding the whole file in memory. A change to the
// record layout or the range checks has to be made in both.
Entries load_tlk_file(const std::string& name, const std::string& path) {
  const long long size = Util::size_of_file(path);
  // Empty, missing or too big: the whole-file reader gives its own messages and result.
  if (size <= 18 || size > Util::max_file_size) return load_tlk(name, Util::read_whole_file(path));
  Util::FileDescriptor file(::open(Util::resolve_path(path).c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    Util::print_console_and_log("ERROR: error loading [%s]\n", path.c_str());
    throw Util::sys_error(path);
  }
  char head[18];
  pread_exact(file.get(), 0, 18, head, path);
  std::string_view h(head, 18);
  int32_t n = static_cast<int32_t>(Util::u32le(h.data() + 10));
  // load_tlk tests the signature before the count, so a file of another kind is still reported as
  // such.
  if (n < 0 || 18 + 26ull * uint64_t(n) > uint64_t(size))
    return load_tlk(name, Util::read_whole_file(path));  // fails with the usual report
  Util::print_log_only("[%s] loaded, %lld bytes\n", path.c_str(), size);
  if (h.substr(0, 8) != "TLK V1  ") throw Util::Failure("not a valid TLK file (wrong sig)");

  Stats::Section timing("unmarshal TLK");
  const int32_t d = static_cast<int32_t>(Util::u32le(h.data() + 14));
  // The records are read a few thousand at a time, twice: for the entries and the part of
  // the file that holds the texts, then for the texts, each a view into one block that
  // the table keeps (shared texts and any order cost nothing).
  Entries entries(n);
  // Starts as an empty span; only texts inside the file widen it, so first < last later means
  // there is text to read.
  long long first = size, last = 0;
  std::string records;
  // Calls `take` for records 0 to n - 1 in order; 10000 records come in batches of 4096, 4096 and
  // 1808. `r` points into `records`, which the next batch overwrites, so `take` must not keep it.
  auto each_record = [&](auto&& take) {
    constexpr int32_t records_per_read = 4096;
    for (int32_t from = 0; from < n; from += records_per_read) {
      const int32_t count = std::min(records_per_read, n - from);
      records.resize(26ull * count);
      pread_exact(file.get(), 18 + 26ll * from, records.size(), records.data(), path);
      for (int32_t k = 0; k < count; ++k) {
        const char* r = records.data() + 26ull * k;
        const int32_t off = static_cast<int32_t>(Util::u32le(r + 18));
        const int32_t len = static_cast<int32_t>(Util::u32le(r + 22));
        const long long start = static_cast<long long>(d) + off;
        // A length of 0 is not inside, yet no error either: the first pass reports only non-zero
        // lengths that fail here.
        const bool inside = len > 0 && start >= 0 && start + len <= size;
        take(from + k, r, off, len, start, inside);
      }
    }
  };
  each_record([&](int32_t i, const char* r, int32_t off, int32_t len, long long start,
                  bool inside) {
    TlkEntry& e = entries[i];
    if (len != 0 && !inside)
      Util::print_log_or_console("[%s] error with string entry %d: %d + %d %d %d\n",
                                 name.c_str(), i, d, off, len, int(size));
    if (inside) {
      first = std::min(first, start);
      last = std::max(last, start + len);
    }
    e.pitch_variance = static_cast<int32_t>(Util::u32le(r + 14));
    e.volume_variance = static_cast<int32_t>(Util::u32le(r + 10));
    e.sound_name = std::string_view(r + 2, strnlen(r + 2, 8));
    e.flags = Util::u16le(r);
  });
  if (first < last) {
    auto storage = std::make_shared<std::string>(static_cast<size_t>(last - first), '\0');
    pread_exact(file.get(), first, storage->size(), storage->data(), path);
    // Shifted back by `first` so that file offsets can be used directly: with first 1000, a text
    // at 1040 is at byte 40 of the block.
    const char* base = storage->data() - first;
    each_record([&](int32_t i, const char*, int32_t, int32_t len, long long start, bool inside) {
      if (inside) entries[i].text = Util::PackedText::view(base + start, len);
    });
    // Moving the shared_ptr does not move the string it owns, so the views made above stay valid.
    entries.storage = std::move(storage);
  }
  records.clear();
  records.shrink_to_fit();
  Util::print_log_or_console("[%s] %d string entries\n", name.c_str(), n);
  timing.done();
  return entries;
}

// Texts are written back to back in entry order, so texts that shared bytes in a loaded file are
// written once per entry.
std::string marshal_tlk(const Entries& entries) {
  Stats::Section timing("marshal TLK");
  size_t n = entries.size();
  size_t text_len = 0;
  for (const TlkEntry& e : entries) text_len += e.text.size();
  std::string out;
  out.reserve(18 + 26 * n + text_len);
  out += "TLK V1  ";
  out.append(2, '\0');
  Util::append_u32le(out, uint32_t(n));
  // The offsets in the records are relative to this value. Texts "ab" and "cde" give a text start
  // of 70 and offsets 0 and 2.
  Util::append_u32le(out, uint32_t(18 + 26 * n));
  uint32_t at = 0;
  for (const TlkEntry& e : entries) {
    Util::append_u16le(out, e.flags);
    out += Util::pad_to_size(e.sound_name, 8);
    Util::append_u32le(out, uint32_t(e.volume_variance));
    Util::append_u32le(out, uint32_t(e.pitch_variance));
    Util::append_u32le(out, at);
    Util::append_u32le(out, uint32_t(e.text.size()));
    at += uint32_t(e.text.size());
  }
  for (const TlkEntry& e : entries) out += e.text;
  timing.done();
  return out;
}

void save_tlk(const Entries& entries, Util::AtomicFile& output) {
  std::string bytes = marshal_tlk(entries);
  {
    Stats::Section timing("saving files");
    output.write(bytes);
    output.commit();
    timing.done();
  }
  Util::print_console_and_log("[%s] created, %d string entries\n",
                              output.path_on_disk().c_str(), int(entries.size()));
}

// A number out of range gives a placeholder, not a failure. The text Hello with sound SND1 comes
// out as ~Hello~ [SND1].
std::string tlk_display(const Entries& entries, long long n) {
  if (n < 0 || n >= static_cast<long long>(entries.size()))
    return Util::format("<Invalid Strref %lld>", n);
  const TlkEntry& e = entries[n];
  std::string s;
  s.reserve(e.text.size() + e.sound_name.size() + 5);
  s += '~';
  s += e.text;
  s += '~';
  if (!e.sound_name.empty()) {
    s += " [";
    s += e.sound_name;
    s += ']';
  }
  return s;
}

std::string tlk_display_one_line(const Entries& entries, long long n) {
  std::string s = tlk_display(entries, n);
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

std::string tlk_display_optional(const Entries* entries, long long n) {
  return entries ? tlk_display(*entries, n) : std::string();
}

LocalString::LocalString(std::string text, std::string sound) : male_text(std::move(text)) {
  set_male_sound(std::move(sound));
}

LocalString::LocalString(std::string male, std::string male_snd, std::string female,
                         std::string female_snd)
    : male_text(std::move(male)) {
  // The male side must be complete first, because set_female compares with it.
  set_male_sound(std::move(male_snd));
  set_female(std::move(female), std::move(female_snd));
}

void LocalString::set_male_sound(std::string sound) {
  if (!extra_ && sound.empty()) return;
  if (!extra_) extra_ = std::make_unique<Extra>();
  extra_->male_sound = std::move(sound);
  drop_empty_extra();
}

// A female form equal to the male one is not stored, and an earlier one is removed. The comparison
// uses the male values at the time of the call.
void LocalString::set_female(std::string text, std::string sound) {
  if (text == male_text && sound == male_sound()) {
    if (!extra_) return;
    extra_->own_female = false;
    extra_->female_text.clear();
    extra_->female_sound.clear();
    drop_empty_extra();
    return;
  }
  if (!extra_) extra_ = std::make_unique<Extra>();
  extra_->own_female = true;
  extra_->female_text = std::move(text);
  extra_->female_sound = std::move(sound);
}

// Keeps the rule that extra_ exists only while there is a separate female form or a male sound to
// hold.
void LocalString::drop_empty_extra() {
  if (extra_ && !extra_->own_female && extra_->male_sound.empty()) extra_.reset();
}

std::pair<TlkEntry, TlkEntry> entries_of_string_pair(const LocalString& p) {
  TlkEntry male{7, p.male_sound(), 0, 0, p.male_text};
  TlkEntry female{7, p.female_sound(), 0, 0, p.female_text()};
  return {std::move(male), std::move(female)};
}

// The hash only narrows the candidates; texts and sounds are then compared in full. male_hash must
// be the index's own hash of p.male_text, or matches are missed. Without a female table the female
// half of `p` is ignored.
std::optional<int> find_tlk_text(const TextParts& p, const Entries& dialog,
                                 const Entries* dialogf, const TextIndex& text_index,
                                 uint64_t male_hash) {
  return text_index.find_hashed(dialog, male_hash, [&](int k) {
    if (static_cast<size_t>(k) >= dialog.size()) return false;
    const TlkEntry& m = dialog[k];
    if (m.text != p.male_text || m.sound_name != p.male_sound) return false;
    if (dialogf) {
      // A female table without entry k cannot hold the wanted female text.
      if (static_cast<size_t>(k) >= dialogf->size()) return false;
      const TlkEntry& f = (*dialogf)[k];
      if (f.text != p.female_text || f.sound_name != p.female_sound) return false;
    }
    return true;
  });
}

void rebuild_text_index(Load::Game& game) { game.text_index.mark_for_rebuild(); }

namespace {

// Makes sure that entry k of the main table has a counterpart. With 100 main and 90 female
// entries, main entries 90 to 99 are copied over. It leaves dialogf_modified alone;
// append_tlk_strings and replace_tlk_string set it afterwards.
void align_female_table(Load::Game& game) {
  if (!game.dialogf || game.dialogf->size() >= game.dialog.size()) return;
  Util::print_console_and_log(
      "WARNING: [%s] has %d string entries but [%s] has %d: the missing female entries "
      "are taken from the main table\n",
      game.dialogf_path.c_str(), int(game.dialogf->size()), game.dialog_path.c_str(),
      int(game.dialog.size()));
  game.dialogf->insert(game.dialogf->end(), game.dialog.begin() + game.dialogf->size(),
                       game.dialog.end());
}

}  // namespace

// Must run before the entry is overwritten, so that freeze is handed the table with its old text.
void prepare_entry_change(Load::Game& game) {
  game.text_index.freeze(game.dialog);
  align_female_table(game);
}

// New strings are numbered from the old table size in the order of `pairs`: on a main table of
// 500, two pairs become 500 and 501.
void append_tlk_strings(Load::Game& game, const std::vector<LocalString>& pairs) {
  Stats::Section timing("add strings to TLK");
  align_female_table(game);
  long long chars = 0;
  for (const LocalString& p : pairs) chars += static_cast<long long>(p.male_text.size());
  Util::print_log_or_console("%lld characters, %d entries added to DIALOG.TLK\n", chars,
                             int(pairs.size()));
  game.dialog.reserve(game.dialog.size() + pairs.size());
  if (game.dialogf) game.dialogf->reserve(game.dialogf->size() + pairs.size());
  for (const LocalString& p : pairs) {
    auto [male, female] = entries_of_string_pair(p);
    game.dialog.push_back(std::move(male));
    if (game.dialogf) game.dialogf->push_back(std::move(female));
  }
  // The index covers only the entries present when it was built, so it is out of date once entries
  // are added.
  rebuild_text_index(game);
  if (game.dialogf) game.dialogf_modified = true;
  game.dialog_modified = true;
  timing.done();
}

void replace_tlk_string(Load::Game& game, long long n, const TlkEntry& male,
                        const TlkEntry& female) {
  // n equal to the table size is refused too, as replacing never adds an entry. Nothing has been
  // changed when this throws.
  if (n < 0 || n >= static_cast<long long>(game.dialog.size())) {
    Util::print_console_and_log("SET_STRING %lld out of range 0 -- %d\n", n,
                                int(game.dialog.size()));
    throw Util::Failure("SET_STRING out of range");
  }
  prepare_entry_change(game);
  game.dialog[n] = male;
  game.dialog_modified = true;
  if (game.dialogf) {
    (*game.dialogf)[n] = female;
    game.dialogf_modified = true;
  }
}

}  // namespace Tlk
