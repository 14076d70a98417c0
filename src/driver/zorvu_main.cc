/*
 * Hands the command line to run_program, which never returns here.
 */
#include "driver/main.h"

int main(int argc, char** argv) { Main::run_program(argc, argv); }
