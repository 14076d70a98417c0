/*
 * Exercises the shared helpers for files, logging, backups, number parsing, binary fields and
 * printed errors, mostly against a temporary directory whose contents are read back afterwards.
 * The log and the backup set are state outside the test objects, so the fixture resets both around
 * each test. Written files follow one path: open, write, then commit, and the tests look at the
 * directory before and after that last step.
 */
#include "foundation/backup.h"
#include "foundation/binary.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/integers.h"
#include "foundation/log.h"
#include "foundation/output.h"
#include "foundation/paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/cli.h"
#include "support/printed.h"

using TestSupport::TempDir;

namespace {

// Resetting on both sides keeps a log or backup set left open by one test, even one that stopped
// early, from reaching the next.
struct UtilTest : ::testing::Test {
  void SetUp() override {
    Util::reset_log();
    Util::reset_backups();
  }
  void TearDown() override {
    Util::reset_log();
    Util::reset_backups();
  }
};

TEST_F(UtilTest, ReadWholeFileLimitAndMessages) {
  TempDir dir;
  Util::open_log_file(dir / "log");
  // The limit is inclusive: 16777211 bytes load, one more is refused.
  dir.write("max", std::string(Util::max_file_size, 'a'));
  dir.write("over", std::string(Util::max_file_size + 1, 'a'));
  dir.write("empty", "");
  EXPECT_EQ(Util::read_whole_file(dir / "max").size(), size_t(Util::max_file_size));

  // Capture starts after the file of maximum size was read, so the exact comparison below covers
  // the other three reads.
  testing::internal::CaptureStdout();
  EXPECT_THROW(Util::read_whole_file(dir / "over"), Util::Failure);
  EXPECT_EQ(Util::read_whole_file(dir / "empty"), "");
  EXPECT_THROW(Util::read_whole_file(dir / "missing"), Util::SysError);
  std::string out = testing::internal::GetCapturedStdout();
  std::string over = dir / "over";
  // An oversized file gives two messages, the reason and then the general loading error; a missing
  // file gives just the general one. An empty file is a warning, and the read still returns "".
  EXPECT_EQ(out, "ERROR: [" + over + "] has size 16777212: TOO BIG FOR ZORVU (max 16777211)\n"
                 "ERROR: error loading [" + over + "]\n"
                 "WARNING: [" + (dir / "empty") + "] is a 0 byte file\n"
                 "ERROR: error loading [" + (dir / "missing") + "]\n");
  Util::close_log();
  std::string log = dir.read("log");
  // The "loaded" line goes to the log alone; the captured console text above has no trace of it.
  EXPECT_NE(log.find("[" + (dir / "empty") + "] loaded, 0 bytes\n"), std::string::npos);
  EXPECT_NE(log.find("WARNING: [" + (dir / "empty") + "] is a 0 byte file\n"), std::string::npos);
}

TEST_F(UtilTest, PrintingWithoutALog) {
  TestSupport::Printed printed;
  // With no log open, log-only text is dropped, while print_log_or_console falls back to the
  // console.
  Util::print_log_only("hidden\n");
  Util::print_log_or_console("shown %d\n", 1);
  Util::print_console_and_log("shown %s\n", "2");
  EXPECT_EQ(printed.console(), "shown 1\nshown 2\n");
}

// Each reporter keeps its own log and outcome; the earlier one is back when a scope ends.
TEST_F(UtilTest, ReportersNest) {
  TestSupport::Printed outer;
  TempDir dir;
  Util::open_log_file(dir / "outer.log");
  {
    TestSupport::Printed inner;
    // The inner reporter starts without a log although the outer one has its own open, so the next
    // line goes to the inner console.
    EXPECT_FALSE(Util::log_is_open());
    Util::print_log_or_console("inner\n");
    Util::note_failed_job();
    EXPECT_EQ(inner.console(), "inner\n");
  }
  // The failure was noted on the inner reporter and ended with it. The outer log is in use again,
  // so the text printed next lands in the file and the outer console stays empty.
  EXPECT_FALSE(Util::some_job_failed());
  Util::print_log_or_console("outer\n");
  Util::close_log();
  EXPECT_EQ(outer.console(), "");
  EXPECT_NE(dir.read("outer.log").find("\nouter\n"), std::string::npos);
}

// The cut is at the last dot of the whole string, with no regard for slashes: "x.tar.gz" gives
// "x.tar" and "gz", but "a.b/c" gives "a" and "b/c". Without a dot the extension is empty.
TEST_F(UtilTest, SplitExtension) {
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(Util::split_extension("a.b/c"), P("a", "b/c"));
  EXPECT_EQ(Util::split_extension("README"), P("README", ""));
  EXPECT_EQ(Util::split_extension("x.tar.gz"), P("x.tar", "gz"));
  EXPECT_EQ(Util::split_extension(".d"), P("", "d"));
}

// A missing path and a directory both give size 0 instead of an exception, so 0 does not tell them
// from an empty file.
TEST_F(UtilTest, SizeAndDirectoryNeverFail) {
  TempDir dir;
  dir.write("f", "abc");
  EXPECT_EQ(Util::size_of_file(dir / "f"), 3);
  EXPECT_EQ(Util::size_of_file(dir / "nope"), 0);
  EXPECT_EQ(Util::size_of_file(dir.path()), 0);
  EXPECT_TRUE(Util::path_is_directory(dir.path()));
  EXPECT_FALSE(Util::path_is_directory(dir / "f"));
  EXPECT_FALSE(Util::path_is_directory(dir / "nope"));
}

TEST_F(UtilTest, BackupSetRecordsEachFileOnceAndKeepsSameNamedFilesApart) {
  TempDir dir;
  dir.write("game/override/A.ITM", "first");
  dir.write("game/other/a.itm", "second");
  dir.write("backup/.keep", "");
  // Set 3 lives in backup/3 and keeps its list of paths in UNINSTALL.3.
  Util::begin_backup_set(dir / "backup", 3);
  testing::internal::CaptureStdout();
  Util::backup_before_write(dir / "game/override/A.ITM");
  Util::backup_before_write(dir / "GAME\\OVERRIDE\\a.itm");  // same file, other spelling
  Util::backup_before_write(dir / "game/other/a.itm");       // same base name, other file
  Util::backup_before_write(dir / "game/override/NEW.ITM");  // missing: listed, not copied
  std::string out = testing::internal::GetCapturedStdout();
  // The list is closed before it is read back, so that its lines are on disk.
  Util::close_uninstall_list();

  std::string a = dir / "game/override/A.ITM", b = dir / "game/other/a.itm";
  // Four calls leave three lines: the second call resolves to the path already recorded. The
  // missing file is listed too, though nothing is copied or printed for it.
  EXPECT_EQ(dir.read("backup/3/UNINSTALL.3"), a + "\n" + b + "\n" + (dir / "game/override/NEW.ITM") + "\n");
  EXPECT_EQ(dir.read("backup/3/A.ITM"), "first");
  // Copies share one flat directory, and A.ITM and a.itm count as the same name there, so the
  // second copy is stored as a.itm.~2~.
  EXPECT_EQ(dir.read("backup/3/" + Util::backup_copy_name("a.itm", 2)), "second");
  EXPECT_EQ(out, "[" + a + "] backed up to [" + (dir / "backup/3/A.ITM") + "]\n[" + b +
                     "] backed up to [" + (dir / "backup/3/a.itm.~2~") + "]\n");
}

TEST_F(UtilTest, OpenOutputWithBackupReplacesOnlyOnCommit) {
  TempDir dir;
  dir.write("f.bin", "old");
  // A read-only file can still be replaced, because the new contents are written apart from it and
  // take its place at commit.
  ASSERT_EQ(::chmod((dir / "f.bin").c_str(), 0444), 0);
  {
    auto out = Util::open_output_with_backup(dir / "f.bin", true);
    out->write("half");
    // destroyed without commit: as if the write had failed midway
  }
  EXPECT_EQ(dir.read("f.bin"), "old");
  struct stat st;
  ASSERT_EQ(::stat((dir / "f.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0444u);  // the old file is never changed
  auto out = Util::open_output_with_backup(dir / "f.bin", true);
  out->write("new");
  out->commit();
  EXPECT_EQ(dir.read("f.bin"), "new");
  ASSERT_EQ(::stat((dir / "f.bin").c_str(), &st), 0);
  // 0444 with the owner's write bit 0200 added gives 0644.
  EXPECT_EQ(st.st_mode & 07777, 0644u);  // the new one is writable by its owner
}

// With trusted listings a new file is written without a name until its commit.
TEST_F(UtilTest, NewFilesAppearOnlyWhenCommitted) {
  TempDir dir;
  dir.write("d/keep", "k");
  // The destructor turns trust off even if an ASSERT leaves the test early. Declared before the
  // files a, b and c, it outlives them.
  struct Trust {
    Trust() { Util::trust_directory_listings(true); }
    ~Trust() { Util::trust_directory_listings(false); }
  } trust;
  // Reads the directory with readdir instead of the library's listings, so a temporary name would
  // show up here. readdir promises no order, hence the sort.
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
  // Commits two files in one call; both must appear under their own names with their own contents.
  Util::commit_together({&b, &c});
  EXPECT_EQ(entries(), (std::vector<std::string>{"a", "b", "c", "keep"}));
  EXPECT_EQ(dir.read("d/a"), "A");
  EXPECT_EQ(dir.read("d/b"), "B");
  EXPECT_EQ(dir.read("d/c"), "C");
  struct stat st;
  ASSERT_EQ(::stat((dir / "d/b").c_str(), &st), 0);
  // The mode must be what an ordinary create would give: with a umask of 022, 0666 becomes 0644.
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~[] {
    // The umask can be read just by setting it, so it is set to 0 for a moment and put back at
    // once.
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }());
}

TEST_F(UtilTest, WritesFindDirectoriesWhateverTheirCase) {
  TempDir dir;
  dir.write("Override/X.ITM", "old");
  // The lower-case path resolves to the existing Override/X.ITM, so the commit replaces that file
  // and no second directory appears.
  auto out = Util::open_output_with_backup(dir / "override/x.itm", true);
  out->write("new");
  out->commit();
  EXPECT_EQ(dir.read("Override/X.ITM"), "new");
  EXPECT_FALSE(dir.exists("override"));
}

// The prefixes 0x, 0o and 0b work in either case, so 0o17 is 8 + 7 = 15. Underscores may stand
// between digits but not first, a minus is accepted and a plus is not. The whole text has to be a
// number: stray characters, a prefix without digits or a value too large give an empty result.
TEST_F(UtilTest, IntegersWrittenAsText) {
  struct Case {
    const char* text;
    std::optional<long long> value;
  } cases[] = {{"42", 42},        {"-7", -7},       {"0x1F", 31},     {"0X1f", 31},
               {"0o17", 15},      {"0B101", 5},     {"1_000", 1000},  {"-0x10", -16},
               {"12abc", {}},     {"", {}},         {"-", {}},        {"0x", {}},
               {"_1", {}},        {"1.5", {}},      {" 1", {}},       {"99999999999999999999", {}},
               {"0b102", {}},     {"0o8", {}},      {"+1", {}}};
  for (const auto& c : cases) EXPECT_EQ(Util::parse_integer(c.text), c.value) << c.text;
  // int_of_string reports bad text by throwing, where parse_integer returns an empty optional.
  EXPECT_THROW(Util::int_of_string("x"), Util::Failure);
}

TEST_F(UtilTest, BinaryFields) {
  std::string b = "\xff\xff\xff\xff\x34\x12";
  EXPECT_EQ(Util::get_i32le(b, 0), -1);
  EXPECT_EQ(Util::get_u32le_exact(b, 0), 0xffffffffu);
  // Low byte first: 0x34 at offset 4 and 0x12 at offset 5 make 0x1234.
  EXPECT_EQ(Util::get_u16le(b, 4), 0x1234);
  EXPECT_EQ(Util::signed_byte(Util::get_u8(b, 0)), -1);
  // A two-byte read at offset 5 needs bytes 5 and 6, but the string ends after byte 5.
  EXPECT_THROW(Util::get_u16le(b, 5), Util::InvalidArgument);
  // Adding 4 to the largest size_t wraps round to 3, so a bounds check written as offset + 4 <=
  // size would let this through.
  EXPECT_THROW(Util::get_i32le(b, static_cast<size_t>(-1)), Util::InvalidArgument);
  EXPECT_EQ(Util::i32le_bytes(-1), "\xff\xff\xff\xff");
  // Just the low 16 bits are kept: 0x12345 becomes 0x2345, stored as 45 23.
  EXPECT_EQ(Util::u16le_bytes(0x12345), std::string("\x45\x23", 2));
  // Text longer than the size is cut; shorter text is filled with NUL bytes, as the next line
  // shows.
  EXPECT_EQ(Util::pad_to_size("ABCDEFGHIJ", 8), "ABCDEFGH");
  EXPECT_EQ(Util::pad_to_size("AB", 4), std::string("AB\0\0", 4));
  EXPECT_EQ(Util::get_cstring(std::string("AB\0CD", 5), 0, 5), "AB");
}

TEST_F(UtilTest, PrintedFormsOfFailures) {
  // Text arguments are printed in quotes with quotes and newlines escaped; errors without an
  // argument show their bare name.
  EXPECT_EQ(Util::describe(Util::Failure("say \"hi\"\n")), "Failure(\"say \\\"hi\\\"\\n\")");
  EXPECT_EQ(Util::describe(Util::NotFound()), "Not_found");
  EXPECT_EQ(Util::describe(Util::InvalidArgument("index out of bounds")),
            "Invalid_argument(\"index out of bounds\")");
  EXPECT_EQ(Util::describe(Util::EndOfFile()), "End_of_file");
  // A standard exception is printed in the same form as a Util::Failure.
  EXPECT_EQ(Util::describe(std::runtime_error("x")), "Failure(\"x\")");
  // Several arguments are joined by commas, strings quoted and numbers bare.
  EXPECT_EQ(Util::describe(Util::Error("Load.Missing", {std::string("A.ITM"), 3LL})),
            "Load.Missing(\"A.ITM\", 3)");
}

}  // namespace
