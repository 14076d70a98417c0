/*
 * Turns string sources, each a table index, a literal text or a reference to a translation, into
 * string numbers or display text. Resolving follows references through the top translation table,
 * then looks for a literal in the game's string table and among the queued new strings, and queues
 * it only if both lack it. RunStrings holds the queue, its hash index, the next number and the
 * stack of translation tables; queue and index must change together. Setting an entry writes to
 * the game's tables directly and bypasses the queue.
 */
#include "strings/strings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <iterator>
#include <functional>
#include <unordered_map>

#include "foundation/failure.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/output.h"
#include "resources/load.h"

namespace Strings {

namespace {

using State = RunStrings;

// By what the texts say, as equality is: `text` is the hash of the male text (the one the
// string table's index uses).
size_t hash_of(const Literal& l, size_t text) {
  std::hash<std::string_view> h;
  auto sound_hash = [&](std::string_view s) { return s.empty() ? 0 : h(s); };  // mostly none
  // The female text and sound are mostly the male ones: their hashes are then known.
  const size_t sound = sound_hash(l.male_sound());
  size_t v = text;
  v = v * 1000003u ^ sound;
  // A literal whose own female text and sound equal the male ones gets the same hash as one
  // without them, because both branches mix in the same values.
  if (l.has_own_female()) {
    const std::string_view ft = l.female_text(), fs = l.female_sound();
    v = v * 1000003u ^ (ft == l.male_text() ? text : h(ft));
    v = v * 1000003u ^ (fs == l.male_sound() ? sound : sound_hash(fs));
  } else {
    v = v * 1000003u ^ text;
    v = v * 1000003u ^ sound;
  }
  return v;
}

// Must use the same text hash as resolve_local, since drop_new_strings_from rebuilds the index
// with this form and later lookups use the other.
size_t hash_of(const Literal& l) { return hash_of(l, Tlk::TextIndex::hash(l.male_text())); }

// Translations may refer to other translations; a chain that comes back to a number it
// has passed would never end.
constexpr int max_translation_depth = 1000;

// Only the top table is searched. A number defined just in a table further down the stack counts
// as missing.
const StringSource& translation_of(const State& s, int k) {
  if (!s.translations.empty())
    if (const StringSource* found = s.translations.back().find(k)) return *found;
  Util::print_console_and_log("ERROR: No translation provided for @%d\n", k);
  Util::fail("No translation provided for @%d", k);
}

// Depth starts at 0 and grows by one for each reference followed. The limit stops a loop such as
// @1 to @2 to @1, and also a chain without a loop that is longer than this.
void check_depth(int depth, int k) {
  if (depth > max_translation_depth)
    Util::fail("translation @%d refers to itself through other translations", k);
}

int resolve(State& s, Load::Game& game, const StringSource& source, int depth);

// One string is far too small a step to time on its own (the process clock is a system
// call): its time counts in the phase that resolves it.
// A new text is queued as the block the source holds, shared.
int resolve_local(State& s, Load::Game& game, const Literal& l) {
  // Computed once and used twice, for the string table's index and as the base of the queue's
  // hash.
  const size_t text_hash = Tlk::TextIndex::hash(l.male_text());
  std::optional<int> found = Tlk::find_tlk_text(
      {l.male_text(), l.male_sound(), l.female_text(), l.female_sound()}, game.dialog,
      game.dialogf ? &*game.dialogf : nullptr, game.text_index, text_hash);
  if (found) return *found;
  size_t h = hash_of(l, text_hash);
  // An equal text queued earlier gives its number again. If the next number is 500, a first "Hi"
  // gets 500, a second "Hi" also gets 500, and the next different text gets 501.
  if (std::optional<size_t> at = s.queued_by_hash.find(s.queue, l, h)) return s.queue[*at].number;
  int n = s.next_number++;
  s.queue.push_back(NewString{l, n});
  // The index stores the position in the queue, not the string number, so it is added after the
  // push.
  s.queued_by_hash.add(h, s.queue.size() - 1);
  return n;
}

int resolve(State& s, Load::Game& game, const StringSource& source, int depth) {
  if (const auto* t = std::get_if<TlkIndex>(&source)) return t->number;
  if (const auto* l = std::get_if<Literal>(&source)) return resolve_local(s, game, *l);
  int k = std::get<TraRef>(source).number;
  check_depth(depth, k);
  return resolve(s, game, translation_of(s, k), depth + 1);
}

void set_entry(const State& s, Load::Game& game, int n, const StringSource& source,
               int depth) {
  // References are followed to the end before anything is checked or changed, so a missing
  // translation leaves the game untouched.
  if (const auto* r = std::get_if<TraRef>(&source)) {
    check_depth(depth, r->number);
    set_entry(s, game, n, translation_of(s, r->number), depth + 1);
    return;
  }
  // Compares as signed numbers, so that a negative index is refused and not turned into a huge
  // unsigned one.
  auto in_table = [](const Tlk::Entries& t, long long i) {
    return i >= 0 && i < static_cast<long long>(t.size());
  };
  if (!in_table(game.dialog, n)) throw Util::InvalidArgument("index out of bounds");
  Tlk::prepare_entry_change(game);
  game.dialog_modified = true;
  game.dialogf_modified = true;
  if (const auto* t = std::get_if<TlkIndex>(&source)) {
    int m = t->number;
    if (!in_table(game.dialog, m)) throw Util::InvalidArgument("index out of bounds");
    // Copies the whole entry, in both tables when there is a female one, so that the two stay in
    // step.
    game.dialog[n] = game.dialog[m];
    if (game.dialogf) (*game.dialogf)[n] = (*game.dialogf)[m];
    return;
  }
  // The two other kinds of source have returned above, so a literal is left. Only the text and
  // sound name are replaced; any other fields of the entry keep their values.
  const Literal& l = *literal_of(source);
  game.dialog[n].text = l.male_text();
  game.dialog[n].sound_name = l.male_sound();
  if (game.dialogf) {
    (*game.dialogf)[n].text = l.female_text();
    (*game.dialogf)[n].sound_name = l.female_sound();
  }
}

// Follows references as resolve does, but gives no number and queues nothing. For a literal only
// the male text is shown.
std::string display(const State& s, Load::Game& game, const StringSource& source,
                    int depth) {
  if (const auto* t = std::get_if<TlkIndex>(&source))
    return Tlk::tlk_display(game.dialog, t->number);
  if (const auto* l = literal_of(source)) return std::string(l->male_text());
  int k = std::get<TraRef>(source).number;
  check_depth(depth, k);
  return display(s, game, translation_of(s, k), depth + 1);
}

}  // namespace

Literal::Literal(std::string_view text) {
  // The length is stored in 32 bits, so a longer text must be refused before the cast below.
  if (text.size() > UINT32_MAX - sizeof(Block)) throw Util::Failure("text too long");
  // One allocation holds the header and, right after it, the characters, so that a plain text
  // needs no second one.
  block_ = static_cast<Block*>(::operator new(sizeof(Block) + text.size()));
  new (block_) Block{{1}, static_cast<uint32_t>(text.size()), nullptr};
  if (!text.empty()) std::memcpy(block_->bytes(), text.data(), text.size());
}

Literal::Literal(LocalString text) {
  // A text without sound or female forms takes the compact block. Any other keeps the whole
  // LocalString behind the full pointer, with a size of 0.
  if (!text.has_own_female() && text.male_sound().empty()) {
    *this = Literal(std::string_view(text.male_text));
    return;
  }
  // The unique_ptr keeps ownership until the block is allocated, so an exception from the
  // allocation does not leak the string.
  auto full = std::make_unique<const LocalString>(std::move(text));
  block_ = static_cast<Block*>(::operator new(sizeof(Block)));
  new (block_) Block{{1}, 0, full.release()};
}

// Undoes the constructors step by step. The block was built by placement new in raw memory, so its
// destructor is called by hand before the memory is given back. For a compact block full is null
// and deleting it does nothing.
void Literal::release() noexcept {
  delete block_->full;
  block_->~Block();
  ::operator delete(block_);
}

// Rebuilding from the male text alone loses nothing, because the compact form is used only when
// there is no sound and no female form.
LocalString Literal::operator*() const {
  if (block_->full) return *block_->full;
  return LocalString(std::string(male_text()));
}

StringSource tlk_index(int n) { return TlkIndex{n}; }
StringSource local_string(std::string male_text, std::string male_sound,
                          std::string female_text, std::string female_sound) {
  return LocalString{std::move(male_text), std::move(male_sound), std::move(female_text),
                     std::move(female_sound)};
}
StringSource local_string(std::string text, std::string sound) {
  return LocalString(std::move(text), std::move(sound));
}
StringSource tra_ref(int k) { return TraRef{k}; }

std::vector<LocalString> new_string_texts(const RunStrings& s) {
  std::vector<LocalString> texts;
  texts.reserve(s.queue.size());
  for (const NewString& n : s.queue) texts.push_back(*n.text);
  return texts;
}

// The next number is left alone, so later strings do not reuse the numbers already given out.
void clear_new_strings(RunStrings& s) {
  s.queue.clear();
  s.queued_by_hash.clear();
}

// Keeps the first count strings and gives the numbers of the others free again. With 500, 501 and
// 502 queued and a count of 1, only 500 stays and the next new string gets 501.
void drop_new_strings_from(RunStrings& s, size_t count) {
  if (count >= s.queue.size()) return;
  // Must be read before the erase, which removes that element.
  s.next_number = s.queue[count].number;
  s.queue.erase(s.queue.begin() + static_cast<std::ptrdiff_t>(count), s.queue.end());
  // The index still holds positions that are now gone, so it is emptied and filled again from the
  // strings that remain.
  s.queued_by_hash.clear();
  for (size_t i = 0; i < s.queue.size(); ++i) s.queued_by_hash.add(hash_of(s.queue[i].text), i);
}

int resolve_string(RunStrings& s, Load::Game& game, const StringSource& source) {
  return resolve(s, game, source, 0);
}

void set_string(const Resolver* resolving, int n, const StringSource& source) {
  if (!resolving) throw Util::Failure("cannot set strings at this point: no game loaded");
  set_entry(resolving->strings, resolving->game, n, source, 0);
}

std::string display_text(const RunStrings& s, Load::Game& game, const StringSource& source) {
  return display(s, game, source, 0);
}

namespace {

// Numbers of a TRA file mostly run 1, 2, 3, ...: the low 16 bits are taken as they are, so
// that such numbers sit side by side, and the high ones are mixed in.
size_t slot_of(int k, size_t slot_count) {
  // The slot count must be a power of two, as the mask relies on it. With 16 slots, 3 goes to slot
  // 3 and 17 to slot 1. Going through uint32_t gives negative numbers a slot too.
  const uint32_t u = static_cast<uint32_t>(k);
  const uint64_t high = static_cast<uint64_t>(u >> 16) * 0x9E3779B97F4A7C15ull;
  return (static_cast<size_t>(u & 0xffff) + static_cast<size_t>(high >> 32)) & (slot_count - 1);
}

}  // namespace

std::optional<size_t> QueuedStringIndex::find(const std::vector<NewString>& queue,
                                              const Literal& text, size_t hash) const {
  if (slots_.empty()) return std::nullopt;
  const size_t mask = slots_.size() - 1;
  const uint32_t t = static_cast<uint32_t>(hash);
  // Probes slot by slot until an empty one, which exists because the table is at most half full.
  // The field at holds the position plus one, so 0 means empty. Equal hashes alone are not enough,
  // so the texts are compared as well.
  for (size_t i = t & mask; slots_[i].at != 0; i = (i + 1) & mask)
    if (slots_[i].hash == t && queue[slots_[i].at - 1].text == text) return slots_[i].at - 1;
  return std::nullopt;
}

void QueuedStringIndex::add(size_t hash, size_t at) {
  if (at >= UINT32_MAX) Util::fail("too many new strings");
  // Grows before the table would be more than half full: the first add makes 64 slots, and the
  // 33rd makes 128.
  if (2 * (used_ + 1) > slots_.size()) {
    std::vector<Slot> old(std::max<size_t>(64, 2 * slots_.size()));
    // After the swap, old holds the previous slots and slots_ is empty at the new size. The stored
    // hashes are enough to place them again, and used_ does not change.
    old.swap(slots_);
    for (const Slot& slot : old)
      if (slot.at != 0) place(slot);
  }
  place(Slot{static_cast<uint32_t>(hash), static_cast<uint32_t>(at + 1)});
  ++used_;
}

// Needs at least one free slot, or the search would not end. It does not look for duplicates;
// resolve_local calls find before it adds.
void QueuedStringIndex::place(Slot slot) {
  const size_t mask = slots_.size() - 1;
  size_t i = slot.hash & mask;
  while (slots_[i].at != 0) i = (i + 1) & mask;
  slots_[i] = slot;
}

void TranslationTable::index(int k, uint32_t at) {
  for (size_t i = slot_of(k, slots_.size());; i = (i + 1) & (slots_.size() - 1)) {
    auto& slot = slots_[i];
    if (slot.second == 0) {
      slot = {k, at + 1};
      ++numbers_;
      return;
    }
    // A number already present is pointed at the newer pair. The older pair stays in pairs_ but is
    // no longer found.
    if (slot.first == k) {
      slot.second = at + 1;
      return;
    }
  }
}

void TranslationTable::add(std::vector<TranslationPair> pairs) {
  if (pairs.empty()) return;
  const size_t first = pairs_.size();
  if (pairs_.empty())
    pairs_ = std::move(pairs);
  else
    pairs_.insert(pairs_.end(), std::make_move_iterator(pairs.begin()),
                  std::make_move_iterator(pairs.end()));
  // Positions are stored plus one in 32 bits, so the count is checked before any of them is cast.
  if (pairs_.size() > UINT32_MAX - 1) Util::fail("too many translation strings");
  // At most half full, counting every number as new.
  size_t wanted = 16;
  while (wanted < 2 * (numbers_ + pairs_.size() - first)) wanted *= 2;
  // Ten pairs added to an empty table need room for 20, so 16 is doubled to 32.
  if (wanted > slots_.size()) {
    std::vector<std::pair<int, uint32_t>> old(wanted);
    old.swap(slots_);
    // index() counts each number again as it is put back, so the count restarts at zero.
    numbers_ = 0;
    for (const auto& slot : old)
      if (slot.second != 0) index(slot.first, slot.second - 1);
  }
  // Runs in order of definition, so with 5 given twice in the list the second text wins.
  for (size_t i = first; i < pairs_.size(); ++i)
    index(pairs_[i].first, static_cast<uint32_t>(i));
}

// The pointer leads into pairs_, so it holds only until the table is next changed or removed.
const StringSource* TranslationTable::find(int k) const {
  if (slots_.empty()) return nullptr;
  for (size_t i = slot_of(k, slots_.size());; i = (i + 1) & (slots_.size() - 1)) {
    const auto& slot = slots_[i];
    if (slot.second == 0) return nullptr;
    if (slot.first == k) return &pairs_[slot.second - 1].second;
  }
}

std::vector<TranslationPair> TranslationTable::pairs_by_number() const {
  std::vector<uint32_t> order(pairs_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  // The stable sort keeps pairs with the same number in their order of definition. Replaced pairs
  // are still in the list.
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return pairs_[a].first < pairs_[b].first; });
  std::vector<TranslationPair> out;
  out.reserve(order.size());
  for (uint32_t i : order) out.push_back(pairs_[i]);
  return out;
}

// Adds to the top table only, creating one if the stack is empty.
void add_translations(RunStrings& s, std::vector<TranslationPair> pairs) {
  if (s.translations.empty()) s.translations.emplace_back();
  s.translations.back().add(std::move(pairs));
}

void push_empty_translations(RunStrings& s) { s.translations.emplace_back(); }

// The new top starts with the translations now in force. What is added to it disappears with
// pop_translations, and the table below stays as it was.
void push_copied_translations(RunStrings& s) {
  if (s.translations.empty())
    s.translations.emplace_back();
  else
    s.translations.push_back(s.translations.back());
}

void pop_translations(RunStrings& s) {
  if (!s.translations.empty()) s.translations.pop_back();
}

std::optional<StringSource> find_translation(const RunStrings& s, int k) {
  if (s.translations.empty()) return std::nullopt;
  const StringSource* found = s.translations.back().find(k);
  if (!found) return std::nullopt;
  // Returned by value, so the result stays valid when the tables change later.
  return *found;
}

std::vector<TranslationPair> current_translation_pairs(const RunStrings& s) {
  if (s.translations.empty()) return {};
  return s.translations.back().pairs_by_number();
}

void test_translations(RunStrings& s, Load::Game& game, Util::Output& output) {
  const long long size = static_cast<long long>(game.dialog.size());
  for (const TranslationPair& p : current_translation_pairs(s)) {
    // Resolving has a side effect: a text found nowhere is queued as a new string. Numbers at or
    // past the table's size are not printed. A reference without a translation ends the loop with
    // a failure.
    int i = resolve_string(s, game, p.second);
    if (i < size) output.printf("@%d is #%d\n", p.first, i);
  }
}

}  // namespace Strings
