// The operations the driver lends to the installer: the compilers, bound to the loaded
// game.  Each is the code the driver itself uses for command-line inputs, implemented
// beside the compiler it drives.
#pragma once

#include <string>

namespace Bcs {
struct Script;
}
namespace Load {
struct Game;
}
namespace Tp {
struct Tp2File;
}

namespace Main {

// Parses a TP2 file ("parsing .tp2 files").
Tp::Tp2File parse_tp2_file(const std::string& path);

// Parses an existing, non-empty TRA file into the current translations and reports its
// count; a missing or empty file is ignored.
void load_tra_file(const std::string& path);

// Parses a D file and queues its actions; on failure clears the D compiler's state.
void parse_d_file(const std::string& path);

// Parses a BAF file and writes the compiled script to override/BASE.bcs, with backup
// (jobs_baf.cc).  On failure prints "ERROR: error compiling [%s]: %s\n" and fails.
void compile_baf_to_override(const std::string& path);

// Parses text held in memory as BAF when the upper-cased extension of `name` is BAF,
// otherwise as BCS (jobs_scripts.cc; the BAF branch calls the BAF compiler).  On failure
// prints "ERROR: parsing [%s]: %s\n" and fails.
Bcs::Script parse_script_text(const std::string& name, const std::string& text);

// Runs the queued D actions against `game` and saves every resulting dialogue to out_dir.
void process_d_actions(Load::Game& game, const std::string& out_dir);

// The six together, as the installer receives them.
struct LentOperations {
  Tp::Tp2File (*parse_tp2_file)(const std::string& path) = &Main::parse_tp2_file;
  void (*load_tra_file)(const std::string& path) = &Main::load_tra_file;
  void (*parse_d_file)(const std::string& path) = &Main::parse_d_file;
  void (*compile_baf_to_override)(const std::string& path) = &Main::compile_baf_to_override;
  Bcs::Script (*parse_script_text)(const std::string& name,
                                   const std::string& text) = &Main::parse_script_text;
  void (*process_d_actions)(Load::Game& game, const std::string& out_dir) =
      &Main::process_d_actions;
};

}  // namespace Main
