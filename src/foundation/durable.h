// Making writes last: syncing files, directories and whole file systems, hard links, and
// the register of this run's temporary files.
//
// Every temporary file the program creates is first named in a register in the current
// directory (".zorvu-temporaries.PID"), so that when a run is killed, the next run finds
// what it left and removes it; a run that ends normally removes its register.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Util {

// fsync of an open descriptor; failure raises Sys_error naming `name`.
void sync_descriptor(int fd, const std::string& name);
// fsync of the directory `dir` ("" is the current one), so that names made or removed in
// it last.
void sync_directory(const std::string& dir);
// The directory part of a path ("" for a bare name).
std::string directory_of(const std::string& path);
// syncfs of the file system that holds `path`: one call for everything written there.
void sync_file_system(const std::string& path);

// Makes `to` a second name of the file `from`.  False when the file system cannot link
// the two (another device, no hard links there); other failures raise Sys_error.
bool hard_link(const std::string& from, const std::string& to);

// Creates a new temporary file beside `target` (both paths as on disk), named in the
// register first; the descriptor and the file's name.  Failure raises Sys_error for
// `name`.
// It is created with `mode` (less the umask).
std::pair<int, std::string> create_temporary(const std::string& target, const std::string& name,
                                             unsigned mode = 0600);

// A name for a temporary file beside `target` that does not exist yet, named in the
// register first (for a hard link made under it).
std::string new_temporary_name(const std::string& target);

// The temporary file `temp` (made by create_temporary) is gone and its name was never
// named in a register rename: a later temporary file in its directory may take the name.
void release_temporary_name(const std::string& temp);

// One field of a one-line record: bytes below 0x20, 0x7f and '%' written as %XX, so that
// tabs and line ends can separate fields and records.
std::string escape_field(const std::string& s);
std::string unescape_field(const std::string& s);

// Names, in the register and synced, renames about to be made together, so that a run
// killed among them has the next run finish them.
void register_renames(const std::vector<std::pair<std::string, std::string>>& moves);

// Removes the temporary files that earlier runs, which did not end normally, left in the
// register of the current directory, reporting each one; from then on this run keeps its
// own register (without this call, as in tests, temporary files are not registered).
void remove_stale_temporaries();
// The run ends normally: its register is removed.
void close_temporary_register();

}  // namespace Util
