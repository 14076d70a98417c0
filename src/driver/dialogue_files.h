// Dialogues saved as DLG files by the driver (after the queued D actions have run).
#pragma once

#include <string>

#include "dialogues/dlg.h"
#include "dialogues/dlg_to_d.h"

namespace Load {
struct Game;
}
namespace Util {
struct BackupSet;
}

namespace Main {

// Writes `dialogue` to out_dir/NAME.DLG (the old file backed up in `backups` first).
// On failure prints "ERROR: problem saving [NAME]: ..." and fails; the old file stays.
void save_dialogue_file(Util::BackupSet& backups, Dlg::Dialogue& dialogue,
                        const std::string& out_dir);

// Action texts of the dialogue `name` (as NAME.DLG in reports) parsed as BAF action lists
// under "printing DLG" and printed back against `game`.
Dlg::ActionPrinter dialogue_action_printer(Load::Game& game, const std::string& name);

}  // namespace Main
