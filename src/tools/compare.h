// Comparing two versions of a game file, printed as what a mod needs to turn one into
// the other.
#pragma once

#include <optional>
#include <string>

#include "dialogues/dlg_to_d.h"
#include "foundation/output.h"
#include "resources/tlk.h"

namespace Load {
struct Game;
}

namespace Compare {

// WRITE_BYTE patches turning the file `from` into `to`.  Files of different lengths
// only get a note on the console.
void compare_files(const std::string& from, const std::string& to, Util::Output& output);

// STRING_SET actions and their translation texts turning the entries `first` .. `last`
// of the table `from` into those of `to`.  The range defaults to the entries both tables
// have and is kept within them.
void compare_tlk_entries(const std::string& from, const Tlk::Entries& a, const std::string& to,
                         const Tlk::Entries& b, std::optional<long long> first,
                         std::optional<long long> last, Util::Output& output);
// The same for two string-table files.
void compare_tlks(const std::string& from, const std::string& to, std::optional<long long> first,
                  std::optional<long long> last, Util::Output& output);

// A REPLACE block turning the dialogue `from` into `to` (both PATH/NAME.EXT, found as game
// resources): every state of `to` that differs from the same state of `from`.  Dialogues
// with different numbers of states fail.  The block is written as `writing` says.
void compare_dialogues(Load::Game& game, const Dlg::DWriting& writing, const std::string& from,
                       const std::string& to, const Dlg::ActionPrinter& action_printer,
                       Util::Output& output);

// The translation numbers of the TRA file `from` that `to` lacks.  A file that cannot be
// read or parsed is reported on standard output and the pair skipped.
void compare_translation_files(const std::string& from, const std::string& to,
                               Util::Output& output);
// The same for two files, or for every regular file of the directory `from` against the
// file of the same name in the directory `to`.
void compare_translations(const std::string& from, const std::string& to, Util::Output& output);

}  // namespace Compare
