/*
 * Checks the section timer by burning known amounts of CPU time inside named sections and then
 * reading the tree of timings, or the printed table, that the reporter in scope has gathered.
 */
#include "foundation/stats.h"

#include <gtest/gtest.h>

#include "foundation/log.h"
#include "foundation/output.h"

namespace {

// Spins on the process CPU clock, so time spent waiting for the processor does not count towards
// the amount.
void burn(double seconds) {
  double start = Stats::process_cpu_seconds();
  volatile unsigned x = 0;
  while (Stats::process_cpu_seconds() - start < seconds) x = x + 1;
}

TEST(StatsTimings, SameNameAccumulatesNestedIndentsSiblingsByTime) {
  Util::TextOutput console;
  Util::Reporter reporter(console);
  Util::ReporterScope reporting(reporter);
  Stats::Timings& timings = reporter.timings;
  Stats::time_section("small", [] { burn(0.002); });
  Stats::time_section("big", [] {
    burn(0.01);
    Stats::time_section("inner", [] { burn(0.001); });
  });
  Stats::time_section("small", [] { burn(0.002); });
  // A section that throws still gets its entry, and the exception reaches the caller.
  EXPECT_THROW(Stats::time_section("failing", []() -> int { throw std::runtime_error("x"); }),
               std::runtime_error);

  auto& root = timings.root;
  // The two "small" runs share one entry, and "inner" hangs below "big" rather than the root.
  ASSERT_EQ(root.children.size(), 3u);  // small, big, failing (0 s)
  Util::TextOutput out;
  Stats::print_timings(timings, out, "T\n");
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = out.text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(out.text.substr(start, nl - start));
  ASSERT_EQ(lines.size(), 6u) << out.text;
  EXPECT_EQ(lines[0], "T");
  EXPECT_EQ(lines[1].substr(0, 30), "TOTAL" + std::string(25, ' '));
  // Siblings come longest first: big has about 0.011 s, small 0.002 + 0.002 = 0.004 s. Names are
  // indented two blanks per level within a 30-character column.
  EXPECT_EQ(lines[2].substr(0, 6), "  big ");
  EXPECT_EQ(lines[3].substr(0, 10), "    inner ");
  EXPECT_EQ(lines[4].substr(0, 8), "  small ");
  EXPECT_EQ(lines[5].substr(0, 10), "  failing ");
  EXPECT_EQ(lines[5].substr(30), "           0.000 s");
}

TEST(StatsTimings, RepeatedRunsUntilTheLimitAndReturnsTheLastResult) {
  Util::TextOutput console;
  Util::Reporter reporter(console);
  Util::ReporterScope reporting(reporter);
  int runs = 0;
  int r = Stats::time_section_repeated(0.005, "rep", [&] {
    burn(0.001);
    return ++runs;
  });
  // The exact count depends on how far each burn overshoots, so the test asks for more than one
  // run.
  EXPECT_GT(runs, 1);
  EXPECT_EQ(r, runs);
}

}  // namespace
