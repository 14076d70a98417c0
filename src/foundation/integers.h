// Integers written as text.
#pragma once

#include <optional>
#include <string_view>

namespace Util {

// ---- integers written as text -------------------------------------------------------
// Decimal with an optional '-', or 0x/0o/0b (either case); '_' between digits ignored.
std::optional<long long> parse_integer(std::string_view text);
// As parse_integer, failing with Failure("int_of_string").
long long int_of_string(std::string_view text);

}  // namespace Util
