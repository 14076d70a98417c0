/*
 * Checks how files are saved before being overwritten and how the new contents take their place. A
 * backup set is begun on a directory with a number, is told of each path before its write, and is
 * ended before its listing is read. The other tests pass a set that was never begun, which leaves
 * only the output side: bytes are held back until the commit, and the path is matched to what is
 * on disk whatever its case.
 */
#include "foundation/backup.h"
#include "foundation/output.h"

#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "support/cli.h"
#include "support/printed.h"

using TestSupport::TempDir;

namespace {

TEST(BackupTest, BackupSetRecordsEachFileOnceAndKeepsSameNamedFilesApart) {
  TempDir dir;
  dir.write("game/override/A.ITM", "first");
  dir.write("game/other/a.itm", "second");
  dir.write("backup/.keep", "");
  Util::BackupSet set;
  Util::begin_backup_set(set, dir / "backup", 3);
  TestSupport::Printed printed;
  Util::backup_before_write(set, dir / "game/override/A.ITM");
  Util::backup_before_write(set, dir / "GAME\\OVERRIDE\\a.itm");  // same file, other spelling
  Util::backup_before_write(set, dir / "game/other/a.itm");       // same base name, other file
  Util::backup_before_write(set, dir / "game/override/NEW.ITM");  // missing: listed, not copied
  const std::string out = printed.console();
  Util::end_backup_set(set);

  std::string a = dir / "game/override/A.ITM", b = dir / "game/other/a.itm";
  // Paths are listed in the order they were first seen, and the missing file is among them
  // although it has no copy.
  EXPECT_EQ(dir.read("backup/3/UNINSTALL.3"), a + "\n" + b + "\n" + (dir / "game/override/NEW.ITM") + "\n");
  EXPECT_EQ(dir.read("backup/3/A.ITM"), "first");
  // The second file with the same base name gets a numbered copy, a.itm.~2~, so it does not
  // overwrite A.ITM.
  EXPECT_EQ(dir.read("backup/3/" + Util::backup_copy_name("a.itm", 2)), "second");
  EXPECT_EQ(out, "[" + a + "] backed up to [" + (dir / "backup/3/A.ITM") + "]\n[" + b +
                     "] backed up to [" + (dir / "backup/3/a.itm.~2~") + "]\n");
}

TEST(BackupTest, OpenOutputWithBackupReplacesOnlyOnCommit) {
  TempDir dir;
  dir.write("f.bin", "old");
  ASSERT_EQ(::chmod((dir / "f.bin").c_str(), 0444), 0);
  Util::BackupSet none;
  {
    auto out = Util::open_output_with_backup(none, dir / "f.bin", true);
    out->write("half");
    // destroyed without commit: as if the write had failed midway
  }
  EXPECT_EQ(dir.read("f.bin"), "old");
  struct stat st;
  ASSERT_EQ(::stat((dir / "f.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);  // the old file is never changed
  auto out = Util::open_output_with_backup(none, dir / "f.bin", true);
  out->write("new");
  out->commit();
  EXPECT_EQ(dir.read("f.bin"), "new");
  ASSERT_EQ(::stat((dir / "f.bin").c_str(), &st), 0);
  // The old mode 0444 with the owner's write bit 0200 added gives 0644.
  EXPECT_EQ(st.st_mode & 07777, 0644u);  // the new one is writable by its owner
}

TEST(BackupTest, WritesFindDirectoriesWhateverTheirCase) {
  TempDir dir;
  dir.write("Override/X.ITM", "old");
  Util::BackupSet none;
  auto out = Util::open_output_with_backup(none, dir / "override/x.itm", true);
  out->write("new");
  out->commit();
  EXPECT_EQ(dir.read("Override/X.ITM"), "new");
  // Using the path as spelled would have made a second directory beside Override on a file system
  // that tells case apart.
  EXPECT_FALSE(dir.exists("override"));
}

}  // namespace
