#include "foundation/disk.h"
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

}  // namespace
