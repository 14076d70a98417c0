// String-table reader on arbitrary bytes: loading, display, lookups and writing back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "resources/load.h"
#include "resources/tlk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    Load::Game game;
    game.dialog = Tlk::load_tlk("fuzz.tlk", bytes);
    Tlk::rebuild_text_index(game);
    for (long long n = -1; n <= static_cast<long long>(game.dialog.size()) && n < 64; ++n)
      Tlk::tlk_display_one_line(game.dialog, n);
    for (size_t n = 0; n < game.dialog.size() && n < 64; ++n) {
      const Tlk::TlkEntry& e = game.dialog[n];
      Tlk::find_tlk_string({e.text, e.sound_name, e.text, e.sound_name}, game.dialog, nullptr,
                           game.text_index);
    }
    Tlk::load_tlk("again.tlk", Tlk::marshal_tlk(game.dialog));
  } catch (...) {
  }
  return 0;
}
