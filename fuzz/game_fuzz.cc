// The game loader as a whole on a game directory made from the input: CHITIN.KEY, one
// archive, dialog.tlk, dialogf.tlk and an INI file naming CD paths, each given by a 16-bit
// length and its bytes (the INI file takes the rest).  Whatever loads, every resource the
// index lists is looked up, from override and from the archives, read whole and streamed,
// and a lookup of a resource named with a path is read from that path.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/failure.h"
#include "foundation/parse.h"
#include "fuzz_game.h"
#include "resources/key.h"
#include "resources/load.h"
#include "resources/load_settings.h"

namespace {

class Discard : public Util::Output {
 public:
  void write(std::string_view bytes) override { size += bytes.size(); }
  size_t size = 0;
};

// The next piece: a 16-bit length (little-endian) and that many bytes, or all that is left.
std::string take(const uint8_t*& data, size_t& size, bool last) {
  size_t n = size;
  if (!last) {
    if (size < 2) {
      size = 0;
      return "";
    }
    n = std::min<size_t>(data[0] | (data[1] << 8), size - 2);
    data += 2;
    size -= 2;
  }
  std::string piece(reinterpret_cast<const char*>(data), n);
  data += n;
  size -= n;
  return piece;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzGame::silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = FuzzGame::scratch() + "/game";
  FuzzGame::empty_directory(FuzzGame::scratch());
  const char* const files[] = {"chitin.key", "data/A.BIF", "dialog.tlk", "dialogf.tlk", "CD.INI"};
  for (size_t i = 0; i < 5; ++i) FuzzGame::put(dir + "/" + files[i], take(data, size, i == 4));
  FuzzGame::put(dir + "/override/OVER.ITM", "loose");
  Load::Settings settings;
  settings.game_dir_candidates = {dir};
  try {
    Load::Game game = Load::load_game(settings);
    for (const std::string& name : Key::all_resource_names(game.key)) {
      size_t dot = name.rfind('.');
      std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
      for (bool use_override : {true, false}) {
        try {
          Load::load_resource_quietly(game, use_override, base, ext);
        } catch (const Util::Error&) {
        }
      }
      try {
        Discard out;
        Load::copy_resource(game, base, ext, out);
      } catch (const Util::Error&) {
      }
    }
    try {
      Load::load_resource(game, true, "OVER", "ITM");
      Load::load_resource(game, true, "./override/OVER", "ITM");
      Load::load_resource(game, true, "MISSING", "ITM");
    } catch (const Util::Error&) {
    }
  } catch (const Util::Error&) {
  }
  return 0;
}
