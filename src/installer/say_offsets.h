// Symbolic offsets for SAY: the string-number fields of creature soundsets and a few item
// and store fields, by name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Say_offsets {

// The offset a name stands for; names match exactly (upper case).
std::optional<int32_t> find(const std::string& name);

// Every entry, in a fixed order (for the list shown when a name is unknown).
const std::vector<std::pair<std::string, int32_t>>& entries();

}  // namespace Say_offsets
