// String-table reader on arbitrary bytes: loading from memory and from disk (which must
// agree), display, lookups and writing back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "resources/load.h"
#include "resources/tlk.h"

namespace {

// The file is created once per process and its name reused for every input. Only the name is
// needed, so the descriptor from mkstemp is closed at once.
const std::string& scratch_path() {
  static const std::string path = [] {
    char name[] = "/tmp/tlk_fuzz_XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return std::string(name);
  }();
  return path;
}

std::optional<Tlk::Entries> from_disk(const std::string& bytes) {
  const std::string& path = scratch_path();
  // Mode "wb" truncates, so no bytes of a longer earlier input remain behind a shorter one.
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return std::nullopt;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  try {
    return Tlk::load_tlk_file("fuzz.tlk", path);
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::optional<Tlk::Entries> disk = from_disk(bytes);
  try {
    Load::Game game;
    game.dialog = Tlk::load_tlk("fuzz.tlk", bytes);
    if (!disk || *disk != game.dialog) std::abort();  // the two readers disagree
    Tlk::rebuild_text_index(game);
    // Runs from one below the first index to one past the last, so both out-of-range sides are
    // displayed: 3 entries give -1 to 3. The cap of 64 bounds the work on large tables.
    for (long long n = -1; n <= static_cast<long long>(game.dialog.size()) && n < 64; ++n)
      Tlk::tlk_display_one_line(game.dialog, n);
    for (size_t n = 0; n < game.dialog.size() && n < 64; ++n) {
      const Tlk::TlkEntry& e = game.dialog[n];
      Tlk::find_tlk_string({e.text.str(), e.sound_name.str(), e.text.str(), e.sound_name.str()}, game.dialog, nullptr,
                           game.text_index);
    }
    Tlk::load_tlk("again.tlk", Tlk::marshal_tlk(game.dialog));
  } catch (...) {
    // A throw from the index, display, lookup or write-back steps also lands here, so none of them
    // may fail on a table the disk reader accepted.
    if (disk) std::abort();  // the disk reader accepted what the memory reader refused
  }
  return 0;
}
