// The run: settings from the command line, one loaded game, the jobs in their fixed
// order, the string-table writes, and the epilogue.
#pragma once

namespace Main {

[[noreturn]] void run_program(int argc, char** argv);
void run_main(int argc, char** argv);

}  // namespace Main
