/*
 * Checks which texts count as integers: an optional minus, a base prefix in either case, then
 * digits with underscores after the first.
 */
#include "foundation/failure.h"
#include "foundation/integers.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(IntegersTest, IntegersWrittenAsText) {
  struct Case {
    const char* text;
    // Empty when the text must be refused, whether for a stray character, missing digits or a
    // value too large for the type.
    std::optional<long long> value;
  } cases[] = {{"42", 42},        {"-7", -7},       {"0x1F", 31},     {"0X1f", 31},
               {"0o17", 15},      {"0B101", 5},     {"1_000", 1000},  {"-0x10", -16},
               {"12abc", {}},     {"", {}},         {"-", {}},        {"0x", {}},
               {"_1", {}},        {"1.5", {}},      {" 1", {}},       {"99999999999999999999", {}},
               {"0b102", {}},     {"0o8", {}},      {"+1", {}}};
  for (const auto& c : cases) EXPECT_EQ(Util::parse_integer(c.text), c.value) << c.text;
  EXPECT_THROW(Util::int_of_string("x"), Util::Failure);
}

}  // namespace
