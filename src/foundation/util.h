// Printing and the log, whole files, backups before every write, binary fields.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/failure.h"
#include "foundation/format.h"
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

// ---- files --------------------------------------------------------------------------
inline constexpr long long max_file_size = 16777211;  // 2^24 - 5
std::string read_whole_file(const std::string& name);
void read_exact(size_t total, int fd, char* buffer, const std::string& name);
void write_exact(size_t total, int fd, const char* buffer, const std::string& name);
long long size_of_file(const std::string& name);
bool file_exists(const std::string& name);
bool path_is_directory(const std::string& name);
std::pair<std::string, std::string> split_extension(const std::string& name);
// The last path component (after the last '/' or '\\').
std::string base_name(const std::string& path);
// The names in a directory (found whatever its case), "." and ".." left out, sorted so that
// a run does not depend on the order in which the file system keeps them.  A directory
// that cannot be read fails with Sys_error.
std::vector<std::string> directory_names(const std::string& dir);

// ---- backups ------------------------------------------------------------------------
struct BackupState {
  std::optional<std::string> backup_directory;
  std::unique_ptr<StreamOutput> uninstall_list;
  std::set<std::string> backed_up_files;
  // How many distinct files of each upper-cased base name this set has seen.  The first
  // keeps the plain base name as its copy's name; later ones get backup_copy_name(base, k).
  std::map<std::string, int> copy_name_counts;
};
BackupState& backup_state();
void set_backup_directory(std::optional<std::string> dir);
void begin_backup_set(const std::string& dir, int n);
void close_uninstall_list();
void backup_before_write(const std::string& name);
// The name of the backup copy of the `occurrence`-th distinct file (counting from 1, in the
// order of the uninstall list) with base name `base` in one backup set.
std::string backup_copy_name(const std::string& base, int occurrence);
// Backs the file up, makes an existing read-only file writable for its owner, and returns
// a writer that replaces `name` only when committed.  `binary` matters only on platforms
// that translate line ends.
std::unique_ptr<AtomicFile> open_output_with_backup(const std::string& name, bool binary);

// ---- exit commands ------------------------------------------------------------------
std::vector<std::string>& exit_commands();

// ---- binary fields (little-endian; offsets are checked) --------------------------------
int get_u8(std::string_view b, size_t off);
int signed_byte(int v);
int get_u16le(std::string_view b, size_t off);
int32_t get_i32le(std::string_view b, size_t off);
uint32_t get_u32le_exact(std::string_view b, size_t off);
std::string u16le_bytes(long long v);
std::string i32le_bytes(long long v);
std::string u32le_bytes_exact(uint32_t v);
std::string pad_to_size(std::string_view s, size_t n);
std::string get_cstring(std::string_view b, size_t off, size_t len);

// ---- integers written as text -------------------------------------------------------
// Decimal with an optional '-', or 0x/0o/0b (either case); '_' between digits ignored.
std::optional<long long> parse_integer(std::string_view text);
// As parse_integer, failing with Failure("int_of_string").
long long int_of_string(std::string_view text);

// Resets every piece of process-wide state of this module (for tests).
void reset_util_state();

}  // namespace Util
