/*
 * Runs the loader against real temporary directories and checks which source each resource comes
 * from, what is printed and how failures are reported. GameDir writes a small game whose index,
 * archives and override files disagree on purpose in letter case and content, so the bytes
 * returned reveal the source chosen. The LoadTest fixture holds the settings, which a test must
 * change before calling load(). Its load() and get() wrappers keep the messages of the latest call
 * in output, also when the call throws.
 */
#include "resources/load.h"

#include <gtest/gtest.h>

#include "foundation/backup.h"
#include "foundation/failure.h"
#include "foundation/log.h"
#include "foundation/output.h"
#include "resources/game_files.h"
#include "resources/key.h"
#include "support/cli.h"
#include "support/printed.h"

using namespace TestGame;

namespace {

// A game directory as copied from another system: names in mixed case, archive paths with
// backslashes, one archive plain and one compressed, one resource only in Override/.
struct GameDir {
  TestSupport::TempDir dir;
  // Two tiles of 5120 bytes, matching the tile count and size given to the tileset below.
  std::string tiles = pattern_bytes(5120 * 2, 7);
  GameDir() {
    // The tileset locator uses 1 for the first tileset in its archive, leaving 0 for plain files
    // such as SECRET. Archive 9 lies past the two listed, so LOOSE can only be read from
    // Override/.
    dir.write("CHITIN.KEY",
              key_file({"data\\Items.bif", "DATA\\packed.BIF"},
                       {{"SWORD", 1005, locator(0, 0)},
                        {"sw1h01", 1005, locator(0, 1)},
                        {"AR0100", 1003, locator(1, 0, 1)},
                        {"SECRET", 1008, locator(1, 0)},
                        {"LOOSE", 1005, locator(9, 0)},
                        {"GONE", 1005, locator(9, 0)}}));
    dir.write("DATA/ITEMS.BIF", plain_biff({"sword bytes", "lower-case item"}));
    std::string ids = "\xff\xff" + std::string("X");
    // The inner archive is 10299 bytes, giving blocks of 4096, 4096 and 2107. The tile data starts
    // at byte 59 and runs to the end, so reading it must join all three blocks.
    dir.write("DATA/Packed.bif", compressed_biff(plain_biff({ids}, {{2, 5120, tiles}}), 4096));
    dir.write("Dialog.TLK", tlk_file({{"Hello"}, {"World", "SND"}}));
    dir.write("Override/LOOSE.itm", "loose item");
    dir.write("Override/sword.ITM", "overridden sword");
  }
};

struct LoadTest : testing::Test {
  Load::Settings settings;
  TestSupport::Printed printed;

  // Replaces the whole candidate list with this one directory; a test of several candidates has to
  // call Load::load_game itself.
  Load::Game load(const std::string& game_dir) {
    settings.game_dir_candidates = {game_dir};
    // Drops earlier messages so that output holds those of this call alone.
    printed.take();
    try {
      Load::Game g = Load::load_game(settings);
      output = printed.take();
      return g;
    } catch (...) {
      output = printed.take();
      throw;
    }
  }
  Load::LoadedResource get(Load::Game& g, bool over, const std::string& n, const std::string& e) {
    printed.take();
    try {
      Load::LoadedResource r = Load::load_resource(g, over, n, e);
      output = printed.take();
      return r;
    } catch (...) {
      output = printed.take();
      throw;
    }
  }
  std::string output;
};

TEST_F(LoadTest, LoadsAGameWhoseFilesAreInAnyCase) {
  GameDir g;
  Load::Game game = load(g.dir.path());
  EXPECT_EQ(game.game_dir, g.dir.path());
  EXPECT_EQ(game.key.resources.size(), 6u);
  EXPECT_EQ(game.dialog.size(), 2u);
  // Paths are reported in the loader's own lower-case spelling, although the file on disk is
  // "Dialog.TLK"; the same goes for the override directory.
  EXPECT_EQ(game.dialog_path, g.dir.path() + "/dialog.tlk");
  EXPECT_FALSE(game.dialogf);
  EXPECT_EQ(game.dialogf_path, "(none)");
  EXPECT_FALSE(game.has_subrace);
  EXPECT_EQ(game.override_dirs, std::vector<std::string>{g.dir.path() + "/override"});
  EXPECT_NE(output.find("6 resources"), std::string::npos);
}

TEST_F(LoadTest, ResourcesComeFromSearchDirsThenOverrideThenTheArchives) {
  GameDir g;
  g.dir.write("mine/SWORD.ITM", "my sword");
  settings.search_dirs = {g.dir / "mine"};
  Load::Game game = load(g.dir.path());
  const std::string d = g.dir.path();
  // SWORD exists in mine/, in Override/ and in an archive, each with different bytes. With
  // use_override false, both directories are passed over. SECRET is stored as two 0xFF bytes and
  // an X; the marker bytes are dropped and the rest is XORed with 0x88. The last case names a file
  // by its full path.
  struct Case {
    bool use_override;
    std::string name, ext, bytes, where;
  } cases[] = {
      {true, "SWORD", "ITM", "my sword", d + "/mine/SWORD.ITM"},
      {false, "SWORD", "ITM", "sword bytes", d + "/data/Items.bif"},
      {true, "LOOSE", "ITM", "loose item", d + "/override/LOOSE.ITM"},
      {true, "SW1H01", "ITM", "lower-case item", d + "/data/Items.bif"},
      {true, "AR0100", "TIS", g.tiles, d + "/DATA/packed.BIF"},
      {true, "SECRET", "IDS", std::string(1, char('X' ^ 0x88)), d + "/DATA/packed.BIF"},
      {true, d + "/mine/SWORD", "ITM", "my sword", d + "/mine/SWORD.ITM"},
  };
  for (const Case& c : cases) {
    Load::LoadedResource r = get(game, c.use_override, c.name, c.ext);
    // Comparing inside EXPECT_TRUE keeps 10240 binary bytes out of a failure message.
    EXPECT_TRUE(r.bytes == c.bytes) << c.name;
    EXPECT_EQ(r.where, c.where) << c.name;
  }
  EXPECT_EQ(game.biff_cache.size(), 2u);  // each archive opened once
}

TEST_F(LoadTest, MissingResourcesFailLoudlyQuietlyOrNotAtAll) {
  GameDir g;
  Load::Game game = load(g.dir.path());
  const std::string loud = "\nERROR locating resource:\nResource [NOPE.ITM] not found in KEY file:\n\t[" +
                           g.dir.path() + "/chitin.key]\n";
  EXPECT_THROW(get(game, true, "NOPE", "ITM"), Util::Failure);
  EXPECT_EQ(output, loud);
  printed.take();
  // The quiet variant throws just the same but prints nothing, and its silence must not carry over
  // to the next ordinary call.
  EXPECT_THROW(Load::load_resource_quietly(game, true, "NOPE", "ITM"), Util::Failure);
  EXPECT_EQ(printed.take(), "");
  EXPECT_THROW(get(game, true, "NOPE", "ITM"), Util::Failure);  // loud again
  EXPECT_EQ(output, loud);
  try {
    get(game, true, "NOPE", "ITM");
  } catch (const Util::Failure& e) {
    EXPECT_EQ(e.message(), "resource [NOPE.ITM] not found");
  }
  // Entries match in any case, so "nope.itm" covers NOPE.ITM, which then loads as empty bytes.
  // Listing SWORD.ITM does not hide the file that exists.
  game.allowed_missing = {"nope.itm", "SWORD.ITM"};
  Load::LoadedResource r = get(game, true, "NOPE", "ITM");
  EXPECT_EQ(r.bytes, "");
  EXPECT_EQ(r.where, "(resource not found)");
  EXPECT_EQ(get(game, true, "SWORD", "ITM").bytes, "overridden sword");
  // An archive index past the archive table: a clean failure, but override still wins.
  EXPECT_EQ(get(game, true, "LOOSE", "ITM").bytes, "loose item");
  EXPECT_THROW(get(game, false, "LOOSE", "ITM"), Util::Failure);
}

TEST_F(LoadTest, CopyingStreamsFromTheArchiveNeverFromOverride) {
  GameDir g;
  Load::Game game = load(g.dir.path());
  // Appends each write, as the data may arrive in several pieces.
  struct Collect : Util::Output {
    std::string bytes;
    void write(std::string_view b) override { bytes += b; }
  } out, tis;
  printed.take();
  EXPECT_EQ(Load::copy_resource(game, "SWORD", "ITM", out), g.dir.path() + "/data/Items.bif");
  Load::copy_resource(game, "AR0100", "TIS", tis);
  // The same collector is reused here, so the comparison of out.bytes below also shows that a
  // failed copy writes nothing.
  EXPECT_THROW(Load::copy_resource(game, "NOPE", "ITM", out), Util::NotFound);
  EXPECT_EQ(printed.take().find("ERROR locating"), std::string::npos);
  EXPECT_EQ(out.bytes, "sword bytes");
  EXPECT_TRUE(tis.bytes == g.tiles);
}

TEST_F(LoadTest, CandidateDirectoriesAreTriedInOrderSkippingEmptyKeys) {
  GameDir g;
  TestSupport::TempDir empty;
  empty.write("chitin.key", "");
  // The first directory does have a key file, but one of zero bytes, so the search must move on to
  // the second.
  settings.game_dir_candidates = {empty.path(), g.dir.path()};
  printed.take();
  Load::Game game = Load::load_game(settings);
  printed.take();
  EXPECT_EQ(game.game_dir, g.dir.path());

  TestSupport::TempDir none;
  settings.game_dir_candidates = {none.path(), "/nonexistent"};
  printed.take();
  try {
    Load::load_game(settings);
    FAIL();
  } catch (const Util::Failure& e) {
    EXPECT_EQ(e.message(), "Unable to find CHITIN.KEY: run me in your main BGII directory");
  }
  EXPECT_EQ(printed.take(),
            "\nERROR: Unable to find CHITIN.KEY in:\n\t" + none.path() + "\n\t/nonexistent\n");

  // An index with no entries is still a 24-byte header, so the directory is accepted and loading
  // gets as far as the missing dialog table.
  none.write("chitin.key", key_file({}, {}));
  EXPECT_THROW(load(none.path()), Util::Failure);
  // Skips whatever was printed before the error. If no error was printed, substr() throws and the
  // test fails.
  EXPECT_EQ(output.substr(output.find("\nERROR")),
            "\nERROR: Unable to find DIALOG.TLK in:\n\t" + none.path() +
                "/dialog.tlk\n\nPlease run this program in your main BGII directory.\n");
}

TEST_F(LoadTest, TablesFromOptionsAndCdPathsFromIniFiles) {
  GameDir g;
  g.dir.write("alt.tlk", tlk_file({{"alt"}}));
  g.dir.write("DialogF.tlk", tlk_file({{"Hallo"}, {"Welt"}}));
  // CD2 lists two directories separated by a semicolon, and HD0 is not a CD entry, so it must add
  // nothing. The expected list is in reverse order of appearance, without the carriage return that
  // ends the CD1 line.
  g.dir.write("baldur.ini", "[Alias]\nCD1:=" + g.dir.path() + "/cd1\r\nHD0:=x\nCD2:=C:\\Games\\CD2\\;C:\\Other\\\n");
  g.dir.write("cd1/DATA/items.bif", plain_biff({"from the CD"}));
  settings.tlk_path_override = g.dir / "alt.tlk";
  Load::Game game = load(g.dir.path());
  EXPECT_EQ(game.dialog.at(0).text, "alt");
  ASSERT_TRUE(game.dialogf);
  EXPECT_EQ(game.dialogf_path, g.dir.path() + "/dialogf.tlk");
  EXPECT_EQ(game.cd_paths, (std::vector<std::string>{"C:\\Other\\", "C:\\Games\\CD2\\",
                                                     g.dir.path() + "/cd1"}));
  // The game directory has its own copy of this archive, holding "sword bytes", so the result
  // shows that the CD directory is preferred.
  Load::LoadedResource r = get(game, false, "SWORD", "ITM");
  EXPECT_EQ(r.bytes, "from the CD");
  EXPECT_EQ(r.where, g.dir.path() + "/data/Items.bif");  // the KEY's path, not the CD's
}

TEST_F(LoadTest, TheEmptyGame) {
  printed.take();
  Load::Game e = Load::empty_game(settings);
  printed.take();
  // These fields hold marker texts instead of paths, and the surrounding blanks are part of them.
  EXPECT_EQ(e.game_dir, " -- NO GAME -- ");
  EXPECT_EQ(e.dialog_path, " -- NO DIALOG.TLK -- ");
  EXPECT_EQ(e.dialogf_path, " -- NO DIALOGF.TLK -- ");
  EXPECT_TRUE(e.dialog.empty());
}

TEST_F(LoadTest, ExplicitPaths) {
  // A leading slash or backslash, a drive letter with a colon, or one or two dots followed by
  // either slash makes a path explicit.
  for (const char* p : {"/x", "\\x", "C:x", "./x", "../x", ".\\x", "..\\x"})
    EXPECT_TRUE(Load::is_explicit_path(p)) << p;
  // A dot without a slash, a slash further in, and a digit before the colon do not count.
  for (const char* p : {"x", ".x", "x/y", "", "1:x"}) EXPECT_FALSE(Load::is_explicit_path(p)) << p;
}

}  // namespace
