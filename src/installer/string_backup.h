// The string-table entries a component replaces (STRING_SET), kept in its backup set so
// that removing the component puts the old texts back.  The record STRINGS.<n> holds one
// line per entry: its number, then the male entry and, when a female table is loaded, the
// female one (flags, sound, volume, pitch, text), as tab-separated fields.
#pragma once

#include <string>

namespace Load {
struct Game;
}
namespace Util {
struct BackupSet;
}

namespace Tp {

// Keeps entry `n` of the loaded tables in the open backup set, unless the set already
// keeps it.  Without a backup set nothing is kept.
void back_up_string_entry(Util::BackupSet& set, const Load::Game& game, long long n);

// Puts the entries kept in `record` (when it exists) back into the loaded tables.  True
// when an entry changed.
bool restore_string_entries(Load::Game* game, const std::string& record);

}  // namespace Tp
