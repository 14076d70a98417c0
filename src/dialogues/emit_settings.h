// Switches of the dialogue (and script) emitters, set from the command line.
#pragma once

namespace Dlg {

struct EmitSettings {
  bool text_in_comments = false;    // --text
  bool tra_string_numbers = false;  // --transref
  bool comments = true;             // cleared by --nocom (also BAF comments)
  bool from_comments = true;        // cleared by --nofrom
};

}  // namespace Dlg
