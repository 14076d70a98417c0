/*
 * Checks where messages go with and without an open log, and that nested reporters keep their
 * state apart.
 */
#include "foundation/log.h"

#include <string>

#include <gtest/gtest.h>

#include "support/cli.h"
#include "support/printed.h"

using TestSupport::TempDir;

namespace {

TEST(LogTest, PrintingWithoutALog) {
  TestSupport::Printed printed;
  Util::print_log_only("hidden\n");
  Util::print_log_or_console("shown %d\n", 1);
  Util::print_console_and_log("shown %s\n", "2");
  EXPECT_EQ(printed.console(), "shown 1\nshown 2\n");
}

// Each reporter keeps its own log and outcome; the earlier one is back when a scope ends.
TEST(LogTest, ReportersNest) {
  TestSupport::Printed outer;
  TempDir dir;
  Util::open_log_file(dir / "outer.log");
  {
    TestSupport::Printed inner;
    // The outer log is still open, but the inner reporter starts without one, so its line goes to
    // its own console.
    EXPECT_FALSE(Util::log_is_open());
    Util::print_log_or_console("inner\n");
    Util::note_failed_job();
    EXPECT_EQ(inner.console(), "inner\n");
  }
  EXPECT_FALSE(Util::some_job_failed());
  Util::print_log_or_console("outer\n");
  Util::close_log();
  // With a log open again, print_log_or_console writes there and leaves the console empty.
  EXPECT_EQ(outer.console(), "");
  EXPECT_NE(dir.read("outer.log").find("\nouter\n"), std::string::npos);
}

}  // namespace
