/*
 * Carries the program's messages, file access, backups, and conversion of integers to and from
 * bytes and text. Messages end in to_console or to_log, and the latter drops them while no log is
 * open. A file about to be changed goes through open_output_with_backup, which has
 * backup_before_write list its name and copy its old contents into the directory chosen by
 * begin_backup_set. Each new set forgets which files the previous one had saved. The log and
 * backup states are statics shared by the whole process, and reset_util_state returns them to
 * empty between uses.
 */
#include "foundation/util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <map>

#include "foundation/confine.h"
#include "foundation/platform.h"
#include "foundation/paths.h"
#include "foundation/stats.h"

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

// The flush after each message keeps the console current even when stdout is a pipe or file, which
// the C library would otherwise buffer in blocks.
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

// A macro and not a function, because va_start has to run in the variadic function itself. It
// expects the last named parameter to be called `fmt`, and formats the text once before any sink
// sees it.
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

// The new channel is installed only after it has opened, so a failure leaves the earlier log and
// its name in place. The header shows the stored arguments, so set_program_arguments has to be
// called before this.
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

// ---- files --------------------------------------------------------------------------

namespace {

// Moves exactly `total` bytes with `transfer` (read or write), which may move fewer.
template <typename Buffer, typename Transfer>
void transfer_exact(size_t total, int fd, Buffer buffer, const std::string& name,
                    const char* verb, Transfer transfer) {
  size_t done = 0;
  while (done < total) {
    // One call may move only part: with 10 bytes wanted and 6 moved, the next call starts at
    // buffer + 6 and asks for 4. An interrupted call is simply repeated.
    ssize_t n = transfer(fd, buffer + done, total - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw sys_error(name);
    }
    // Zero bytes while some are still due means that no progress is possible, such as a file that
    // ended early; without this test the loop would never finish.
    if (n == 0) fail("%s %zu of %zu bytes from [%s]", verb, done, total, name.c_str());
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void read_exact(size_t total, int fd, char* buffer, const std::string& name) {
  transfer_exact(total, fd, buffer, name, "read", ::read);
}

void write_exact(size_t total, int fd, const char* buffer, const std::string& name) {
  transfer_exact(total, fd, buffer, name, "write", ::write);
}

// The size comes from stat and exactly that many bytes are read, so a file that shrinks in between
// is an error and not a short result. An empty file gives a warning and an empty string without
// being opened. Errors name the file as the caller wrote it, not as resolved, and are logged here
// before they travel on; the section then closes without counting its time.
std::string read_whole_file(const std::string& name) {
  Stats::Section section("loading files");
  try {
    std::string path = resolve_path(name);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) throw sys_error(name);
    long long size = static_cast<long long>(st.st_size);
    std::string buffer;
    if (size == 0) {
      print_console_and_log("WARNING: [%s] is a 0 byte file\n", name.c_str());
    } else if (size < 0) {
      print_console_and_log("ERROR: [%s] has reported size %lld\n", name.c_str(), size);
      fail("error loading %s", name.c_str());
    } else if (size > max_file_size) {
      print_console_and_log("ERROR: [%s] has size %lld: TOO BIG FOR ZORVU (max %lld)\n",
                            name.c_str(), size, max_file_size);
      fail("error loading %s", name.c_str());
    }
    if (size > 0) {
      int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) throw sys_error(name);
      buffer.assign(static_cast<size_t>(size), '\0');
      try {
        read_exact(buffer.size(), fd, buffer.data(), name);
      } catch (...) {
        ::close(fd);
        throw;
      }
      ::close(fd);
    }
    print_log_only("[%s] loaded, %lld bytes\n", name.c_str(), size);
    section.done();
    return buffer;
  } catch (...) {
    print_console_and_log("ERROR: error loading [%s]\n", name.c_str());
    throw;
  }
}

// A missing file, a directory and an empty file all give 0, which lets backup_before_write decide
// with one test whether there is anything to copy.
long long size_of_file(const std::string& name) {
  struct stat st;
  if (::stat(resolve_path(name).c_str(), &st) != 0) return 0;
  if (S_ISDIR(st.st_mode)) return 0;
  return static_cast<long long>(st.st_size);
}

// stat follows symbolic links, so a link whose target is gone counts as missing.
bool file_exists(const std::string& name) {
  struct stat st;
  return ::stat(resolve_path(name).c_str(), &st) == 0;
}

bool path_is_directory(const std::string& name) {
  struct stat st;
  return ::stat(resolve_path(name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Splits at the last dot, which goes to neither half: "A.B.ITM" gives "A.B" and "ITM". Without a
// dot the extension is empty.
std::pair<std::string, std::string> split_extension(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {name, ""};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

std::string base_name(const std::string& path) {
  size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::vector<std::string> directory_names(const std::string& dir) {
  DIR* d = ::opendir(resolve_path(dir).c_str());
  if (!d) throw sys_error(dir);
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  // readdir promises no order, so sorting makes the result the same on every file system.
  std::sort(names.begin(), names.end());
  return names;
}

// ---- backups ------------------------------------------------------------------------

BackupState& backup_state() {
  static BackupState s;
  return s;
}

void set_backup_directory(std::optional<std::string> dir) {
  backup_state().backup_directory = std::move(dir);
}

void close_uninstall_list() { backup_state().uninstall_list.reset(); }

namespace {

// Creates `path` and every missing directory above it; failures are left for the writes
// that follow to report.
void make_directories(const std::string& path) {
  // Prefixes end before each separator and at the end of the path: "a/b/c" tries "a", "a/b" and
  // "a/b/c". The shortest comes first because mkdir needs the parent to exist.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/' && path[i] != '\\') continue;
    const std::string prefix = path.substr(0, i);
    check_write(prefix, "create");
    std::string on_disk = resolve_path_for_write(prefix);
    // Only a directory really created is noted for the listings; one that already exists makes
    // mkdir fail, which is harmless here.
    if (::mkdir(on_disk.c_str(), 0777) == 0) note_path_created(on_disk);
  }
}

// The key under which a file counts as backed up: one spelling for every way of naming
// the same game file ("override//x.itm", "./override/X.ITM" and "OVERRIDE\\x.itm" are one).
std::string backup_key(const std::string& name) {
  const std::string s = upper(Platform::to_backslashes(name));
  // A leading separator is kept so that an absolute path and a relative one never share a key.
  std::string key = !s.empty() && s[0] == '\\' ? "\\" : "";
  size_t i = 0;
  while (i <= s.size()) {
    size_t j = s.find('\\', i);
    if (j == std::string::npos) j = s.size();
    std::string part = s.substr(i, j - i);
    // Empty parts come from doubled separators. "./override//x.itm" yields ".", "OVERRIDE", "" and
    // "X.ITM", and the key becomes "OVERRIDE\X.ITM". A ".." part is kept as it is.
    if (!part.empty() && part != ".") {
      if (!key.empty() && key.back() != '\\') key += '\\';
      key += part;
    }
    i = j + 1;
  }
  return key;
}

}  // namespace

// For dir "backup" and n 3 the copies go to "backup/3" and the names to "backup/3/UNINSTALL.3". If
// the list cannot be opened the run goes on with a warning: files are still copied, but their
// names are not recorded.
void begin_backup_set(const std::string& dir, int n) {
  auto& b = backup_state();
  std::string path = dir + "/" + std::to_string(n);
  check_write(path, "create");
  make_directories(path);
  b.backup_directory = path;
  close_uninstall_list();
  // Both records belong to one set; keeping them would make the new set skip files that only the
  // old one holds.
  b.backed_up_files.clear();
  b.copy_name_counts.clear();
  std::string list = path + "/UNINSTALL." + std::to_string(n);
  try {
    b.uninstall_list = StreamOutput::open(list, false);
  } catch (const std::exception& e) {
    print_console_and_log("WARNING: unable to open [%s]: %s\nWill be unable to UNINSTALL later.\n",
                          list.c_str(), describe(e).c_str());
  }
}

// The first file keeps its own name; a second "x.itm" becomes "x.itm.~2~".
std::string backup_copy_name(const std::string& base, int occurrence) {
  if (occurrence <= 1) return base;
  return base + ".~" + std::to_string(occurrence) + "~";
}

void backup_before_write(const std::string& name) {
  auto& b = backup_state();
  // Only the first write of a file in a set gets past this line. A later one would replace the
  // saved original with contents already changed.
  if (!b.backed_up_files.insert(backup_key(name)).second) return;
  std::string base = base_name(name);
  // Copies from all directories share one flat directory, so equal base names are numbered.
  // Counting them in upper case also keeps "x.itm" and "X.ITM" apart where the file system ignores
  // case.
  int occurrence = ++b.copy_name_counts[upper(base)];
  if (b.uninstall_list) {
    // The name is listed before the copy is made, and also when there is nothing to copy, so files
    // that are new or empty appear in the list too. The flush puts it on its way to disk before
    // the file itself is touched.
    b.uninstall_list->write(name + "\n");
    b.uninstall_list->flush();
  }
  if (b.backup_directory && size_of_file(name) > 0) {
    std::string copy = *b.backup_directory + "/" + backup_copy_name(base, occurrence);
    std::string bytes = read_whole_file(name);
    write_file_atomically(copy, bytes);
    print_log_or_console("[%s] backed up to [%s]\n", name.c_str(), copy.c_str());
  }
}

std::unique_ptr<AtomicFile> open_output_with_backup(const std::string& name, bool /*binary*/) {
  check_write(name);
  backup_before_write(name);
  // An existing, non-empty file that its owner may not write gets owner write permission.
  std::string path = resolve_path(name);
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && st.st_size > 0 &&
      !(st.st_mode & S_IWUSR)) {
    // The mask drops the file type bits that stat reports beside the permissions: 0444 becomes
    // 0644. A failure only warns.
    if (::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0)
      print_log_or_console("WARNING: chmod %s : %s\n", name.c_str(),
                           sys_error(name).printed().c_str());
  }
  return std::make_unique<AtomicFile>(name);
}

// ---- exit commands ------------------------------------------------------------------

std::vector<std::string>& exit_commands() {
  static std::vector<std::string> commands;
  return commands;
}

// ---- binary fields ------------------------------------------------------------------

namespace {

void check_range(std::string_view b, size_t off, size_t len) {
  // The offset is tested first so that the subtraction cannot wrap, as off + len could for huge
  // values. With 12 bytes, offset 10 and length 4, 4 exceeds 2 and it throws.
  if (off > b.size() || len > b.size() - off) throw InvalidArgument("index out of bounds");
}

}  // namespace

int get_u8(std::string_view b, size_t off) {
  check_range(b, off, 1);
  return static_cast<unsigned char>(b[off]);
}

int signed_byte(int v) { return v > 127 ? v - 256 : v; }

int get_u16le(std::string_view b, size_t off) {
  check_range(b, off, 2);
  // The cast to unsigned char stops bytes from 0x80 up from being sign-extended: 0x34 0x12 gives
  // 0x1234, and the result stays within 0 to 65535.
  return static_cast<unsigned char>(b[off]) | (static_cast<unsigned char>(b[off + 1]) << 8);
}

uint32_t get_u32le_exact(std::string_view b, size_t off) {
  check_range(b, off, 4);
  uint32_t v = 0;
  // Starts at the highest byte, so 78 56 34 12 in the file builds 0x12345678.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[off + i]);
  return v;
}

int32_t get_i32le(std::string_view b, size_t off) {
  return static_cast<int32_t>(get_u32le_exact(b, off));
}

// Keeps the low 16 bits and drops the rest without complaint: -1 becomes FF FF, and 65537 becomes
// 01 00.
std::string u16le_bytes(long long v) {
  std::string s(2, '\0');
  s[0] = static_cast<char>(v & 0xff);
  s[1] = static_cast<char>((v >> 8) & 0xff);
  return s;
}

std::string u32le_bytes_exact(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}

// Wraps modulo two to the 32nd, so -2 is written as FE FF FF FF and get_i32le reads it back as -2.
std::string i32le_bytes(long long v) {
  return u32le_bytes_exact(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
}

// Cuts or fills with NUL to exactly n bytes; text of n bytes or more ends up with no terminator.
std::string pad_to_size(std::string_view s, size_t n) {
  std::string out(s.substr(0, std::min(s.size(), n)));
  out.resize(n, '\0');
  return out;
}

// The whole field must lie inside the buffer, even if a NUL ends the text sooner. A field without
// a NUL is returned at its full length.
std::string get_cstring(std::string_view b, size_t off, size_t len) {
  check_range(b, off, len);
  std::string_view v = b.substr(off, len);
  size_t nul = v.find('\0');
  return std::string(nul == std::string_view::npos ? v : v.substr(0, nul));
}

// ---- integers written as text -------------------------------------------------------

std::optional<long long> parse_integer(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  unsigned base = 10;
  // Needs a character after the zero, so a plain "0" stays decimal; "0x" alone passes here but
  // fails later for want of a digit.
  if (i + 1 < text.size() && text[i] == '0') {
    char p = static_cast<char>(text[i + 1] | 0x20);
    if (p == 'x') base = 16;
    else if (p == 'o') base = 8;
    else if (p == 'b') base = 2;
    if (base != 10) i += 2;
  }
  unsigned long long value = 0;
  bool any_digit = false;
  // Decimal allows one more than the largest long long, since the lowest value has that magnitude.
  // Prefixed numbers may use all 64 bits.
  const unsigned long long limit =
      base == 10 ? static_cast<unsigned long long>(std::numeric_limits<long long>::max()) + 1
                 : std::numeric_limits<unsigned long long>::max();
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '_' && any_digit) continue;
    unsigned d;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') d = static_cast<unsigned>((c | 0x20) - 'a' + 10);
    else return std::nullopt;
    if (d >= base) return std::nullopt;
    // Tests before multiplying, as the product itself could wrap unnoticed. In base 16 a value of
    // 2 to the 60th is refused, since another digit would need a 65th bit.
    if (value > (limit - d) / base) return std::nullopt;
    value = value * base + d;
    any_digit = true;
  }
  if (!any_digit) return std::nullopt;
  if (base == 10) {
    // 9223372036854775808 is accepted only behind a minus sign.
    if (!negative && value > static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
      return std::nullopt;
    return negative ? static_cast<long long>(0 - value) : static_cast<long long>(value);
  }
  // The bits are taken as two's complement, so 0xFFFFFFFFFFFFFFFF gives -1, while -0xFF gives
  // -255.
  long long v = static_cast<long long>(value);
  return negative ? static_cast<long long>(0 - value) : v;
}

long long int_of_string(std::string_view text) {
  auto v = parse_integer(text);
  if (!v) throw Failure("int_of_string");
  return *v;
}

// ---- state --------------------------------------------------------------------------

void reset_util_state() {
  close_log();
  log_state().file_name.clear();
  log_state().failed_job = false;
  auto& b = backup_state();
  b.backup_directory.reset();
  b.uninstall_list.reset();
  b.backed_up_files.clear();
  b.copy_name_counts.clear();
  exit_commands().clear();
}

}  // namespace Util
