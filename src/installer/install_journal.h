// The install journal: what is being installed or removed right now, written before the
// first file of a component changes, so that a run killed half-way is known to the next
// one, which finishes or undoes the work before anything else.
//
// The journal "Zorvu.journal" sits beside the install log.  Each line is one record, its
// fields separated by tabs (control characters and '%' written as %XX):
//
//   install  SET N TP2 LANGUAGE COMPONENT   a component is being installed into set SET
//   remove   SET N TP2 LANGUAGE COMPONENT   its files are being restored from SET
//   restored SET                            every file of SET is back; copies may go
//   end      SET                            the work on SET is finished and logged
//
// The install log stays the record of what is installed: an install is finished when the
// log lists it, a removal when the log no longer does.  A journal whose every record is
// ended is removed.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "installer/compilers.h"
#include "installer/tp2_model.h"

namespace Load {
struct Game;
}
namespace Util {
struct BackupSet;
struct Confinement;
}

namespace Tp {

inline constexpr const char* journal_name = "Zorvu.journal";

enum class JournalWork { Install, Remove, TakeOff };

// The journal of one run, opened at its first record and removed once every piece of
// work it records is finished.
class Journal {
 public:
  Journal() = default;
  ~Journal();
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;
  // Records that work on the backup set `set` (of component `n`) begins for `entry`;
  // synced before it returns.
  void begin(JournalWork work, const std::string& set, int n, const InstallLogEntry& entry);
  // Every file of the set is back (synced).
  void restored(const std::string& set);
  // The work on the set is finished and the log says so.
  void end(const std::string& set);
  // The file holds an earlier run's work that could not be finished: it stays.
  void keep_for_next_run() { carried_over_ = true; }

 private:
  void append(const std::vector<std::string>& fields, bool sync);
  void close_if_done();
  int fd_ = -1;
  std::multiset<std::string> open_sets_;
  bool carried_over_ = false;
};

// Puts back every file of backup set `set` (component `n`, listed in its UNINSTALL.n) from
// its copies, calls `restored`, then deletes the copies, the string record and the list.
// A file created by the component is deleted.  Running it again after a crash at any
// point finishes the work and never deletes an original, provided that `files_back` is
// set once `restored` has been recorded.  Returns the number of files listed; failures
// raise.
// Nothing is restored or deleted outside `confinement` (the game directory).  The
// string-table entries it kept come back too, and `compilers` writes the tables (their old
// versions backed up in `backups`) before the record of them goes.
int restore_backup_set(Load::Game* game, Compilers* compilers, Util::BackupSet& backups,
                       const Util::Confinement& confinement, const std::string& set, int n,
                       const std::string& tp2_path, const std::function<void()>& restored,
                       bool files_back = false);

// Finishes or undoes, newest first, every piece of work a killed run left in the journal,
// printing what it does.  False when some of it could not be done (it stays in the
// journal for the next run).  The string tables written again are backed up in `backups`.
bool recover_interrupted_work(Journal& journal, Load::Game* game, Compilers* compilers,
                              Util::BackupSet& backups);


}  // namespace Tp
