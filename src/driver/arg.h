// The command line: the option table, the scanner that walks the arguments against it,
// the classification of plain file arguments, the paged usage listing and the
// "Enter arguments" prompt.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "driver/options.h"
#include "resources/load_settings.h"
#include "foundation/failure.h"

namespace Main {
struct Run;
}

namespace Arg {

// Raised by an option action; reported as "PROGRAM: message." with exit status 2.
struct Bad : Util::Error {
  explicit Bad(std::string msg) : Error("Arg.Bad", {std::move(msg)}) {}
};

enum class Kind { unit_action, set_flag, clear_flag, string_arg, int_arg, float_arg, rest_args };

struct OptionEntry {
  std::string key;
  Kind kind = Kind::unit_action;
  std::string help;
  std::function<void()> on_unit;                     // unit_action
  bool* flag = nullptr;                              // set_flag, clear_flag
  std::function<void(const std::string&)> on_text;   // string_arg, rest_args
  std::function<void(long long)> on_int;             // int_arg
  std::function<void(double)> on_float;              // float_arg
};

using OptionTable = std::vector<OptionEntry>;

std::string usage_banner();
// The program's option table, whose actions fill the run's options and settings.
OptionTable option_table(Main::Run& run);

// Records a plain argument by its extension (a TLK file in `load`); an unknown one ends the
// program (status 1).
void classify_file_argument(Main::DriverOptions& o, Load::Settings& load,
                            const OptionTable& table, const std::string& banner,
                            const std::string& text);

// Scans `args` (the arguments after the program name).  Scanner errors end the program
// with status 2; -help and --help with status 0.
void parse_command_line(const std::string& program, const std::vector<std::string>& args,
                        const OptionTable& table,
                        const std::function<void(const std::string&)>& anonymous,
                        const std::string& banner);

// The paged listing, on standard error.
void print_usage(const OptionTable& table, const std::string& banner);

// Shows the listing, asks "Enter arguments: " and re-runs the program with the typed line.
[[noreturn]] void enter_arguments_prompt(const std::string& program, const OptionTable& table,
                                         const std::string& banner);

// Flushes every output stream and ends the process with `status`.
[[noreturn]] void end_program(int status);

}  // namespace Arg
