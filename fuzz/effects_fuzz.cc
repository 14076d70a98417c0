// The item, spell and effect readers and the TP2 generator on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "foundation/output.h"
#include "fuzz_game.h"
#include "resources/load.h"
#include "tools/automate.h"

namespace {

// Hands the same bytes to the item reader, the effect reader and the generator in turn, all
// against one game built on first use. Failures while describing an effect or generating TP2 are
// swallowed, and the generated text is only counted.
class NullOutput : public Util::Output {
 public:
  void write(std::string_view bytes) override { size += bytes.size(); }
  size_t size = 0;
};

Load::Game& fuzz_game() {
  static Load::Game game = [] {
    Load::Game g;
    // The copy is made after both entries are set, so 200 and 201 exist in both tables, while 250
    // to 299 exist only in dialog.
    g.dialog.resize(300);
    g.dialog[200].text = "two hundred";
    g.dialog[201].sound_name = "SND";
    g.dialogf = g.dialog;
    g.dialogf->resize(250);
    return g;
  }();
  return game;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Damaged items print a note on the console for every input.
  FuzzGame::silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  Load::Game& game = fuzz_game();
  NullOutput out;
  // The read itself is outside the try, so an exception from it stops the run.
  for (const Automate::EffectEntry& e : Automate::read_item_effects(bytes)) {
    try {
      Automate::effect_line(game, e);
    } catch (...) {
    }
  }
  try {
    for (const Automate::EffectEntry& e : Automate::read_eff_effects(bytes))
      Automate::effect_line(game, e);
  } catch (...) {
  }
  for (const char* ext : {"ARE", "CRE", "ITM", "SPL"}) {
    try {
      Automate::automate_contents(game, 100, out, ext, bytes);
    } catch (...) {
    }
  }
  return 0;
}
