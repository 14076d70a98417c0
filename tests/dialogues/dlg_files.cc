/*
 * Turns lists of plain entries into the bytes of a dialogue file, and overwrites single fields in
 * such bytes. Table offsets are worked out first from the entry counts, then header, tables and
 * texts are appended in that same order. Indexes inside entries are written unchecked.
 */
#include "dialogues/dlg_files.h"

#include "resources/game_files.h"

namespace TestDlg {

using TestGame::u32;

std::string dlg_file(const RawDlg& d) {
  // The header is 8 signature bytes and eleven 4-byte fields; with two states the transitions
  // start at 84.
  uint32_t states_at = 52;
  uint32_t trans_at = states_at + 16 * uint32_t(d.states.size());
  uint32_t strig_at = trans_at + 32 * uint32_t(d.trans.size());
  uint32_t ttrig_at = strig_at + 8 * uint32_t(d.strig.size());
  uint32_t action_at = ttrig_at + 8 * uint32_t(d.ttrig.size());
  uint32_t text_at = action_at + 8 * uint32_t(d.actions.size());
  std::string out = "DLG V1.0" + u32(uint32_t(d.states.size())) + u32(states_at) +
                    u32(uint32_t(d.trans.size())) + u32(trans_at) + u32(strig_at) +
                    u32(uint32_t(d.strig.size())) + u32(ttrig_at) +
                    u32(uint32_t(d.ttrig.size())) + u32(action_at) +
                    u32(uint32_t(d.actions.size())) + u32(uint32_t(d.flags));
  for (const RawState& s : d.states)
    out += u32(s.say) + u32(s.first) + u32(s.count) + u32(uint32_t(s.trigger));
  for (const RawTrans& t : d.trans) {
    std::string name = t.target;
    // Pads or cuts the name to 8 bytes, which keeps the entry at 32.
    name.resize(8, '\0');
    out += u32(t.flags) + u32(t.reply) + u32(t.journal) + u32(t.trigger) + u32(t.action) +
           name + u32(t.state);
  }
  std::string texts;
  for (const auto* table : {&d.strig, &d.ttrig, &d.actions})
    for (const std::string& s : *table) {
      // The offset must be taken before the text is appended.
      out += u32(text_at + uint32_t(texts.size())) + u32(uint32_t(s.size()));
      texts += s;
    }
  return out + texts;
}

void patch32(std::string& bytes, size_t off, uint32_t v) {
  bytes.replace(off, 4, u32(v));
}

}  // namespace TestDlg
