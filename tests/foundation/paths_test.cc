#include "foundation/paths.h"
#include "foundation/disk.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/output.h"

namespace {

namespace fs = std::filesystem;

// A game directory copied from a system that ignores case.
class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "zorvu-paths-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    root_ = templ;
    for (const char* d : {"Override", "DATA", "Override/Sub", "STUFF", "empty"})
      fs::create_directory(root_ + "/" + d);
    for (const char* f : {"CHITIN.KEY", "Override/X.ITM", "DATA/AREA000A.BIF", "Twin", "twin",
                          "Stuff", "STUFF/inner.txt", "Override/Sub/deep.baf"})
      touch(f);
  }
  void TearDown() override { fs::remove_all(root_); }
  void touch(const std::string& rel) { std::ofstream(root_ + "/" + rel) << "x"; }
  std::string at(const std::string& rel) const { return root_ + "/" + rel; }

  std::string root_;
  // Listings of the case's own, checked against the disk at every lookup.
  Util::Disk disk_;
  Util::DiskScope disk_in_use_{disk_};
};

TEST_F(PathsTest, FindsNamesWhateverTheirCase) {
  struct Case {
    const char* given;
    const char* want;
  } cases[] = {
      {"override/x.itm", "Override/X.ITM"},
      {"OVERRIDE\\x.Itm", "Override/X.ITM"},  // backslashes separate too
      {"data\\area000a.bif", "DATA/AREA000A.BIF"},
      {"chitin.key", "CHITIN.KEY"},
      {"override/sub/DEEP.BAF", "Override/Sub/deep.baf"},
      {"Twin", "Twin"},  // an exact match wins over a twin
      {"twin", "twin"},
      {"TWIN", "Twin"},
      {"stuff/inner.txt", "STUFF/inner.txt"},  // a directory, not the file Stuff
      {"override/", "Override/"},
      {"override//x.itm", "Override/X.ITM"},
      {"override/./x.itm", "Override/./X.ITM"},
      {"override/sub/../x.itm", "Override/Sub/../X.ITM"},
      // Nothing there: the existing directories resolved, the rest as given.
      {"override/new.itm", "Override/new.itm"},
      {"nodir/a/b.itm", "nodir/a/b.itm"},
      {"data\\Missing\\x.bif", "DATA/Missing/x.bif"},
      {"chitin.key/x", "CHITIN.KEY/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    EXPECT_EQ(Util::resolve_path(at(c.given)), at(c.want));
  }
}

TEST_F(PathsTest, RelativePathsStartAtTheCurrentDirectory) {
  std::string old = fs::current_path().string();
  ASSERT_EQ(chdir(at("Override/Sub").c_str()), 0);
  EXPECT_EQ(Util::resolve_path("DEEP.baf"), "deep.baf");
  EXPECT_EQ(Util::resolve_path("../x.itm"), "../X.ITM");
  EXPECT_EQ(Util::resolve_path("..\\..\\data\\area000a.bif"), "../../DATA/AREA000A.BIF");
  EXPECT_EQ(Util::resolve_path("."), ".");
  EXPECT_EQ(Util::resolve_path(""), "");
  // The listing of "." must not be confused with another directory's after a chdir.
  ASSERT_EQ(chdir(root_.c_str()), 0);
  EXPECT_EQ(Util::resolve_path("deep.baf"), "deep.baf");
  EXPECT_EQ(Util::resolve_path("chitin.key"), "CHITIN.KEY");
  ASSERT_EQ(chdir(old.c_str()), 0);
}

TEST_F(PathsTest, WritesGoIntoExistingDirectoriesAndOverExistingFiles) {
  EXPECT_EQ(Util::resolve_path_for_write(at("override/x.itm")), at("Override/X.ITM"));
  EXPECT_EQ(Util::resolve_path_for_write(at("override\\y.itm")), at("Override/y.itm"));
  EXPECT_EQ(Util::resolve_path_for_write(at("nodir/y.itm")), at("nodir/y.itm"));
}

TEST_F(PathsTest, CreatedFilesAreFoundOnceNoted) {
  EXPECT_EQ(Util::resolve_path(at("empty/a.itm")), at("empty/a.itm"));  // lists empty/
  // Written by this program under the name the resolver chose, then looked up in
  // another case: no twin may be made.
  std::string w = Util::resolve_path_for_write(at("empty/NEW.ITM"));
  std::ofstream(w) << "x";
  Util::note_path_created(w);
  EXPECT_EQ(Util::resolve_path_for_write(at("EMPTY/new.itm")), at("empty/NEW.ITM"));
  // A directory created and noted, then a file in it.
  fs::create_directory(at("empty/Dir"));
  Util::note_path_created(at("empty/Dir/"));
  touch("empty/Dir/F");
  Util::note_path_created(at("empty/Dir/F"));
  EXPECT_EQ(Util::resolve_path(at("empty/dir/f")), at("empty/Dir/F"));
}

TEST_F(PathsTest, ForgettingListingsSeesOutsideChanges) {
  EXPECT_EQ(Util::resolve_path(at("override/x.itm")), at("Override/X.ITM"));
  fs::rename(at("Override/X.ITM"), at("Override/x.itm"));  // as an outside command might
  Util::forget_directory_listings();
  EXPECT_EQ(Util::resolve_path(at("OVERRIDE/X.itm")), at("Override/x.itm"));
}

TEST_F(PathsTest, UnreadableDirectoriesStillResolveExactNames) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  ASSERT_EQ(chmod(at("DATA").c_str(), 0111), 0);
  EXPECT_EQ(Util::resolve_path(at("data/AREA000A.BIF")), at("DATA/AREA000A.BIF"));
  EXPECT_EQ(Util::resolve_path(at("data/area000a.bif")), at("DATA/area000a.bif"));
  chmod(at("DATA").c_str(), 0755);
}

}  // namespace

namespace {

// Trusted listings (a run of the program) are kept true by what the program notes: files
// it writes and removes, directories it makes.
TEST_F(PathsTest, TrustedListingsFollowTheProgramsOwnChanges) {
  Util::Disk trusted(true);
  Util::DiskScope in_use(trusted);
  EXPECT_EQ(Util::resolve_path(at("override/new.itm")), at("Override/new.itm"));
  EXPECT_EQ(Util::path_is_listed(at("Override/new.itm")), false);
  Util::write_file_atomically(at("override/NEW.ITM"), "x");
  EXPECT_EQ(Util::resolve_path(at("OVERRIDE/new.itm")), at("Override/NEW.ITM"));
  EXPECT_EQ(Util::path_is_listed(at("Override/NEW.ITM")), true);
  ASSERT_EQ(unlink(at("Override/NEW.ITM").c_str()), 0);
  Util::note_path_removed(at("Override/NEW.ITM"));
  EXPECT_EQ(Util::path_is_listed(at("Override/NEW.ITM")), false);
  // A directory looked for in vain, then made by the program.
  EXPECT_EQ(Util::resolve_path(at("later/f")), at("later/f"));
  fs::create_directory(at("Later"));
  Util::note_path_created(at("Later"));
  Util::write_file_atomically(at("later/F"), "z");
  EXPECT_EQ(Util::resolve_path(at("LATER/f")), at("Later/F"));
}

}  // namespace
