// What the program keeps about the disk while it works: the directory listings of the
// case-insensitive lookups (paths.cc) and the register of its temporary files
// (durable.cc).  Every file operation of
// every layer reads it, as it reads the process's current directory, so it is not passed
// along: the run owns one and puts it in use for the whole run, a test or a fuzz target
// makes its own.  Without any, work uses one kept for work outside a run, whose listings
// are checked against the disk at every lookup.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/in_use.h"

namespace Util {

// ---- the directory listings -------------------------------------------------------------

struct DirId {
  dev_t dev;
  ino_t ino;
  bool operator==(const DirId&) const = default;
};

struct DirIdHash {
  size_t operator()(const DirId& d) const {
    return std::hash<unsigned long long>()(static_cast<unsigned long long>(d.ino) * 1000003u ^
                                           static_cast<unsigned long long>(d.dev));
  }
};

struct Listing {
  timespec mtime{}, ctime{};
  // Folded name -> the entries with that folded name, in byte order.
  std::unordered_map<std::string, std::vector<std::string>> by_folded;
  // What each entry is, where the listing or the program said it (DT_REG, DT_DIR, DT_LNK).
  std::unordered_map<std::string, unsigned char> kinds;
};

// Trusted listings: the directory each name given to the system stands for (none when it
// is not a directory that can be listed).
struct ListingTrust {
  bool on = false;
  unsigned long long generation = 0;
  std::string cwd;  // the program never changes its directory
  std::unordered_map<std::string, std::optional<DirId>> dirs;
};

// ---- the register of temporary files ------------------------------------------------------

// The register names this run's token, which every temporary file's name holds, and each
// directory where one was made: a killed run's files are found by the token, and nothing
// else can be taken for one of them.
struct TemporaryRegister {
  bool wanted = false;
  int fd = -1;
  bool tried = false;
  std::string name;
  std::string token;
  unsigned long long made = 0;
  std::set<std::string> dirs;
  // Names of this run's temporary files that are gone again, by directory: a new
  // temporary file takes one of them first, since a name looked up a moment ago is found
  // (to be missing) without reading the directory again.
  std::map<std::string, std::vector<std::string>> released;
};

// ---- the disk as this program knows it ------------------------------------------------------

struct Disk {
  // With trusted listings (a run of the program), the listings are taken as true for the
  // whole run instead of being checked against the directories' times (see paths.cc).
  explicit Disk(bool trusted_listings = false) { trust.on = trusted_listings; }
  ~Disk();  // closes the register, which stays on disk (close_temporary_register removes it)
  Disk(const Disk&) = delete;
  Disk& operator=(const Disk&) = delete;

  std::unordered_map<DirId, Listing, DirIdHash> listings;
  ListingTrust trust;
  TemporaryRegister temporaries;
};

// File operations made while the object lives use `disk`; then the earlier one is back.
using DiskScope = InUse<Disk>;

// The disk in use: the innermost DiskScope's, else the one for work outside a run.
Disk& disk();

}  // namespace Util
