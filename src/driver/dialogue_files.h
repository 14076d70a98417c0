// Dialogues saved as DLG files by the driver (after the queued D actions have run).
#pragma once

#include <string>

#include "dialogues/dlg.h"

namespace Main {

// Writes `dialogue` to out_dir/NAME.DLG (backed up first when a backup set is active).
// On failure prints "ERROR: problem saving [NAME]: ..." and fails; the old file stays.
void save_dialogue_file(Dlg::Dialogue& dialogue, const std::string& out_dir);

}  // namespace Main
