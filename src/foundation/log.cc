/*
 * Sends messages to the console and log of the Reporter in use, which is looked up on each call,
 * so a ReporterScope redirects these functions without any change to their callers. The print
 * functions format the text whole and hand it to the function that picks the sinks and,
 * console-only notes aside, counts it. The program's arguments must be set before the log is
 * opened, because the header is written at that moment.
 */
#include "foundation/log.h"

#include <cstdarg>
#include <cstdio>

#include "foundation/failure.h"
#include "foundation/format.h"

namespace Util {

// ---- printing -----------------------------------------------------------------------

void Reporter::to_console(std::string_view msg) {
  try {
    // An empty message still flushes the console.
    if (!msg.empty()) console_->write(msg);
    console_->flush();
  } catch (const Error&) {
  }
}

void Reporter::to_log(std::string_view msg) {
  if (!log_channel) return;
  try {
    // The log is written in large pieces; flush_log brings it up to date.
    log_channel->write(msg);
  } catch (const Error&) {
    // A log that can no longer be written must not end the run.
  }
}

void Reporter::flush_log() {
  if (!log_channel) return;
  try {
    log_channel->flush();
  } catch (const Error&) {
  }
}

Reporter& reporter() { return InUse<Reporter>::get(); }

namespace {

void to_console(std::string_view msg) { reporter().to_console(msg); }
void to_log(std::string_view msg) { reporter().to_log(msg); }

}  // namespace

unsigned long long messages_sent() { return reporter().messages_sent; }

void console_and_log(std::string_view msg) {
  // Counted before the sinks are tried, so a message counts even when a write fails.
  ++reporter().messages_sent;
  to_console(msg);
  to_log(msg);
}

void log_or_console(std::string_view msg) {
  ++reporter().messages_sent;
  if (log_is_open())
    to_log(msg);
  else
    to_console(msg);
}

// Without an open log the text goes nowhere, yet it is counted.
void log_only(std::string_view msg) {
  ++reporter().messages_sent;
  to_log(msg);
}

void console_only(std::string_view msg) { to_console(msg); }

// A macro because va_start must run in the variadic function itself; that function has to name its
// format parameter fmt.
#define ZORVU_FORMAT_AND(sink)            \
  va_list ap;                             \
  va_start(ap, fmt);                      \
  std::string msg = vformat(fmt, ap);     \
  va_end(ap);                             \
  sink(msg)

void print_console_and_log(const char* fmt, ...) { ZORVU_FORMAT_AND(console_and_log); }
void print_log_or_console(const char* fmt, ...) { ZORVU_FORMAT_AND(log_or_console); }
void print_log_only(const char* fmt, ...) { ZORVU_FORMAT_AND(log_only); }
void print_console_only(const char* fmt, ...) { ZORVU_FORMAT_AND(console_only); }

#undef ZORVU_FORMAT_AND

void note_failed_job() { reporter().failed_job = true; }
bool some_job_failed() { return reporter().failed_job; }

// ---- the log ------------------------------------------------------------------------

void set_program_arguments(std::vector<std::string> argv) { reporter().program_arguments = std::move(argv); }
const std::vector<std::string>& program_arguments() { return reporter().program_arguments; }

void open_log_file(const std::string& name) {
  std::unique_ptr<StreamOutput> ch;
  try {
    // Opened into a local first, so that a failure leaves the log already in use, and its name, as
    // they were. The file is emptied, not appended to.
    ch = StreamOutput::open(name, false);
  } catch (const std::exception& e) {
    to_console(format("WARNING: unable to open log file [%s]: %s", name.c_str(),
                      describe(e).c_str()));
    return;
  }
  reporter().log_channel = std::move(ch);
  reporter().log_file_name = name;
  std::string header = format("Zorvu v %s Log\n\n", version_number);
  for (const auto& a : reporter().program_arguments) header += " " + a;
  header += "\n";
  // Needs the channel installed above. The header counts as one message.
  log_only(header);
}

void flush_log() { reporter().flush_log(); }

bool log_is_open() { return reporter().log_channel != nullptr; }
// Null without a log; the Reporter keeps ownership, so the pointer dies with close_log or the next
// successful open_log_file.
Output* log_channel() { return reporter().log_channel.get(); }
const std::string& log_file_name() { return reporter().log_file_name; }
void close_log() { reporter().log_channel.reset(); }

}  // namespace Util
