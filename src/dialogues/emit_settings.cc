#include "dialogues/emit_settings.h"

namespace Dlg {
// The switches of the innermost EmitSettingsScope, in plain sight of the whole program.
EmitSettings* g_emit_settings = nullptr;

EmitSettingsScope::EmitSettingsScope(EmitSettings& settings) : saved_(g_emit_settings) {
  g_emit_settings = &settings;
}
EmitSettingsScope::~EmitSettingsScope() { g_emit_settings = saved_; }

EmitSettings& emit_settings() {
  if (g_emit_settings) return *g_emit_settings;
  static EmitSettings outside;
  return outside;
}
}  // namespace Dlg
