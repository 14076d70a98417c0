// The tools over game files: TP2 text generated from resources, comparisons, and effect
// listings.
#include "driver/dialogue_files.h"
#include "driver/jobs.h"
#include "driver/run.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/format.h"
#include "foundation/output.h"
#include "resources/load.h"
#include "tools/automate.h"
#include "tools/compare.h"

namespace Main {

void automate_job(Run& run) {
  DriverOptions& o = run.options;
  if (o.automate_dirs.empty()) return;
  Automate::automate_tp2(run.loaded_game(), o.automate_dirs, o.automate_min, o.text_out());
}

// Both paths are dereferenced without a test; comparison_tools calls this only when both are set.
// The other comparison jobs here rely on the same condition.
void compare_files_job(Run& run) {
  DriverOptions& o = run.options;
  Compare::compare_files(*o.cmp_from, *o.cmp_to, o.text_out());
}

void compare_dialogues_job(Run& run) {
  DriverOptions& o = run.options;
  Load::Game& game = run.loaded_game();
  // The name comes from the second file alone: "out/foo.dlg" gives FOO, and the printer parses
  // action texts under FOO.DLG.
  const std::string name = Util::upper(Util::base_name(Util::split_extension(*o.dcmp_to).first));
  Compare::compare_dialogues(game, {run.emit_settings, run.decompile_notes}, *o.dcmp_from,
                             *o.dcmp_to, dialogue_action_printer(game, name), o.text_out());
}

void compare_tlks_job(Run& run) {
  DriverOptions& o = run.options;
  Compare::compare_tlks(*o.tlkcmp_from, *o.tlkcmp_to, o.range_min, o.range_max, o.text_out());
}

void compare_translations_job(Run& run) {
  DriverOptions& o = run.options;
  Compare::compare_translations(*o.tcmp_from, *o.tcmp_to, o.text_out());
}

// Lists the effects of each input in turn. A resource that cannot be loaded or read is not caught
// here, so it ends the run.
void effect_listings_job(Run& run) {
  DriverOptions& o = run.options;
  if (o.list_eff_inputs.empty()) return;
  Load::Game& game = run.loaded_game();
  Util::Output& out = o.text_out();
  for (const std::string& path : o.list_eff_inputs) {
    auto [base, ext] = Util::split_extension(path);
    // Upper case makes the comparison with "EFF" below work for an extension typed as "eff".
    ext = Util::upper(ext);
    Load::LoadedResource r = Load::load_resource(game, true, base, ext);
    out.printf("[%s] has effects:\n", path.c_str());
    // Only EFF has a reader of its own; every other extension is read with the item layout.
    std::vector<Automate::EffectEntry> effects =
        ext == "EFF" ? Automate::read_eff_effects(r.bytes) : Automate::read_item_effects(r.bytes);
    for (const Automate::EffectEntry& e : effects) out.write(Automate::effect_line(game, e));
    // Flushing after each input means that a failure on a later one does not hold back what has
    // been listed so far.
    out.flush();
  }
}

}  // namespace Main
