#include "resources/tlk.h"

#include "foundation/failure.h"

namespace Tlk {
void TextIndex::rebuild(const Entries& table) { pending_ = &table; }
void TextIndex::freeze() const { if (pending_) build(); }
void TextIndex::clear() { pending_ = nullptr; slots_.clear(); next_.clear(); }
uint64_t TextIndex::hash(std::string_view) { throw Util::Failure("not implemented"); }
void TextIndex::build() const { throw Util::Failure("not implemented"); }
Entries load_tlk(const std::string&, std::string_view) { throw Util::Failure("not implemented"); }
std::string marshal_tlk(const Entries&) { throw Util::Failure("not implemented"); }
void save_tlk(const std::string&, const Entries&, Util::AtomicFile&) { throw Util::Failure("not implemented"); }
std::string tlk_display(const Entries&, long long) { throw Util::Failure("not implemented"); }
std::string tlk_display_one_line(const Entries&, long long) { throw Util::Failure("not implemented"); }
std::string tlk_display_optional(const Entries*, long long) { throw Util::Failure("not implemented"); }
std::pair<TlkEntry, TlkEntry> entries_of_string_pair(const LocalString&) { throw Util::Failure("not implemented"); }
std::optional<int> find_tlk_string(const LocalString&, const Entries&, const Entries*, const TextIndex&) { throw Util::Failure("not implemented"); }
void rebuild_text_index(Load::Game&) { throw Util::Failure("not implemented"); }
void append_tlk_strings(Load::Game&, const std::vector<LocalString>&) { throw Util::Failure("not implemented"); }
void replace_tlk_string(Load::Game&, long long, const TlkEntry&, const TlkEntry&) { throw Util::Failure("not implemented"); }
void prepare_entry_change(Load::Game&) { throw Util::Failure("not implemented"); }
}  // namespace Tlk
