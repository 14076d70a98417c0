// Loading a game (a KEY of 60,000 resources, a dialog.tlk of 100,000 entries, about 8 MB)
// and printing one string, against a process that only reads the two files whole.
//
//   build/bench/load_bench            generates the game in /tmp and prints the figures
#include <fcntl.h>

#include <algorithm>
#include <cstring>

#include "bench_support.h"

using namespace BenchSupport;

namespace {

// Builds the index in memory as a 24-byte header, 12 bytes per archive, 14 bytes per resource,
// then the archive names. The offsets follow from those sizes, so a changed field width must
// change them too: with 40 archives the resources start at 24 + 480 = 504.
std::string key_file(size_t resources) {
  const size_t nb = 40;
  std::string names;
  std::vector<uint32_t> name_at;
  for (size_t b = 0; b < nb; ++b) {
    name_at.push_back(names.size());
    names += "data\\Area" + std::to_string(b) + ".bif" + '\0';
  }
  uint32_t res_off = 24 + 12 * nb;
  uint32_t names_off = res_off + 14 * resources;
  std::string out = "KEY V1  " + u32(nb) + u32(resources) + u32(24) + u32(res_off);
  for (size_t b = 0; b < nb; ++b)
    out += u32(1000000) + u32(names_off + name_at[b]) + u16(14) + u16(1);
  static const int types[] = {1005, 1006, 1007, 1009, 1011, 1003, 4, 1000};
  for (size_t i = 0; i < resources; ++i) {
    char name[9];
    // Letter, seven digits and the terminator fill the nine bytes, so 42 becomes R0000042 and the
    // record gets exactly eight characters.
    std::snprintf(name, sizeof name, "R%07zu", i);
    int type = types[i % 8];
    // The archive index sits from bit 20 up, clear of the low part, which stays below 16000.
    // Resource 16001 gives 1 in both, so 1048577.
    uint32_t loc = uint32_t(i % 16000) | (uint32_t(i % nb) << 20);
    out += std::string(name, 8) + u16(type) + u32(loc);
  }
  return out + names;
}

std::string tlk_file(size_t entries, size_t target_bytes) {
  std::string head = "TLK V1  " + u16(0) + u32(entries) + u32(18 + 26 * entries);
  std::string records, texts;
  records.reserve(26 * entries);
  const size_t avg = target_bytes / entries;
  for (size_t i = 0; i < entries; ++i) {
    // The requested length varies from entry to entry: with an average of 53 it runs from 26 to
    // 78, and entry 1 asks for 26 + 22 = 48.
    std::string t = words(avg / 2 + (i * 7919) % avg, uint32_t(i));
    std::string snd = i % 5 == 0 ? std::string("SND00001", 8) : std::string(8, '\0');
    // The offset is relative to the start of the texts and must be taken before this text is
    // appended.
    records += u16(1) + snd + u32(0) + u32(0) + u32(texts.size()) + u32(t.size());
    texts += t;
  }
  return head + records + texts;
}

// The floor: read both files whole, and nothing else.
int floor_main(const char* dir) {
  for (const char* name : {"/CHITIN.KEY", "/dialog.tlk"}) {
    std::string path = std::string(dir) + name;
    int fd = open(path.c_str(), O_RDONLY);
    struct stat st;
    fstat(fd, &st);
    std::string buf(st.st_size, '\0');
    size_t done = 0;
    // A single read may return fewer bytes than asked for, so it repeats until the buffer is full.
    while (done < buf.size()) {
      ssize_t n = read(fd, buf.data() + done, buf.size() - done);
      if (n <= 0) return 1;
      done += n;
    }
    close(fd);
    volatile char sink = buf[buf.size() / 2];
    (void)sink;
  }
  return 0;
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty; with 15
// runs it picks index 7, the middle one.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // The benchmark starts itself again as the floor process, so this comes before any game is
  // generated.
  if (argc == 3 && std::strcmp(argv[1], "--floor") == 0) return floor_main(argv[2]);
  const std::string dir = make_temp_dir("zorvu_load_bench");
  const std::string key = key_file(60000), tlk = tlk_file(100000, 5300 * 1000);
  write_file(dir + "/CHITIN.KEY", key);
  write_file(dir + "/dialog.tlk", tlk);
  const std::string zorvu = self_dir(argv[0]) + "/../zorvu";
  const std::string self = self_dir(argv[0]) + "/load_bench";
  std::printf("KEY %zu bytes (60000 resources), dialog.tlk %zu bytes (100000 entries)\n",
              key.size(), tlk.size());

  const int runs = 15;
  std::vector<double> floor_t, zorvu_t;
  long floor_rss = 0, zorvu_rss = 0;
  // The two programs take turns, so a slow spell on the machine touches both. Times are kept for a
  // median, memory as the highest peak.
  for (int i = 0; i < runs; ++i) {
    ChildRun f = run_child({self, "--floor", dir});
    ChildRun z = run_child({zorvu, "--game", dir, "--string", "54321"}, dir);
    if (z.status != 0) {
      std::printf("zorvu failed (status %d)\n", z.status);
      return 1;
    }
    floor_t.push_back(f.seconds);
    zorvu_t.push_back(z.seconds);
    floor_rss = std::max(floor_rss, f.max_rss_kb);
    zorvu_rss = std::max(zorvu_rss, z.max_rss_kb);
  }
  const double files_mb = (key.size() + tlk.size()) / 1e6;
  std::printf("read both files whole:   %.1f ms (median of %d), peak RSS %.1f MB\n",
              median(floor_t) * 1e3, runs, floor_rss / 1e3);
  std::printf("zorvu --string 54321:    %.1f ms (median of %d), peak RSS %.1f MB\n",
              median(zorvu_t) * 1e3, runs, zorvu_rss / 1e3);
  // The limits are only printed; a ratio above 3 does not change the exit status.
  std::printf("time ratio %.2f (limit 3), peak memory / file size %.2f (limit 3)\n",
              median(zorvu_t) / median(floor_t), zorvu_rss / 1e3 / files_mb);
  std::string cleanup = "rm -rf " + dir;
  return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
