// Switches of the dialogue (and script) emitters, set from the command line.
#pragma once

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
class EmitSettingsScope {
 public:
  explicit EmitSettingsScope(EmitSettings& settings);
  ~EmitSettingsScope();
  EmitSettingsScope(const EmitSettingsScope&) = delete;
  EmitSettingsScope& operator=(const EmitSettingsScope&) = delete;

 private:
  EmitSettings* saved_;
};

}  // namespace Dlg
