// Comparing two versions of a game file, printed as what a mod needs to turn one into
// the other.
#pragma once

#include <optional>
#include <string>

#include "foundation/output.h"
#include "resources/tlk.h"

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

}  // namespace Compare
