/*
 * Reads an integer by taking a sign, then a base prefix, then digits gathered in an unsigned
 * value. parse_integer answers malformed or too large text with nullopt, which int_of_string turns
 * into a Failure.
 */
#include "foundation/integers.h"

#include <limits>

#include "foundation/failure.h"

namespace Util {

// ---- integers written as text -------------------------------------------------------

std::optional<long long> parse_integer(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  unsigned base = 10;
  if (i + 1 < text.size() && text[i] == '0') {
    char p = static_cast<char>(text[i + 1] | 0x20);
    if (p == 'x') base = 16;
    else if (p == 'o') base = 8;
    else if (p == 'b') base = 2;
    if (base != 10) i += 2;
  }
  unsigned long long value = 0;
  bool any_digit = false;
  // Decimal may reach 2^63, the magnitude of the smallest long long; the other bases may fill all
  // 64 bits, so 0xffffffffffffffff gives -1.
  const unsigned long long limit =
      base == 10 ? static_cast<unsigned long long>(std::numeric_limits<long long>::max()) + 1
                 : std::numeric_limits<unsigned long long>::max();
  for (; i < text.size(); ++i) {
    char c = text[i];
    // Skipped only after a digit: 1_000 is 1000, while _1 and 0x_1 fail.
    if (c == '_' && any_digit) continue;
    unsigned d;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') d = static_cast<unsigned>((c | 0x20) - 'a' + 10);
    else return std::nullopt;
    if (d >= base) return std::nullopt;
    // Tested before multiplying, since unsigned overflow would wrap unnoticed.
    if (value > (limit - d) / base) return std::nullopt;
    value = value * base + d;
    any_digit = true;
  }
  if (!any_digit) return std::nullopt;
  if (base == 10) {
    // 2^63 itself fits only with the minus sign.
    if (!negative && value > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
      return std::nullopt;
    return negative ? static_cast<long long>(0 - value) : static_cast<long long>(value);
  }
  long long v = static_cast<long long>(value);
  return negative ? static_cast<long long>(0 - value) : v;
}

long long int_of_string(std::string_view text) {
  auto v = parse_integer(text);
  if (!v) throw Failure("int_of_string");
  return *v;
}

}  // namespace Util
