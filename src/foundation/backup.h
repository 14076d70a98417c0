// Backups before every write: the backup set of one component, its uninstall list, and
// the writer of game files that backs the old version up first.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "foundation/confine.h"
#include "foundation/output.h"

namespace Util {

// ---- backups ------------------------------------------------------------------------
//
// A backup set is a directory holding the uninstall list UNINSTALL.<n>, one name per
// line, and a copy of every file the list names that existed before it was first
// written.  The order of the steps is what makes a set trustworthy after a crash: the copy
// is complete before its name enters the list, and the name is in the list before the
// file is replaced.  A copy is a second name (hard link) of the old file wherever the file
// system allows it, since every write replaces the file by renaming a new one over it and
// never changes the old one; otherwise the bytes are copied and synced.

// The open uninstall list of a set: lines are appended with one write each.
class UninstallList {
 public:
  UninstallList(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~UninstallList();
  UninstallList(const UninstallList&) = delete;
  UninstallList& operator=(const UninstallList&) = delete;
  void append(const std::string& line);
  void sync();
  const std::string& name() const { return name_; }

 private:
  int fd_;
  std::string name_;
};

// One backup set: the component's that is being installed (each install makes its own),
// or the run's own under --backup, which keeps copies but no list.  Every write that backs
// up the old file names the set it records into; a set without a directory backs up
// nothing.
struct BackupSet {
  // Where the writes it backs up (and the set itself) must really lie: the game directory
  // while an install runs, anywhere for the run's own set.
  Confinement confinement;
  std::optional<std::string> backup_directory;
  std::unique_ptr<UninstallList> uninstall_list;
  int component = 0;  // the n of UNINSTALL.<n>
  std::set<std::string> backed_up_files;
  // The copy names taken in this set, upper-cased (see backup_copy_names).
  std::set<std::string> copy_names;
  // The string-table entries whose old texts the set keeps.
  std::set<long long> saved_strings;
};

// Opens `set` as the set `dir`/`n` with an empty list.  A set whose list still names files
// (an installation that was never removed) is refused: its copies are the only originals.
void begin_backup_set(BackupSet& set, const std::string& dir, int n);
// Closes the list and forgets the directory: nothing written later counts as the set's
// (its confinement stays).
void end_backup_set(BackupSet& set);
// Backs `name` up in `set`.  Names holding a control character are refused while the set
// has a list: the list holds one name per line.
void backup_before_write(BackupSet& set, const std::string& name);

// The name of the uninstall list of set n, and of the record of the string-table entries
// the component replaced.
std::string uninstall_list_name(int n);
std::string string_backup_name(int n);
// The names of the backup copies of the files of an uninstall list of set n, in its order:
// each file's base name, unless an earlier file took it or it is one of the set's own
// records (whatever the case); then the first free one of base.~2~, base.~3~, ...
std::vector<std::string> backup_copy_names(const std::vector<std::string>& files, int n);
// The name of the `occurrence`-th distinct file (counting from 1) with base name `base` in
// a set where nothing else collides.
std::string backup_copy_name(const std::string& base, int occurrence);

// Puts the copy back as `target`: a second name of the copy is renamed over the target,
// so that bytes and mode come back exactly and the copy stays until it is deleted.
void restore_backup_copy(const std::string& copy, const std::string& target);

// Backs the file up in `set` and returns a writer that replaces `name` only when committed; an
// existing file its owner may not write gives a new file its owner may write.  `binary`
// matters only on platforms that translate line ends.
std::unique_ptr<AtomicFile> open_output_with_backup(BackupSet& set, const std::string& name,
                                                   bool binary);

}  // namespace Util
