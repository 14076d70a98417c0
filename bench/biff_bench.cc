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

struct Discard : Util::Output {
  size_t total = 0;
  void write(std::string_view b) override { total += b.size(); }
};

}  // namespace

int main(int argc, char** argv) {
  const size_t inner_mb = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  const size_t block = 50000;
  const std::string dir = make_temp_dir("zorvu_biff_bench");
  std::string mkdir = "mkdir -p " + dir + "/data " + dir + "/out";
  if (std::system(mkdir.c_str()) != 0) return 1;

  // Entries of 4 to 60 KB, item-like bytes (text and numbers), so zlib does real work.
  std::vector<uint32_t> sizes;
  size_t total = 0;
  for (uint32_t i = 0; total < inner_mb * 1000000; ++i) {
    uint32_t s = 4000 + (i * 7919u) % 56000;
    sizes.push_back(s);
    total += s;
  }
  const uint32_t nf = sizes.size();
  std::string inner = "BIFFV1  " + u32(nf) + u32(0) + u32(20);
  uint32_t offset = 20 + 16 * nf;
  for (uint32_t s : sizes) {
    inner += u32(0) + u32(offset) + u32(s) + u16(1005) + u16(0);
    offset += s;
  }
  for (uint32_t i = 0; i < nf; ++i) {
    std::string e = words(sizes[i], i);
    for (size_t k = 0; k < e.size(); k += 97) e[k] = char(i + k);
    inner += e.substr(0, sizes[i]);
  }

  // The archive, and the blocks kept for the zlib-only pass.
  std::string archive = "BIFCV1.0" + u32(inner.size());
  std::vector<std::pair<size_t, size_t>> blocks;  // (offset of zlib data, inflated size)
  for (size_t at = 0; at < inner.size(); at += block) {
    size_t n = std::min(block, inner.size() - at);
    uLongf zlen = compressBound(n);
    std::string z(zlen, '\0');
    compress2(reinterpret_cast<Bytef*>(z.data()), &zlen,
              reinterpret_cast<const Bytef*>(inner.data() + at), n, 6);
    z.resize(zlen);
    archive += u32(n) + u32(zlen);
    blocks.emplace_back(archive.size(), n);
    archive += z;
  }
  const std::string bif = dir + "/data/big.bif";
  write_file(bif, archive);

  std::string key = "KEY V1  " + u32(1) + u32(nf) + u32(24) + u32(36);
  const uint32_t name_off = 36 + 14 * nf;
  key[24] = 0;
  key += u32(archive.size()) + u32(name_off) + u16(13) + u16(1);
  for (uint32_t i = 0; i < nf; ++i) {
    char name[9];
    std::snprintf(name, sizeof name, "R%07u", i);
    key += std::string(name, 8) + u16(1005) + u32(i);
  }
  key += std::string("data\\big.bif") + '\0';
  write_file(dir + "/CHITIN.KEY", key);
  write_file(dir + "/dialog.tlk", "TLK V1  " + u16(0) + u32(0) + u32(18));
  std::printf("archive %.1f MB compressed, %.1f MB inflated, %zu blocks of %zu bytes, %u entries\n",
              archive.size() / 1e6, inner.size() / 1e6, blocks.size(), block, nf);
  inner.clear();
  inner.shrink_to_fit();

  // zlib alone: every block inflated once, one after another, from the file's bytes.
  double t0 = now();
  {
    std::string out;
    for (auto [at, n] : blocks) {
      uint32_t csize;
      std::memcpy(&csize, archive.data() + at - 4, 4);
      out.assign(n, '\0');
      uLongf len = n;
      uncompress(reinterpret_cast<Bytef*>(out.data()), &len,
                 reinterpret_cast<const Bytef*>(archive.data() + at), csize);
    }
  }
  const double zlib_s = now() - t0;
  archive.clear();
  archive.shrink_to_fit();

  // The library: every entry streamed out, in KEY order.
  t0 = now();
  size_t copied = 0;
  {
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
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
