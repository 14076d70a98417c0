// Setup mode: started as setup-NAME, the program installs the mod NAME.TP2.
#pragma once

#include <string>

#include "driver/options.h"

namespace Util {
struct BackupSet;
}

namespace Main {

bool is_setup_name(const std::string& base);
struct Run;

void prepare_setup_mode(Run& run, const std::string& program, const std::string& base);
void update_other_setups(const std::string& program, Util::BackupSet& backups);

}  // namespace Main
