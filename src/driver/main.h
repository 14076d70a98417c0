// The run: settings from the command line, one loaded game, the jobs in their fixed
// order, the string-table writes, and the epilogue.
#pragma once

namespace Main {

struct Run;

// The whole run: a fresh Run, the jobs, the epilogue, and the exit status.
[[noreturn]] void run_program(int argc, char** argv);
// The jobs of one run, from the command line to the summary lines.
void run_main(Run& run, int argc, char** argv);

}  // namespace Main
