// Archive reader (plain and compressed) on arbitrary bytes: opening, then every entry
// extracted whole and copied in pieces.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/output.h"
#include "resources/biff.h"

namespace {

// Each input is written to one temporary file, which open_biff reads back by path. The archive's
// entries and tilesets are then tried one by one, each in its own try, so a damaged one does not
// keep the next from being reached. Discard only counts the bytes copied into it.
struct Discard : Util::Output {
  size_t total = 0;
  void write(std::string_view b) override { total += b.size(); }
};

const std::string& scratch_path() {
  // mkstemp fills in the X's once per process, so every input overwrites the same file.
  static const std::string path = [] {
    char name[] = "/tmp/biff_fuzz_XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return std::string(name);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = scratch_path();
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  try {
    Biff::BiffArchive a = Biff::open_biff(path);
    // The cap bounds the work when an archive declares a great many entries.
    for (size_t n = 0; n < a.files.size() && n < 32; ++n) {
      try {
        Biff::extract_biff_file(a, static_cast<long long>(n));
        Discard d;
        Biff::copy_biff_entry(a, static_cast<long long>(n), false, d);
      } catch (...) {
      }
    }
    for (size_t n = 0; n < a.tilesets.size() && n < 8; ++n) {
      try {
        Biff::extract_biff_tileset(a, static_cast<long long>(n));
      } catch (...) {
      }
    }
  } catch (...) {
  }
  return 0;
}
