#include "foundation/log.h"

#include <cstdarg>
#include <cstdio>

#include "foundation/failure.h"
#include "foundation/format.h"

namespace Util {

// ---- printing -----------------------------------------------------------------------

namespace {

struct LogState {
  std::unique_ptr<StreamOutput> channel;
  std::string file_name;
  std::vector<std::string> argv;
  bool failed_job = false;
};

LogState& log_state() {
  static LogState s;
  return s;
}

void to_console(std::string_view msg) {
  if (!msg.empty()) std::fwrite(msg.data(), 1, msg.size(), stdout);
  std::fflush(stdout);
}

void to_log(std::string_view msg) {
  auto& ch = log_state().channel;
  if (!ch) return;
  try {
    ch->write(msg);
    ch->flush();
  } catch (const Error&) {
    // A log that can no longer be written must not end the run.
  }
}

}  // namespace

void console_and_log(std::string_view msg) {
  to_console(msg);
  to_log(msg);
}

void log_or_console(std::string_view msg) {
  if (log_is_open())
    to_log(msg);
  else
    to_console(msg);
}

void log_only(std::string_view msg) { to_log(msg); }

#define ZORVU_FORMAT_AND(sink)            \
  va_list ap;                             \
  va_start(ap, fmt);                      \
  std::string msg = vformat(fmt, ap);     \
  va_end(ap);                             \
  sink(msg)

void print_console_and_log(const char* fmt, ...) { ZORVU_FORMAT_AND(console_and_log); }
void print_log_or_console(const char* fmt, ...) { ZORVU_FORMAT_AND(log_or_console); }
void print_log_only(const char* fmt, ...) { ZORVU_FORMAT_AND(log_only); }

#undef ZORVU_FORMAT_AND

void note_failed_job() { log_state().failed_job = true; }
bool some_job_failed() { return log_state().failed_job; }

// ---- the log ------------------------------------------------------------------------

void set_program_arguments(std::vector<std::string> argv) { log_state().argv = std::move(argv); }
const std::vector<std::string>& program_arguments() { return log_state().argv; }

void open_log_file(const std::string& name) {
  std::unique_ptr<StreamOutput> ch;
  try {
    ch = StreamOutput::open(name, false);
  } catch (const std::exception& e) {
    to_console(format("WARNING: unable to open log file [%s]: %s", name.c_str(),
                      describe(e).c_str()));
    return;
  }
  log_state().channel = std::move(ch);
  log_state().file_name = name;
  std::string header = format("Zorvu v %s Log\n\n", version_number);
  for (const auto& a : log_state().argv) header += " " + a;
  header += "\n";
  log_only(header);
}

bool log_is_open() { return log_state().channel != nullptr; }
Output* log_channel() { return log_state().channel.get(); }
const std::string& log_file_name() { return log_state().file_name; }
void close_log() { log_state().channel.reset(); }

void reset_log() {
  close_log();
  log_state().file_name.clear();
  log_state().failed_job = false;
}

}  // namespace Util
