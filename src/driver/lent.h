// The operations the driver lends to the installer: the compilers, bound to the loaded
// game.  Each is implemented beside the compiler it drives.
#pragma once

#include <string>

namespace Bcs {
struct Script;
}

namespace Main {

// Parses a BAF file and writes the compiled script to override/BASE.bcs, with backup
// (jobs_baf.cc).  On failure prints "ERROR: error compiling [%s]: %s\n" and fails.
void compile_baf_to_override(const std::string& path);

// Parses text held in memory as BAF when the upper-cased extension of `name` is BAF,
// otherwise as BCS (jobs_scripts.cc; the BAF branch calls the BAF compiler).  On failure
// prints "ERROR: parsing [%s]: %s\n" and fails.
Bcs::Script parse_script_text(const std::string& name, const std::string& text);

}  // namespace Main
