/*
 * Checks how BIFF archives are opened, read and refused, with small archives built in a temporary
 * directory. The tests go through open_quietly, which captures what opening prints, then pull
 * entries out either as a returned string or through a Collect sink, and compare bytes, messages
 * and failure texts. Expected numbers follow from the layout the cases rely on: a 20-byte header,
 * then 16 bytes for each file entry, so the data of a one-file archive starts at 36. In compressed
 * archives those same offsets count uncompressed bytes.
 */
#include "resources/biff.h"

#include <gtest/gtest.h>

#include "foundation/failure.h"
#include "resources/game_files.h"
#include "support/cli.h"
#include "support/printed.h"

using namespace TestGame;

namespace {

// Appends rather than assigns, so an entry delivered in several writes still compares as one
// string.
struct Collect : Util::Output {
  std::string bytes;
  void write(std::string_view b) override { bytes += b; }
};

// The text is handed over on both paths: when opening throws, `printed` is filled before the
// exception goes on, so a test can check the message and the failure together.
Biff::BiffArchive open_quietly(const std::string& path, std::string* printed = nullptr) {
  TestSupport::Printed messages;
  try {
    Biff::BiffArchive a = Biff::open_biff(path);
    std::string out = messages.take();
    if (printed) *printed = out;
    return a;
  } catch (...) {
    std::string out = messages.take();
    if (printed) *printed = out;
    throw;
  }
}

// Five files of varied sizes and one tileset of 10 tiles of 5,120 bytes.
struct Archives {
  TestSupport::TempDir dir;
  std::vector<std::string> files;
  std::string tiles = pattern_bytes(51200, 99);
  std::string inner;
  Archives() {
    // The running index goes in as the second argument, so each file has its own pattern and a
    // mixed-up entry number shows. The 20000-byte file is longer than two 8192-byte blocks, so
    // reading it from packed.bif must join at least three.
    for (size_t n : {100u, 0u, 20000u, 8150u, 3u}) files.push_back(pattern_bytes(n, int(files.size())));
    inner = plain_biff(files, {{10, 5120, tiles}});
    dir.write("plain.bif", inner);
    dir.write("packed.bif", compressed_biff(inner, 8192));
  }
};

TEST(BiffTest, PlainAndCompressedArchivesGiveTheSameEntries) {
  Archives g;
  std::string printed;
  for (const char* name : {"plain.bif", "packed.bif"}) {
    Biff::BiffArchive a = open_quietly(g.dir / name, &printed);
    EXPECT_EQ(a.compressed, std::string(name) == "packed.bif");
    // The size expected in the message is that of the file on disk, so for packed.bif it is the
    // compressed size.
    std::string size = std::to_string(g.dir.read(name).size());
    EXPECT_EQ(printed, "[" + (g.dir / name) + "] " + size +
                           (a.compressed ? " bytes (compressed), 5 files, 1 tilesets\n"
                                         : " bytes, 5 files, 1 tilesets\n"));
    // In a scrambled order, to show that earlier reads leave no trace.
    for (int n : {4, 2, 0, 3, 1, 2})
      EXPECT_EQ(Biff::extract_biff_file(a, n), g.files[n]) << name << " " << n;
    EXPECT_EQ(Biff::extract_biff_tileset(a, 0), g.tiles) << name;
    Collect c;
    Biff::copy_biff_entry(a, 2, false, c);
    EXPECT_EQ(c.bytes, g.files[2]);
    Collect t;
    Biff::copy_biff_entry(a, 0, true, t);
    EXPECT_EQ(t.bytes, g.tiles);
  }
}

TEST(BiffTest, CompressedRangesArriveInPiecesCutAtBlockEdges) {
  Archives g;
  Biff::BiffArchive a = open_quietly(g.dir / "packed.bif");
  // Blocks hold 8192 bytes, so a read from 8150 has 42 left in the first block and takes its other
  // 58 from the second. The last case ends at 8191 + 16386 = 24577, one byte into the fourth
  // block. A zero length must not call the callback at all, even on a block edge.
  struct Case {
    long long start, length;
    std::vector<size_t> pieces;
  } cases[] = {
      {8150, 100, {42, 58}}, {100, 50, {50}}, {0, 8192, {8192}},
      {8192, 8193, {8192, 1}}, {16384, 0, {}}, {8191, 16386, {1, 8192, 8192, 1}},
  };
  for (const Case& c : cases) {
    std::vector<size_t> sizes;
    std::string got;
    Biff::read_compressed_range(a, c.start, c.length, [&](std::string_view p) {
      sizes.push_back(p.size());
      got += p;
    });
    EXPECT_EQ(sizes, c.pieces) << c.start;
    EXPECT_EQ(got, g.inner.substr(c.start, c.length)) << c.start;
  }
  // Past the last block: the short read of the next block header.
  try {
    // Five of the ten bytes exist; the rest would need another block, whose 8-byte header is not
    // there.
    Biff::read_compressed_range(a, long(g.inner.size()) - 5, 10, [](std::string_view) {});
    FAIL();
  } catch (const Util::Failure& e) {
    EXPECT_EQ(e.message(), "read 0 of 8 bytes from [" + (g.dir / "packed.bif") + "]");
  }
}

// An empty entry is empty even when its offset points past the end of the archive.
TEST(BiffTest, AnEmptyEntryReadsAsEmptyWhereverItPoints) {
  TestSupport::TempDir dir;
  std::string plain = plain_biff({"", "x"});
  // The first file entry starts at 20 and its offset field at 24. The second entry keeps its own
  // offset, so "x" must still be found.
  plain.replace(24, 4, u32(0xFFFFFF00));
  dir.write("plain.bif", plain);
  Biff::BiffArchive a = open_quietly(dir / "plain.bif");
  EXPECT_EQ(Biff::extract_biff_file(a, 0), "");
  Collect c;
  Biff::copy_biff_entry(a, 0, false, c);
  EXPECT_EQ(c.bytes, "");
  EXPECT_EQ(Biff::extract_biff_file(a, 1), "x");
}

TEST(BiffTest, EntryNumbersOutsideTheTablesAreRejected) {
  TestSupport::Printed messages;
  Archives g;
  Biff::BiffArchive a = open_quietly(g.dir / "plain.bif");
  const std::string p = g.dir / "plain.bif";
  struct Case {
    long long n;
    bool tileset;
    std::string message;
    std::string failure;
  } cases[] = {
      {5, false, "ERROR: BIFF [" + p + "] has file entries 0--4, cannot extract file at entry 5 (this BIFF and your KEY file don't match)\n", "invalid biff file entry"},
      {-1, false, "ERROR: BIFF [" + p + "] has file entries 0--4, cannot extract file at entry -1 (this BIFF and your KEY file don't match)\n", "invalid biff file entry"},
      {1, true, "ERROR: BIFF [" + p + "] has tileset entries 0--0, cannot extract tileset at entry 1 (this BIFF and your KEY file don't match)\n", "invalid biff tileset entry"},
  };
  for (const Case& c : cases)
    for (bool copy : {false, true}) {
      // Drops earlier output, so the comparison below sees only what this call prints.
      messages.take();
      // Stays empty if nothing is thrown, which then fails the comparison with the expected text.
      std::string failure;
      try {
        Collect out;
        if (copy)
          Biff::copy_biff_entry(a, c.n, c.tileset, out);
        else if (c.tileset)
          Biff::extract_biff_tileset(a, c.n);
        else
          Biff::extract_biff_file(a, c.n);
      } catch (const Util::Failure& e) {
        failure = e.message();
      }
      EXPECT_EQ(messages.take(), c.message);
      EXPECT_EQ(failure, c.failure);
    }
  // An empty archive opens.
  g.dir.write("empty.bif", plain_biff({}));
  std::string printed;
  Biff::BiffArchive e = open_quietly(g.dir / "empty.bif", &printed);
  EXPECT_EQ(printed, "[" + (g.dir / "empty.bif") + "] 20 bytes, 0 files, 0 tilesets\n");
}

// Two blocks are built by hand, split at inner byte 20000. The header gives the first block's cut
// length, 3000, so the reader still finds the second block where it expects it.
TEST(BiffTest, ADamagedBlockKeepsItsLengthWithZeroesWhereItCannotBeDecoded) {
  std::string inner = plain_biff({pattern_bytes(30000, 1)});
  // The first block's zlib data stops half-way; the second block is whole.
  std::string z1 = TestGame::deflate(inner.substr(0, 20000)).substr(0, 3000);
  std::string z2 = TestGame::deflate(inner.substr(20000));
  std::string packed = "BIFCV1.0" + u32(inner.size()) + u32(20000) + u32(z1.size()) + z1 +
                       u32(inner.size() - 20000) + u32(z2.size()) + z2;
  TestSupport::TempDir dir;
  dir.write("bad.bif", packed);
  // Opening reads the tables from the first block: the warning comes then, once.
  std::string printed;
  Biff::BiffArchive a = open_quietly(dir / "bad.bif", &printed);
  EXPECT_EQ(printed, "Zorvu: ZLIB: Warning! Problem decompressing block.\n[" + (dir / "bad.bif") +
                         "] " + std::to_string(packed.size()) +
                         " bytes (compressed), 1 files, 0 tilesets\n");
  std::string got = Biff::extract_biff_file(a, 0);
  ASSERT_EQ(got.size(), 30000u);
  // The entry starts at inner offset 36; the second block (inner 20000 on) is intact.
  EXPECT_TRUE(got.substr(19964) == inner.substr(20000));
  // Counts the bytes decoded before the stream broke off: there must be some, but fewer than the
  // 20000 - 36 = 19964 entry bytes in that block.
  size_t good = 0;
  while (good < 19964 && got[good] == inner[36 + good]) ++good;
  EXPECT_GT(good, 0u);
  EXPECT_LT(good, 19964u);
  EXPECT_TRUE(got.substr(19900, 64) == std::string(64, '\0'));  // undecoded: zero bytes
}

TEST(BiffTest, InflatingChecksItsArgumentsAndTheSize) {
  TestSupport::Printed messages;
  // Two bytes of padding put the stream at offset 2, so passing the full size as length runs two
  // bytes past the end.
  std::string z = "xx" + TestGame::deflate("hello world");
  EXPECT_EQ(Biff::inflate_block(z, 2, long(z.size()) - 2, 11), "hello world");
  EXPECT_THROW(Biff::inflate_block(z, -1, 3, 11), Util::InvalidArgument);
  EXPECT_THROW(Biff::inflate_block(z, 2, long(z.size()), 11), Util::InvalidArgument);
  try {
    // The stream holds 11 bytes: asking for 12 leaves the result short, while asking for 5 further
    // down gives zlib too little room, which is also printed.
    Biff::inflate_block(z, 2, long(z.size()) - 2, 12);
    FAIL();
  } catch (const Util::Failure& e) {
    EXPECT_EQ(e.message(), "wrong uncompressed size");
  }
  messages.take();
  EXPECT_THROW(Biff::inflate_block(z, 2, long(z.size()) - 2, 5), Util::Failure);
  EXPECT_EQ(messages.take(), "uncompress 1\n");
  // A size no zlib stream of that length can reach is refused without allocating it.
  EXPECT_THROW(Biff::inflate_block(z, 2, long(z.size()) - 2, 4000000000ll), Util::Failure);
}

TEST(BiffTest, DamagedArchivesFailToOpenWithTheirReason) {
  TestSupport::TempDir dir;
  std::string inner = plain_biff({"abc"});
  // 0x10000000 entries of 16 bytes plus the header make 4294967316, which would wrap to 20 in 32
  // bits. Likewise 1000000 entries end at 16000020. In the last case the blocks hold 16 bytes and
  // the tables take 36, so opening has to go beyond the first block and meets a header cut after
  // one byte.
  struct Case {
    std::string bytes;
    std::string failure;
  } cases[] = {
      {"BIFFV2  " + inner.substr(8), "Failure(\"BIFF file signature unsupported: BIFFV2  \")"},
      {inner.substr(0, 12), "Failure(\"read 12 of 20 bytes from [X]\")"},
      {"BIFFV1  " + u32(0x10000000) + u32(0) + u32(20), "Failure(\"read 20 of 4294967316 bytes from [X]\")"},
      {"BIFCV1.0" + u32(0) + u32(0xFFFFFF00) + u32(4) + "xxxx", "Failure(\"wrong uncompressed size\")"},
      {"BIFCV1.0" + u32(0) + u32(20) + u32(0xFFFFFF00) + std::string(8, 'x'),
       "Failure(\"read 8 of 4294967040 bytes from [X]\")"},
      {compressed_biff("BIFFV1  " + u32(1000000) + u32(0) + u32(20), 100),
       "Failure(\"BIFF tables end at 16000020, past what the archive can hold\")"},
      {compressed_biff(inner, 16).substr(0, 40), "Failure(\"read 1 of 8 bytes from [X]\")"},
  };
  for (const Case& c : cases) {
    dir.write("x.bif", c.bytes);
    const std::string p = dir / "x.bif";
    std::string want = c.failure;
    // [X] stands for the path, known only once the temporary directory exists.
    if (size_t at = want.find("[X]"); at != std::string::npos) want.replace(at, 3, "[" + p + "]");
    // "opened" remains if no error is thrown, so an archive wrongly accepted fails the comparison.
    std::string printed, got = "opened";
    try {
      open_quietly(p, &printed);
    } catch (const Util::Error& e) {
      got = e.printed();
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(printed, "ERROR: BIFF [" + p + "] cannot be loaded: " + want + "\n");
  }
}

}  // namespace
