// Extracting every resource of a large compressed archive (--biff-get), against zlib
// alone inflating the same blocks one after another.
//
//   build/bench/biff_bench [MB]       inner archive size, default 200
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "bench_support.h"
#include "foundation/output.h"
#include "resources/biff.h"

using namespace BenchSupport;

namespace {

// Counts the bytes and keeps none, so that the library's time holds no cost of storing or writing
// the entries.
struct Discard : Util::Output {
  size_t total = 0;
  void write(std::string_view b) override { total += b.size(); }
};

}  // namespace

int main(int argc, char** argv) {
  const size_t inner_mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  const std::string dir = make_temp_dir("zorvu_biff_bench");
  std::string mkdir = "mkdir -p " + dir + "/data " + dir + "/out";
  if (std::system(mkdir.c_str()) != 0) return 1;

  CompressedArchive made = compressed_archive(inner_mb);
  const uint32_t nf = made.entries;
  std::string& archive = made.bytes;
  const std::vector<std::pair<size_t, size_t>>& blocks = made.blocks;
  const std::string bif = dir + "/data/big.bif";
  write_file(bif, archive);

  // The header is 24 bytes: one archive record starts there, and the resource records start 12
  // bytes later, at 36.
  std::string key = "KEY V1  " + u32(1) + u32(nf) + u32(24) + u32(36);
  // A resource record is 8 + 2 + 4 = 14 bytes, so the archive's name follows the last of them. Its
  // length, 13 below, counts the 12 characters and the closing zero.
  const uint32_t name_off = 36 + 14 * nf;
  key[24] = 0;
  key += u32(archive.size()) + u32(name_off) + u16(13) + u16(1);
  for (uint32_t i = 0; i < nf; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "R%07u", i);
    // The names have exactly eight characters, R0000000 onwards. The last number is the entry's
    // index in the archive, with no archive bits set because there is only archive 0.
    key += std::string(name, 8) + u16(1005) + u32(i);
  }
  key += std::string("data\\big.bif") + '\0';
  write_file(dir + "/CHITIN.KEY", key);
  // A string table without entries: its header is 8 + 2 + 4 + 4 = 18 bytes, and the text would
  // begin right there.
  write_file(dir + "/dialog.tlk", "TLK V1  " + u16(0) + u32(0) + u32(18));
  std::printf("archive %.1f MB compressed, %.1f MB inflated, %zu blocks, %u entries\n",
              archive.size() / 1e6, made.inner_size / 1e6, blocks.size(), nf);

  // zlib alone: every block inflated once, one after another, from the file's bytes.
  double t0 = now();
  {
    std::string out;
    for (auto [at, n] : blocks) {
      uint32_t csize;
      // compressed_archive writes the compressed size in the four bytes before each block's data.
      // memcpy reads it without asking for alignment.
      std::memcpy(&csize, archive.data() + at - 4, 4);
      out.assign(n, '\0');
      uLongf len = n;
      uncompress(reinterpret_cast<Bytef*>(out.data()), &len,
                 reinterpret_cast<const Bytef*>(archive.data() + at), csize);
    }
  }
  const double zlib_s = now() - t0;
  // The zlib pass was the last to need these bytes. Dropping them keeps the big copy out of memory
  // while the library and the child process run on the file.
  archive.clear();
  archive.shrink_to_fit();

  // The library: every entry streamed out, in KEY order.
  t0 = now();
  size_t copied = 0;
  {
    // Opening the archive falls inside the measured time, as does anything it has to inflate to
    // find its entries.
    Biff::BiffArchive a = Biff::open_biff(bif);
    for (uint32_t i = 0; i < nf; ++i) {
      Discard d;
      Biff::copy_biff_entry(a, i, false, d);
      copied += d.total;
    }
  }
  const double lib_s = now() - t0;

  // The program: --biff-get of every resource, files written to out/.
  const std::string zorvu = self_dir(argv[0]) + "/../zorvu";
  ChildRun z = run_child({zorvu, "--game", dir, "--out", dir + "/out", "--biff-get", "R.*"}, dir);

  std::printf("zlib alone inflating every block:        %.3f s\n", zlib_s);
  std::printf("copy_biff_entry of every entry:          %.3f s  (ratio %.2f, %zu bytes)\n", lib_s,
              lib_s / zlib_s, copied);
  std::printf("zorvu --biff-get R.* (writing %u files): %.3f s  (ratio %.2f), peak RSS %.1f MB, status %d\n",
              nf, z.seconds, z.seconds / zlib_s, z.max_rss_kb / 1e3, z.status);
  std::string cleanup = "rm -rf " + dir;
  // The exit code reports the cleanup; the child's status is printed in the table above and does
  // not change it.
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
