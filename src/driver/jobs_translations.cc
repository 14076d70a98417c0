// Translation files: the command line's TRA inputs, and the loading operation lent to the
// installer.
#include <string>
#include <vector>

#include "dialogues/dparser.h"
#include "driver/compilers.h"
#include "driver/jobs.h"
#include "driver/run.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "strings/strings.h"

namespace Main {

void load_tra_file(const std::string& path, const Strings::Resolver& resolving) {
  // A missing or empty file is passed over without a message and adds nothing.
  if (Util::size_of_file(path) <= 0) return;
  std::vector<Strings::TranslationPair> pairs = Dparser::read_tra_file(path, &resolving);
  Util::print_log_or_console("[%s] has %d translation strings\n", path.c_str(),
                             static_cast<int>(pairs.size()));
  // The pairs are moved away here, so their count has to be printed first.
  Strings::add_translations(resolving.strings, std::move(pairs));
}

// Files are loaded in command-line order, ahead of the BAF and D inputs that inputs_with_strings
// handles next.
void tra_inputs_job(Run& run) {
  DriverOptions& o = run.options;
  for (const std::string& path : o.tra_inputs)
    load_tra_file(path, Strings::Resolver{run.loaded_game(), run.strings});
}

}  // namespace Main
