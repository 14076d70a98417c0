// Switches of the dialogue (and script) emitters, set from the command line.
#pragma once

#include "foundation/in_use.h"

namespace Dlg {

struct EmitSettings {
  bool text_in_comments = false;    // --text
  bool tra_string_numbers = false;  // --transref
  bool comments = true;             // cleared by --nocom (also BAF comments)
  bool from_comments = true;        // cleared by --nofrom
};

// The switches in use: the innermost EmitSettingsScope's, else the defaults' own copy.
EmitSettings& emit_settings();

// Dialogues and scripts written while the object lives follow `settings`.
using EmitSettingsScope = Util::InUse<EmitSettings>;

}  // namespace Dlg
