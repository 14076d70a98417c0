// The console and the log: every message of the program is printed through these, and
// the log file, once opened, receives a copy of what the console shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/output.h"

namespace Util {

inline constexpr const char* version_number = "117";
inline constexpr const char* version_nickname = "busy month";

// ---- printing -----------------------------------------------------------------------
// Each message is formatted whole, written with one write and flushed.
void print_console_and_log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void print_log_or_console(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void print_log_only(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void console_and_log(std::string_view msg);
void log_or_console(std::string_view msg);
void log_only(std::string_view msg);

// ---- the run's outcome ----------------------------------------------------------------
// A reported error that ended a job, an input or a component: the run ends with status 3.
void note_failed_job();
bool some_job_failed();

// ---- the log ------------------------------------------------------------------------
// The program's argument vector, program name first (written into the log header).
void set_program_arguments(std::vector<std::string> argv);
const std::vector<std::string>& program_arguments();
void open_log_file(const std::string& name);
bool log_is_open();
Output* log_channel();
const std::string& log_file_name();
void close_log();

// Forgets the log and its name (for tests).
void reset_log();

}  // namespace Util
