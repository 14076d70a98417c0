// The script model's small operations and the output sink.
#include "scripts/bcs.h"

#include <cstdarg>

#include "foundation/format.h"

namespace Bcs {

void ScriptOutput::write(std::string_view text) {
  if (buffer_) buffer_->append(text);
  else file_->write(text);
}

void ScriptOutput::printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = Util::vformat(fmt, ap);
  va_end(ap);
  write(s);
}

Rect empty_rect() { return Rect{}; }

ScriptObject empty_object() { return ScriptObject{}; }

bool has_scoped_variable(int32_t number) {
  switch (number) {
    case 30: case 109: case 115: case 246: case 256: case 268: case 335:
    case 0x400F: case 0x4034: case 0x4035:
      return true;
    default:
      return false;
  }
}

std::pair<std::string, std::string> split_scope(const std::string& text) {
  if (text.size() >= 6) return {text.substr(6), text.substr(0, 6)};
  return {"", text};
}

}  // namespace Bcs
