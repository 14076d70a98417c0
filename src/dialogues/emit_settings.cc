#include "dialogues/emit_settings.h"

namespace Dlg {
EmitSettings& emit_settings() {
  static EmitSettings s;
  return s;
}
}  // namespace Dlg
