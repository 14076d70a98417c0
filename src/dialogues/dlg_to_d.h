// Dialogues written back as D text (and optionally a TRA file holding their texts), for
// people to read and for the D compiler to turn into the same dialogue again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "dialogues/dlg.h"
#include "dialogues/emit_settings.h"
#include "foundation/output.h"
#include "resources/tlk.h"

namespace Dlg {

// Puts an action text in BAF form, each string-number argument replaced by what the
// callback gives for that number.
using StrrefCallback = std::function<std::string(int32_t)>;
using ActionPrinter =
    std::function<std::string(const std::string& action, const StrrefCallback& strref)>;

struct StringTables {
  const Tlk::Entries& dialog;
  const Tlk::Entries* dialogf = nullptr;  // when a female table is loaded
};

// What writing D follows besides the dialogue: the emitters' switches, and the notes that
// the dialogues of a run share (the transitions into each state, the TRA numbers so far).
struct DWriting {
  const EmitSettings& settings;
  DecompileNotes& notes;

  // Where loading the dialogues to write records the transitions into their states: the
  // notes, or none when no "// from:" notes are written (--nofrom).
  DecompileNotes* incoming() const { return settings.from_comments ? &notes : nullptr; }
};

// Writes `dialogue` as D text to `d_out` (and its texts to `tra_out`, referred to as @N).
// With `single_state` only that state is written, with no BEGIN line, no weight banner and
// no "created" message.  The caller owns the outputs and commits them afterwards.
void emit_d(const DWriting& writing, const Dialogue& dialogue, const std::string& output_name,
            const StringTables& tables, Util::Output& d_out, Util::Output* tra_out,
            std::optional<int> single_state, const ActionPrinter& action_printer);

// REPLACE ~OLD~, then every state of `new_dialogue` that differs from the same state of
// `old_dialogue`, then END.
void emit_replace_differences(const DWriting& writing, Util::Output& output,
                              const Dialogue& old_dialogue, const Dialogue& new_dialogue,
                              const StringTables& tables, const ActionPrinter& action_printer);

}  // namespace Dlg
