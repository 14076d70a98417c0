// The console and the log: every message of the program is printed through these, and
// the log file, once opened, receives a copy of what the console shows.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/in_use.h"
#include "foundation/output.h"
#include "foundation/stats.h"

namespace Util {

// ---- the reporter -------------------------------------------------------------------
// Where the messages of a run go: its console and, once one is opened, its log file,
// with the program's arguments for the log header, whether an error ended a job, and the
// time its sections took (the log's table at the end).  The run makes one over standard
// output; a test or a fuzz target makes its own over any Output and reads there what was
// printed.
class Reporter {
 public:
  explicit Reporter(Output& console) : console_(&console) {}
  // Over standard output.
  Reporter() : Reporter(standard_output()) {}
  Reporter(const Reporter&) = delete;
  Reporter& operator=(const Reporter&) = delete;

  // Write failures of the console and the log do not end the run.
  void to_console(std::string_view msg);
  void to_log(std::string_view msg);
  // Messages reach the log file in large pieces: this writes out what is held.
  void flush_log();

  std::unique_ptr<StreamOutput> log_channel;
  std::string log_file_name;
  std::vector<std::string> program_arguments;
  bool failed_job = false;
  // The messages sent through the functions below (shown or not), console-only notes aside.
  unsigned long long messages_sent = 0;
  // Where the time of the sections opened went (Stats::Section).
  Stats::Timings timings;

 private:
  Output* console_;
};

// Messages printed while the object lives go to `reporter`; then the earlier one is back.
using ReporterScope = Util::InUse<Reporter>;

// The reporter in use: the innermost ReporterScope's, else one over standard output.
Reporter& reporter();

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
// Notes for the console alone, which the log never receives (what a reader of damaged data
// saw); they are not counted as messages.
void print_console_only(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void console_only(std::string_view msg);
// How many messages have been sent so far (shown or not): a step that sent none said
// nothing.
unsigned long long messages_sent();

// ---- the run's outcome ----------------------------------------------------------------
// A reported error that ended a job, an input or a component: the run ends with status 3.
void note_failed_job();
bool some_job_failed();

// ---- the log ------------------------------------------------------------------------
// The program's argument vector, program name first (written into the log header).
void set_program_arguments(std::vector<std::string> argv);
const std::vector<std::string>& program_arguments();
void open_log_file(const std::string& name);
// Writes out what the log holds: done before every sync, so that the log on disk tells
// at least as much as the files made durable.
void flush_log();
bool log_is_open();
Output* log_channel();
const std::string& log_file_name();
void close_log();

}  // namespace Util
