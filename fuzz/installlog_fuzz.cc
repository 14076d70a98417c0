// The install log from text of any shape.  Whatever reads is written back, each entry in
// the state the first byte gives it, and the written log must read back as the entries
// recorded as installed, in order and with their paths as they were.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/failure.h"
#include "foundation/parse.h"
#include "fuzz_game.h"
#include "installer/install_engine.h"
#include "installer/tp2_model.h"

namespace {

std::vector<Tp::InstallLogEntry> read_log(const std::string& text) {
  return Util::parse_text_with<std::vector<Tp::InstallLogEntry>>(
      "Zorvu.log", text, "parsing .log files", Tp::parse_install_log);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzGame::silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<Tp::InstallLogEntry> entries;
  try {
    entries = read_log(text);
  } catch (const Util::Error&) {
    return 0;
  }
  std::vector<Tp::InstallLogEntry> installed;
  for (size_t i = 0; i < entries.size(); ++i) {
    // Mostly installed; now and then one removed for good, which becomes a comment.
    if ((data[0] >> (i % 8)) & 1 && i % 3 == 2)
      entries[i].state = Tp::InstallState::Permanently_Uninstalled;
    else
      installed.push_back(entries[i]);
  }
  std::string written = Tp::install_log_text(entries, false);
  std::vector<Tp::InstallLogEntry> again;
  try {
    again = read_log(written);
  } catch (const Util::Error&) {
    std::abort();  // the program's own log must read back
  }
  if (again != installed) std::abort();
  return 0;
}
