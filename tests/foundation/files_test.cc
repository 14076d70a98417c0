/*
 * Checks reading files whole, splitting names and asking about paths. Reading throws for a file
 * that is too large or missing, with messages to console and log, while the size and directory
 * queries answer 0 or false instead.
 */
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/log.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "support/cli.h"
#include "support/printed.h"

using TestSupport::TempDir;

namespace {

TEST(FilesTest, ReadWholeFileLimitAndMessages) {
  TempDir dir;
  TestSupport::Printed printed;
  Util::open_log_file(dir / "log");
  // One file exactly at the limit and one a single byte over it, so that a shift of the limit by
  // one is noticed.
  dir.write("max", std::string(Util::max_file_size, 'a'));
  dir.write("over", std::string(Util::max_file_size + 1, 'a'));
  dir.write("empty", "");
  EXPECT_EQ(Util::read_whole_file(dir / "max").size(), size_t(Util::max_file_size));

  // Marks where the console stood, so that only the messages of the next three reads are compared.
  const size_t before = printed.console().size();
  EXPECT_THROW(Util::read_whole_file(dir / "over"), Util::Failure);
  EXPECT_EQ(Util::read_whole_file(dir / "empty"), "");
  EXPECT_THROW(Util::read_whole_file(dir / "missing"), Util::SysError);
  const std::string out = printed.console().substr(before);
  std::string over = dir / "over";
  EXPECT_EQ(out, "ERROR: [" + over + "] has size 16777212: TOO BIG FOR ZORVU (max 16777211)\n"
                 "ERROR: error loading [" + over + "]\n"
                 "WARNING: [" + (dir / "empty") + "] is a 0 byte file\n"
                 "ERROR: error loading [" + (dir / "missing") + "]\n");
  // Closed first, so that everything written to the log is in the file when it is read.
  Util::close_log();
  std::string log = dir.read("log");
  EXPECT_NE(log.find("[" + (dir / "empty") + "] loaded, 0 bytes\n"), std::string::npos);
  EXPECT_NE(log.find("WARNING: [" + (dir / "empty") + "] is a 0 byte file\n"), std::string::npos);
}

TEST(FilesTest, SplitExtension) {
  using P = std::pair<std::string, std::string>;
  // The last dot splits the name even when a slash follows it.
  EXPECT_EQ(Util::split_extension("a.b/c"), P("a", "b/c"));
  EXPECT_EQ(Util::split_extension("README"), P("README", ""));
  EXPECT_EQ(Util::split_extension("x.tar.gz"), P("x.tar", "gz"));
  EXPECT_EQ(Util::split_extension(".d"), P("", "d"));
}

TEST(FilesTest, SizeAndDirectoryNeverFail) {
  TempDir dir;
  dir.write("f", "abc");
  EXPECT_EQ(Util::size_of_file(dir / "f"), 3);
  // A size of 0 can therefore mean an empty file, a missing one or a directory.
  EXPECT_EQ(Util::size_of_file(dir / "nope"), 0);
  EXPECT_EQ(Util::size_of_file(dir.path()), 0);
  EXPECT_TRUE(Util::path_is_directory(dir.path()));
  EXPECT_FALSE(Util::path_is_directory(dir / "f"));
  EXPECT_FALSE(Util::path_is_directory(dir / "nope"));
}

}  // namespace
