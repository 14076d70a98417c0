// The CD paths of an INI file of the game directory, from text of any shape: every path
// found is a piece of one line's value, so it holds neither a line end nor a ';'.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/failure.h"
#include "resources/load.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  try {
    for (const std::string& part : Load::cd_paths_in_ini(text)) {
      if (part.find_first_of("\r\n;") != std::string::npos) std::abort();
      if (text.find(part) == std::string::npos) std::abort();
    }
  } catch (const Util::Error&) {
  }
  return 0;
}
