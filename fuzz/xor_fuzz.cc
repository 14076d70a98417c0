// Encrypted IDS and 2DA tables as the resource lookup finds them in override: the first
// byte says whether the rest is written enciphered (then the lookup must give it back as
// it was) or as it is.  Whatever the lookup gives is read as an IDS table and as a 2DA
// table (its next row number and its column count).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/failure.h"
#include "foundation/parse.h"
#include "fuzz_game.h"
#include "installer/table_actions.h"
#include "resources/load.h"
#include "resources/xor.h"
#include "resources/ids.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzGame::silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const std::string dir = FuzzGame::scratch() + "/game";
  std::string plain(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool encipher = data[0] & 1;
  // The cipher is its own inverse: enciphering is deciphering behind the mark.
  std::string stored = encipher ? "\xff\xff" + Xor::decrypt_text("\xff\xff" + plain) : plain;
  FuzzGame::put(dir + "/override/FUZZ.IDS", stored);
  FuzzGame::put(dir + "/override/FUZZ.2DA", stored);
  Load::Game& game = FuzzGame::small_game(dir);
  for (const char* ext : {"IDS", "2DA"}) {
    try {
      std::string bytes = Load::load_resource(game, true, "FUZZ", ext).bytes;
      if (encipher && !plain.empty() && bytes != plain) std::abort();
    } catch (const Util::Error&) {
    }
  }
  try {
    Bcs::load_ids(game, "FUZZ");
  } catch (const Util::Error&) {
  }
  try {
    Table_2da::next_row_number(game, "FUZZ.2DA");
  } catch (const Util::Error&) {
  }
  try {
    Table_2da::column_count(game, "FUZZ.2DA");
  } catch (const Util::Error&) {
  }
  return 0;
}
