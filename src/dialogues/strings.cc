/*
 * Wraps the ways a text can be named (a string number, a translation number, or the text itself
 * with its sound) into one StringSource value. Each builder just stores what it is given: no
 * number is looked up or checked when the value is made.
 */
#include "dialogues/strings.h"

#include "foundation/failure.h"
#include "resources/load.h"

namespace Dc {
StringSource tlk_index(int n) { return TlkIndex{n}; }
// The order is male text, male sound, female text, female sound, and it must match the field order
// of LocalString, since the braces fill it by position.
StringSource local_string(std::string mt, std::string ms, std::string ft, std::string fs) {
  return LocalString{std::move(mt), std::move(ms), std::move(ft), std::move(fs)};
}
// One text serves both sexes: ("Hi", "S1") becomes {"Hi", "S1", "Hi", "S1"}. Both strings are used
// twice, so they are copied here and not moved.
StringSource local_string(std::string text, std::string sound) {
  return LocalString{text, sound, text, sound};
}
StringSource tra_ref(int k) { return TraRef{k}; }
const std::vector<NewString>& new_strings() { throw Util::Failure("not implemented"); }
std::vector<LocalString> new_string_texts() { throw Util::Failure("not implemented"); }
void clear_new_strings() { throw Util::Failure("not implemented"); }
int next_string_number() { throw Util::Failure("not implemented"); }
void set_next_string_number(int) { throw Util::Failure("not implemented"); }
int resolve_string(Load::Game&, const StringSource&) { throw Util::Failure("not implemented"); }
void set_string(int, const StringSource&) { throw Util::Failure("not implemented"); }
std::string display_text(Load::Game&, const StringSource&) { throw Util::Failure("not implemented"); }
Load::Game* string_resolution_game() { throw Util::Failure("not implemented"); }
void set_string_resolution_game(Load::Game*) { throw Util::Failure("not implemented"); }
void add_translations(const std::vector<TranslationPair>&) { throw Util::Failure("not implemented"); }
void push_empty_translations() { throw Util::Failure("not implemented"); }
void push_copied_translations() { throw Util::Failure("not implemented"); }
void pop_translations() { throw Util::Failure("not implemented"); }
std::optional<StringSource> find_translation(int) { throw Util::Failure("not implemented"); }
std::vector<TranslationPair> current_translation_pairs() { throw Util::Failure("not implemented"); }
size_t translation_depth() { throw Util::Failure("not implemented"); }
void test_translations(Load::Game&, Util::Output&) { throw Util::Failure("not implemented"); }
void reset_strings_state() { throw Util::Failure("not implemented"); }
}  // namespace Dc
