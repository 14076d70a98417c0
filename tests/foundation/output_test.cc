#include "foundation/disk.h"
#include "foundation/failure.h"
#include "foundation/output.h"
#include "foundation/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/cli.h"
#include "support/printed.h"

using TestSupport::TempDir;

namespace {

// With trusted listings a new file is written without a name until its commit.
TEST(OutputTest, NewFilesAppearOnlyWhenCommitted) {
  TempDir dir;
  dir.write("d/keep", "k");
  Util::Disk trusted(true);
  Util::DiskScope in_use(trusted);
  auto entries = [&] {
    std::vector<std::string> names;
    DIR* d = ::opendir((dir / "d").c_str());
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.push_back(e->d_name);
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  };
  {
    Util::AtomicFile dropped(dir / "d/gone");
    dropped.write("x");
    EXPECT_EQ(entries(), std::vector<std::string>{"keep"});
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"keep"});

  Util::AtomicFile a(dir / "d/a"), b(dir / "d/b"), c(dir / "d/c");
  a.write("A");
  b.write("B");
  c.write("C");
  EXPECT_EQ(entries(), std::vector<std::string>{"keep"});
  // A file made behind the listings' back since is replaced, as a rename replaces it.
  dir.write("d/a", "outside");
  a.commit(true);
  Util::commit_together({&b, &c});
  EXPECT_EQ(entries(), (std::vector<std::string>{"a", "b", "c", "keep"}));
  EXPECT_EQ(dir.read("d/a"), "A");
  EXPECT_EQ(dir.read("d/b"), "B");
  EXPECT_EQ(dir.read("d/c"), "C");
  struct stat st;
  ASSERT_EQ(::stat((dir / "d/b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~[] {
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }());
}

// A new file an install's journal lists is made under its own name at the commit; before
// it nothing is there, one dropped leaves nothing, and one that outgrows a piece or whose
// name is taken meanwhile is written as any other.
TEST(OutputTest, JournaledNewFilesAreMadeInPlaceAtTheCommit) {
  TempDir dir;
  dir.write("d/keep", "k");
  Util::Disk trusted(true);
  Util::DiskScope in_use(trusted);
  const std::string large(Util::AtomicFile::piece_size + 10, 'L');
  struct Case {
    const char* name;
    std::string bytes;
    bool taken_meanwhile;
  } cases[] = {
      {"small", "S", false},
      {"empty", "", false},
      {"large", large, false},
      {"taken", "T", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = dir / (std::string("d/") + c.name);
    Util::AtomicFile out(target, 0, Util::AtomicFile::JournaledNew{});
    out.write(c.bytes);
    if (c.taken_meanwhile) dir.write(std::string("d/") + c.name, "outside");
    struct stat st;
    if (!c.taken_meanwhile) {
      EXPECT_NE(::stat(target.c_str(), &st), 0);
    }
    out.commit();
    EXPECT_EQ(dir.read(std::string("d/") + c.name), c.bytes);
  }
  {
    Util::AtomicFile dropped(dir / "d/dropped", 0, Util::AtomicFile::JournaledNew{});
    dropped.write("x");
  }
  struct stat st;
  EXPECT_NE(::stat((dir / "d/dropped").c_str(), &st), 0);
  // A durable commit goes through a file written without a name, as any other.
  Util::AtomicFile durable(dir / "d/durable", 0, Util::AtomicFile::JournaledNew{});
  durable.write("D");
  durable.commit(true);
  EXPECT_EQ(dir.read("d/durable"), "D");
  Util::AtomicFile twice(dir / "d/twice", 0, Util::AtomicFile::JournaledNew{});
  twice.write("W");
  twice.commit();
  EXPECT_THROW(twice.commit(), Util::Failure);
}

}  // namespace
