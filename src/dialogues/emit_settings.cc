/*
 * Gives callers a reference to the EmitSettings obtained through Util::InUse.
 */
#include "dialogues/emit_settings.h"

namespace Dlg {
EmitSettings& emit_settings() { return Util::InUse<EmitSettings>::get(); }
}  // namespace Dlg
