// IDS text of any shape, read with both lexical variants: a clean report or a table,
// never a crash.
#include <cstdint>
#include <cstdio>
#include <string>

#include "foundation/failure.h"
#include "foundation/parse.h"
#include "fuzz_game.h"
#include "resources/ids.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Parse reports go to the console; keep the fuzzer's own output readable.
  FuzzGame::silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  for (Ids::Variant v : {Ids::Variant::Signatures, Ids::Variant::PlainNames}) {
    try {
      Bcs::IdsTable table = Bcs::build_ids_table(Ids::parse_ids_text("FUZZ", text, v));
      for (const auto& e : table.entries) {
        if (!table.last_of_number(e.number) || table.all_of_number(e.number).empty())
          __builtin_trap();
      }
    } catch (const Util::Error&) {
    }
  }
  return 0;
}
