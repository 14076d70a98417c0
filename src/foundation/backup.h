// Backups before every write: the backup set of one component, its uninstall list, and
// the writer of game files that backs the old version up first.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "foundation/output.h"

namespace Util {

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

// Forgets the backup directory, the uninstall list and the files seen (for tests).
void reset_backups();

}  // namespace Util
