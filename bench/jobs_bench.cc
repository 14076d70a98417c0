// The main jobs as whole processes, each against its floor: a process that only reads the
// same input and writes the same number of output bytes (the same files, the same sizes).
// Runs are interleaved (program, floor, program, floor, ...) and the medians compared.
//
//   build/bench/jobs_bench [-n RUNS] [--strace] [--keep] [--biff-mb MB] [--zorvu PATH]
//                             [--same-as PATH] [--against PATH] [JOB...]
//
// Jobs: load load-shuffled biff-get baf bcs d d-many dlg dlg-many install copy-existing
// (all of them by default).  Each generates its data under /tmp and removes it afterwards.
// --zorvu runs another build of the program; --same-as PATH first compares the console
// output and every file written with those of the build PATH (the log of setup mode aside,
// since it holds timings); --against PATH also times the build PATH in the same rounds
// (program, other build, floor, ...) and prints its ratio and the ratio of the two;
// --keep leaves the data in place, --biff-mb sets the archive's size (default 200).
// --strace also counts the system calls of one run of the program (stat family, clock
// reads, writes) with strace.
#include <fcntl.h>
#include <ftw.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <set>

#include "bench_support.h"

using namespace BenchSupport;

namespace {

std::string zorvu_path, self_path;
int runs = 7;
bool with_strace = false;
bool keep = false;
std::string same_as;  // another build whose results must be the same
std::string against;  // another build timed in the same rounds

// ---------------------------------------------------------------------------------------
// The floors.

bool read_all(const char* path, std::string& buf) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) return false;
  struct stat st;
  // The buffer gets the file's size at once, and a caller that passes the same string again reuses
  // its memory, so the floor spends little besides the system calls.
  fstat(fd, &st);
  buf.resize(st.st_size);
  size_t done = 0;
  while (done < buf.size()) {
    ssize_t n = read(fd, buf.data() + done, buf.size() - done);
    if (n <= 0) break;
    done += n;
  }
  close(fd);
  return true;
}

// Tries the plain open first, so a file whose directory exists costs one call. Missing parents are
// made after ENOENT and the open is tried once more; the result is negative if that fails too.
int open_for_write(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0 && errno == ENOENT) {  // parents first
    // Makes each leading part of the path: for "out/a/f" first "out", then "out/a". The search
    // starts at 1 to pass over the slash of an absolute path, and a directory that is already
    // there just makes mkdir fail, which is ignored.
    for (size_t s = path.find('/', 1); s != std::string::npos; s = path.find('/', s + 1))
      mkdir(path.substr(0, s).c_str(), 0777);
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  }
  return fd;
}

// write may take fewer bytes than it was given, so the rest is offered again until nothing is
// left.
bool write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w <= 0) return false;
    p += w;
    n -= w;
  }
  return true;
}

// A script of lines "r PATH" (read the file whole) and "w SIZE PATH" (write SIZE bytes).
int floor_script(const char* script) {
  // Both buffers live across all lines, so a later file reuses the memory of an earlier one.
  std::string lines, buf, zeros;
  if (!read_all(script, lines)) return 1;
  size_t at = 0;
  while (at < lines.size()) {
    size_t end = lines.find('\n', at);
    std::string line = lines.substr(at, end - at);
    at = end == std::string::npos ? lines.size() : end + 1;
    // A useful line has at least a letter, a space and one more character, so shorter ones are
    // passed over.
    if (line.size() < 3) continue;
    if (line[0] == 'r') {
      if (!read_all(line.c_str() + 2, buf)) return 1;
    } else {
      char* rest;
      // strtoull stops at the space after the number, so rest + 1 is the path, spaces included: "w
      // 120 out/a b" writes 120 bytes to "out/a b".
      size_t size = std::strtoull(line.c_str() + 2, &rest, 10);
      // The filler grows to the largest size seen and is then shared. What the bytes are does not
      // matter, just how many are written.
      if (zeros.size() < size) zeros.resize(size, 'x');
      int fd = open_for_write(rest + 1);
      if (fd < 0 || !write_all(fd, zeros.data(), size)) return 1;
      close(fd);
    }
  }
  return 0;
}

// Inflates the blocks of a compressed archive one after another and writes each entry of
// its file table to its own file OUT/R%07u.ITM, as --biff-get names them.
int floor_biff(const char* archive, const char* out_dir) {
  int fd = open(archive, O_RDONLY);
  if (fd < 0) return 1;
  std::string have, block, z;  // `have`: inflated bytes from inner offset `base`
  // The outer header is 8 bytes of signature and a 4-byte size, so the first block starts at 12.
  // Each block is its inflated size, its compressed size and the zlib data.
  size_t base = 0, pos = 12;
  std::vector<std::pair<uint32_t, uint32_t>> entries;  // (offset, size)
  size_t cur = 0, done = 0;
  int out = -1;
  char head[8];
  while (pread(fd, head, 8, pos) == 8) {
    uint32_t dsize, csize;
    std::memcpy(&dsize, head, 4);
    std::memcpy(&csize, head + 4, 4);
    z.resize(csize);
    if (pread(fd, z.data(), csize, pos + 8) != ssize_t(csize)) return 1;
    pos += 8 + csize;
    block.resize(dsize);
    uLongf len = dsize;
    if (uncompress(reinterpret_cast<Bytef*>(block.data()), &len,
                   reinterpret_cast<const Bytef*>(z.data()), csize) != Z_OK)
      return 1;
    have += block;
    // Runs until the table has been read. Nothing has been dropped from `have` up to then, so base
    // is still 0 and the inner header can be read from its start.
    if (entries.empty() && have.size() >= 20) {
      uint32_t nf, table;
      std::memcpy(&nf, have.data() + 8, 4);
      std::memcpy(&table, have.data() + 16, 4);
      // The table may span several blocks: after the header, one of 50,000 bytes has room for
      // 3,123 records of 16 bytes. Until it is complete, the next block is simply added.
      if (have.size() < table + 16ull * nf) continue;
      for (uint32_t i = 0; i < nf; ++i) {
        uint32_t off, size;
        std::memcpy(&off, have.data() + table + 16 * i + 4, 4);
        std::memcpy(&size, have.data() + table + 16 * i + 8, 4);
        entries.emplace_back(off, size);
      }
    }
    // Writes what is available of each entry in turn. `cur`, `done` and `out` survive from block
    // to block: an entry of 30,000 bytes at offset 90,000 gets 10,000 bytes after the second
    // 50,000-byte block and the other 20,000 after the third.
    while (cur < entries.size()) {
      auto [off, size] = entries[cur];
      // Both are offsets in the inner archive; subtracting base turns them into positions in
      // `have`.
      size_t from = off + done, avail_end = base + have.size();
      if (from >= avail_end) break;
      if (out < 0) {
        char name[32];
        std::snprintf(name, sizeof name, "/R%07zu.ITM", cur);
        out = open_for_write(std::string(out_dir) + name);
        if (out < 0) return 1;
      }
      size_t n = std::min<size_t>(off + size, avail_end) - from;
      if (!write_all(out, have.data() + (from - base), n)) return 1;
      done += n;
      if (done == size) {
        close(out);
        out = -1;
        ++cur;
        done = 0;
      }
    }
    if (!entries.empty()) {  // drop what no entry needs any more
      // The first inner byte still wanted: the next one of the current entry, or the end of the
      // data when no entry is left. This relies on entries lying in table order without gaps, as
      // compressed_archive writes them; an entry pointing backwards would find its bytes gone.
      size_t keep = cur < entries.size() ? entries[cur].first + done : base + have.size();
      have.erase(0, keep - base);
      base = keep;
    }
  }
  close(fd);
  // An archive that ends before its last entry is complete counts as a failure, so a floor that
  // wrote too little is not timed as a good one.
  return cur == entries.size() ? 0 : 1;
}

// ---------------------------------------------------------------------------------------
// Files of the game and of mods.

std::string key_file(size_t resources, size_t archives, const char* archive_name,
                     const std::vector<int>& types) {
  std::string names;
  std::vector<uint32_t> name_at;
  for (size_t b = 0; b < archives; ++b) {
    name_at.push_back(names.size());
    // A single archive keeps its name as given. Several get a number and an extension: "data\Area"
    // becomes data\Area0.bif, data\Area1.bif and so on.
    names += archives == 1 ? std::string(archive_name)
                           : std::string(archive_name) + std::to_string(b) + ".bif";
    names += '\0';
  }
  // The header is 24 bytes, an archive record 12 and a resource record 14; the names come last.
  // These widths must agree with what the two loops below write.
  uint32_t res_off = 24 + 12 * archives;
  uint32_t names_off = res_off + 14 * resources;
  std::string out = "KEY V1  " + u32(archives) + u32(resources) + u32(24) + u32(res_off);
  for (size_t b = 0; b < archives; ++b) {
    // The + 1 takes the closing zero into the name, so the length stored in the record counts it.
    std::string n = names.substr(name_at[b], names.find('\0', name_at[b]) - name_at[b] + 1);
    out += u32(1000000) + u32(names_off + name_at[b]) + u16(n.size()) + u16(1);
  }
  for (size_t i = 0; i < resources; ++i) {
    char name[16];
    // The remainder keeps the number at seven digits, so the name fills its eight bytes exactly.
    std::snprintf(name, sizeof name, "R%07zu", i % 10000000);
    // The archive's number starts at bit 20 and the entry's index lies below it. With 40 archives,
    // resource 16001 is entry 1 of archive 1, 0x100001. A single archive needs no split, and the
    // index stands alone.
    uint32_t loc = archives == 1 ? uint32_t(i) : uint32_t(i % 16000) | (uint32_t(i % archives) << 20);
    out += std::string(name, 8) + u16(types[i % types.size()]) + u32(loc);
  }
  return out + names;
}

// A string table of `entries` texts of about `bytes` bytes in all.  `shuffled`: the texts
// lie in the file in a random order, and every tenth entry shares the text of another.
std::string tlk_file(size_t entries, size_t bytes, bool shuffled) {
  // 18 is the size of this header and 26 the size of a record below, so the last number is where
  // the texts begin.
  std::string head = "TLK V1  " + u16(0) + u32(entries) + u32(18 + 26 * entries);
  std::vector<std::string> texts(entries);
  // Neither a table without entries nor a very small `bytes` can bring a zero divisor here or a
  // remainder by zero below.
  const size_t avg = std::max<size_t>(bytes / std::max<size_t>(entries, 1), 2);
  // Lengths spread around the average: for 53 they run from 26 to 78 bytes, before the digits that
  // words appends.
  for (size_t i = 0; i < entries; ++i) texts[i] = words(avg / 2 + (i * 7919) % avg, uint32_t(i));
  std::vector<size_t> order(entries);
  for (size_t i = 0; i < entries; ++i) order[i] = i;
  // A fixed start gives the same shuffle on each run, so two builds are measured on equal files.
  uint32_t x = 12345;
  if (shuffled)
    for (size_t i = entries; i > 1; --i) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      std::swap(order[i - 1], order[x % i]);
    }
  std::vector<uint32_t> offset(entries);
  std::string data;
  for (size_t k : order) {
    // Entries 5, 15, 25 and so on store no text. The records below give them the offset and length
    // of the entry five before, so 15 points at the text of 10, and their own unset offset is
    // never used.
    if (shuffled && k % 10 == 5) continue;  // shares the text of entry k - 5
    offset[k] = data.size();
    data += texts[k];
  }
  std::string records;
  records.reserve(26 * entries);
  for (size_t i = 0; i < entries; ++i) {
    size_t t = shuffled && i % 10 == 5 ? i - 5 : i;
    // The name field is eight bytes wide in every record, so an entry without a sound gets eight
    // zeros, not an empty string.
    std::string snd = i % 5 == 0 ? std::string("SND00001", 8) : std::string(8, '\0');
    records += u16(1) + snd + u32(0) + u32(0) + u32(offset[t]) + u32(texts[t].size());
  }
  return head + records + data;
}

// A plain archive of `n` item files of 1 to 4 KB.
std::string plain_archive(uint32_t n) {
  std::vector<std::string> data;
  for (uint32_t i = 0; i < n; ++i) data.push_back("ITM V1  " + words(1000 + (i * 7919) % 3000, i));
  std::string out = "BIFFV1  " + u32(n) + u32(0) + u32(20);
  uint32_t offset = 20 + 16 * n;
  for (uint32_t i = 0; i < n; ++i) {
    // The same layout as the inner part of compressed_archive, but the first number of a record is
    // the entry's index here. The offsets must be added up in the order in which the data is
    // appended below.
    out += u32(i) + u32(offset) + u32(data[i].size()) + u16(1005) + u16(0);
    offset += data[i].size();
  }
  for (const std::string& d : data) out += d;
  return out;
}

// Pairs of a table's name and its body; small_game adds the header line. The generated scripts
// lean on these names: [ENEMY.HUMANOID.ELF] needs an entry in each of EA, GENERAL and RACE. A new
// trigger or identifier in a generator needs its line here.
const char* const ids_tables[][2] = {
    {"TRIGGER",
     "0x4017 See(O:Object*)\n0x400A True()\n0x400F Global(S:Name*,S:Area*,I:Value*)\n"
     "0x4089 OR(I:OrCount*)\n0x4063 Class(O:Object*,I:Class*CLASS)\n0x4040 Dead(S:Name*)\n"
     "0x4052 NumTimesTalkedTo(I:Num*)\n"},
    {"ACTION",
     "30 SetGlobal(S:Name*,S:Area*,I:Value*)\n3 Attack(O:Target*)\n"
     "7 CreateCreature(S:NewObject*,P:Location*,I:Face*)\n41 DisplayString(O:Object*,I:StrRef*)\n"
     "82 GiveItem(S:Object*,O:Target*)\n"},
    {"OBJECT", "1 Myself\n2 LastAttackerOf\n17 NearestEnemyOf\n18 Player1\n"},
    {"EA", "255 ENEMY\n2 PC\n"},
    {"GENERAL", "1 HUMANOID\n"},
    {"RACE", "1 HUMAN\n2 ELF\n"},
    {"CLASS", "1 MAGE\n2 FIGHTER\n"},
    {"SPECIFIC", "1 NORMAL\n"},
    {"GENDER", "1 MALE\n2 FEMALE\n"},
    {"ALIGN", "0x11 LAWFUL_GOOD\n"},
};

// The path is put in single quotes for the shell, so it must not contain one. A failure ends the
// benchmark.
void mkdirs(const std::string& path) {
  std::string cmd = "mkdir -p '" + path + "'";
  if (std::system(cmd.c_str()) != 0) std::exit(1);
}

// A small game: a KEY of `resources` items in one archive, a string table of 1,000 entries,
// the IDS tables in override/.
void small_game(const std::string& dir, uint32_t resources = 1) {
  mkdirs(dir + "/override");
  mkdirs(dir + "/data");
  write_file(dir + "/CHITIN.KEY", key_file(resources, 1, "data\\items.bif", {1005}));
  write_file(dir + "/data/items.bif", plain_archive(resources));
  write_file(dir + "/dialog.tlk", tlk_file(1000, 60000, false));
  for (const auto& t : ids_tables)
    write_file(dir + "/override/" + t[0] + ".IDS", std::string("IDS V1.0\n") + t[1]);
}

std::string baf_script(int lines) {
  std::string s;
  // Adds whole blocks of 15 lines, counting the blank one, until there are at least `lines`:
  // 50,000 gives 3,334 blocks and 50,010 lines.
  for (int n = 0; int(std::count(s.begin(), s.end(), '\n')) < lines; ++n) {
    std::string k = std::to_string(n);
    s += "IF\n  True()\n  OR(2)\n    !See(NearestEnemyOf(Myself))\n";
    s += "    Class([ENEMY.HUMANOID.ELF],FIGHTER)\n";
    s += "  Global(\"var" + std::to_string(n % 97) + "\",\"GLOBAL\"," + k + ")\n";
    s += "  Dead(\"GUARD" + std::to_string(n % 50) + "\")\n";
    s += "THEN\n  RESPONSE #100\n";
    s += "    ActionOverride(Player1,Attack(LastAttackerOf(Myself)))\n";
    s += "    CreateCreature(\"OGRE" + std::to_string(n % 13) + "\",[" + k + ".20],0) // comment\n";
    s += "    GiveItem(\"SWORD" + std::to_string(n % 40) + "\",Myself)\n";
    // The remainder keeps the reference within the 1,000 entries of the string table that
    // small_game writes.
    s += "    DisplayString(Myself," + std::to_string(n % 1000) + ")\n";
    s += "END\n\n";
  }
  return s;
}

// A dialogue of `states` states with three transitions each; texts are @N references
// into `tra` when it is given, else written out.
std::string d_dialogue(const std::string& name, int states, std::string* tra) {
  std::string s = "BEGIN ~" + name + "~\n";
  int next_ref = 1;
  // Hands back the text in the form the D source needs. With `tra`, the text goes there under the
  // next number and its reference comes back. Each state calls this three times, so state 0 uses
  // @1 to @3, and 10,000 states fill 30,000 lines.
  auto text = [&](int seed) {
    std::string t = words(30 + seed % 90, uint32_t(seed));
    if (!tra) return "~" + t + "~";
    int r = next_ref++;
    *tra += "@" + std::to_string(r) + " = ~" + t + "~\n";
    return "@" + std::to_string(r);
  };
  for (int i = 0; i < states; ++i) {
    // The target wraps round, so the last state goes back to s0 and every GOTO names a state that
    // exists.
    std::string k = std::to_string(i), to = std::to_string((i + 1) % states);
    // Each third state, starting with state 0, has a trigger of its own; the others have an empty
    // one.
    s += i % 3 ? "IF ~~ THEN BEGIN s" + k + "\n"
               : "IF ~NumTimesTalkedTo(" + std::to_string(i % 5) + ")~ THEN BEGIN s" + k + "\n";
    s += "  SAY " + text(i * 3) + "\n";
    s += "  IF ~~ THEN REPLY " + text(i * 3 + 1) + " GOTO s" + to + "\n";
    s += "  IF ~Global(\"v" + std::to_string(i % 31) + "\",\"GLOBAL\",1)~ THEN REPLY " +
         text(i * 3 + 2) + " DO ~SetGlobal(\"v" + std::to_string(i % 31) +
         "\",\"GLOBAL\",2)~ EXIT\n";
    s += "  IF ~See(Player1)~ THEN EXTERN ~OTHER~ " + std::to_string(i % 7) + "\n";
    s += "END\n\n";
  }
  return s;
}

// ---------------------------------------------------------------------------------------
// Running and comparing.

std::string dir_root;

// For the steps that have to succeed: a command that fails is shown and ends the benchmark.
void sh(const std::string& cmd) {
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", cmd.c_str());
    std::exit(1);
  }
}

// What is remembered of a file to tell whether a run touched it. Comparing size and time spares
// reading the contents.
struct FileState {
  off_t size;
  timespec mtime;
};
// nftw passes no argument of the caller's to its callback, so the destination and the length to
// cut off travel in these globals. Two walks therefore cannot overlap.
std::map<std::string, FileState>* walk_into;
size_t walk_prefix;
int walk_one(const char* path, const struct stat* st, int type, FTW*) {
  // Regular files alone are recorded. As the walk uses FTW_PHYS, a symbolic link such as the setup
  // program's is reported as another type and left out.
  if (type == FTW_F)
    (*walk_into)[std::string(path).substr(walk_prefix)] = {st->st_size, st->st_mtim};
  return 0;
}
std::map<std::string, FileState> files_under(const std::string& dir) {
  std::map<std::string, FileState> out;
  walk_into = &out;
  // The + 1 also cuts the slash, so the keys are relative and listings of two different
  // directories can be compared.
  walk_prefix = dir.size() + 1;
  nftw(dir.c_str(), walk_one, 32, FTW_PHYS);
  return out;
}

struct Job {
  std::string name, what;
  std::string game;                      // copied afresh to the run directory before each run
  std::vector<std::string> args;         // the program's arguments, run in the run directory
  std::vector<std::string> inputs;       // files the floor reads, relative to the run directory
  std::vector<std::string> floor_argv;   // a floor of its own instead of the script floor
  bool program_via_setup = false;        // args[0] is a setup program in the game
  // Set where the files are large and the program writes new ones: the copies are hard links, so a
  // write into an existing file would also change the original game.
  bool link_game = false;                // the run directory may share the game's files
  // The largest accepted ratio of the program's median time to the floor's. A higher one marks the
  // job OVER and does not stop the benchmark.
  double limit = 0;
  double memory_limit = 0;               // peak RSS at most this times `memory_of` bytes
  size_t memory_of = 0;
  bool stats_per_file = false;           // stat calls per written file, with its limit
  double stats_limit = 0;
};

// One line of the closing table. `extra` gathers the memory and stat figures of jobs that measure
// them.
struct Row {
  std::string name, what;
  double program_ms, floor_ms, ratio, limit;
  std::string extra;
};
std::vector<Row> table;

std::map<std::string, long> syscall_counts(const std::vector<std::string>& argv,
                                          const std::string& cwd) {
  std::string log = dir_root + "/strace.out";
  // With -f, child processes are followed too and each line starts with a process number. The log
  // lies outside the run directory, so it is not among the files of the run.
  std::vector<std::string> s = {"/usr/bin/strace", "-f", "-qq", "-o", log};
  s.insert(s.end(), argv.begin(), argv.end());
  run_child(s, cwd);
  std::map<std::string, long> counts;
  FILE* f = std::fopen(log.c_str(), "r");
  if (!f) return counts;
  char line[4096];
  while (std::fgets(line, sizeof line, f)) {
    char* p = line;
    while (*p && *p != ' ') ++p;  // the pid
    while (*p == ' ') ++p;
    char* q = p;
    while (*q && *q != '(' && *q != ' ') ++q;
    // A name counts if a parenthesis follows it directly: "1234 openat(" adds one to openat. Exit
    // notes and "<... resumed>" lines reach a space first and are skipped, so a call that was
    // interrupted in the log counts once.
    if (*q == '(') counts[std::string(p, q)]++;
  }
  std::fclose(f);
  return counts;
}

// The peak resident memory of a run, in kB, measured by /usr/bin/time: a child forked from
// this (large) process would count the pages it shares with it until it executes.
long peak_rss_kb(const std::vector<std::string>& argv, const std::string& cwd) {
  std::string out = dir_root + "/rss.out";
  std::vector<std::string> t = {"/usr/bin/time", "-f", "%M", "-o", out};
  t.insert(t.end(), argv.begin(), argv.end());
  // The figure goes to a file of its own, as run_child sends the program's output to /dev/null.
  run_child(t, cwd);
  std::string text;
  read_all(out.c_str(), text);
  return std::atol(text.c_str());
}

// Runs the job with the build `same_as` on a fresh copy of the game and compares what it
// printed and every file it left with the results of this build (kept in `run`).
void compare_with(const Job& job, const std::vector<std::string>& program, const std::string& run,
                  const std::string& said, const std::map<std::string, FileState>& files) {
  const std::string other = dir_root + "/other";
  sh("rm -rf '" + other + "'");
  sh(std::string(job.link_game ? "cp -al '" : "cp -a '") + job.game + "' '" + other + "'");
  std::vector<std::string> argv = program;
  // In setup mode the program is started through a link inside the game, so the link is pointed at
  // the other build and the arguments stay as they are.
  if (job.program_via_setup)
    sh("ln -sf '" + same_as + "' '" + other + "/" + argv[0] + "'");
  else
    argv[0] = same_as;
  const std::string console = dir_root + "/console.other";
  run_child(argv, other, console);
  std::string other_said, a, b;
  read_all(console.c_str(), other_said);
  // The first line of each console output is left out of the comparison. In a text without a line
  // break find gives npos, npos + 1 is 0, and the whole text is compared.
  auto strip_first_line = [](const std::string& t) { return t.substr(t.find('\n') + 1); };
  int differences = 0;
  if (strip_first_line(said) != strip_first_line(other_said)) {
    std::printf("  DIFFERENT console output from %s\n", same_as.c_str());
    ++differences;
  }
  std::map<std::string, FileState> other_files = files_under(other);
  for (const auto& [path, st] : files) {
    // This loop finds files that are missing or differ, the one after it those that just the other
    // build wrote. Details stop after ten differences while the count goes on.
    if (!other_files.count(path)) {
      if (differences < 10) std::printf("  only this build wrote %s\n", path.c_str());
      ++differences;
      continue;
    }
    read_all((run + "/" + path).c_str(), a);
    read_all((other + "/" + path).c_str(), b);
    // The program names itself in D headers.
    for (size_t at = b.find(same_as); at != std::string::npos; at = b.find(same_as, at + 1))
      b.replace(at, same_as.size(), zorvu_path);
    // The contents of a .DEBUG file may differ, but the file must still exist on both sides.
    if (a != b && path.find(".DEBUG") == std::string::npos) {
      if (differences < 10) std::printf("  DIFFERENT %s\n", path.c_str());
      ++differences;
    }
  }
  for (const auto& [path, st] : other_files)
    if (!files.count(path)) {
      if (differences < 10) std::printf("  only %s wrote %s\n", same_as.c_str(), path.c_str());
      ++differences;
    }
  std::printf("  %s: %s\n", job.name.c_str(),
              differences ? "results DIFFER from the other build" : "same results as the other build");
  sh("rm -rf '" + other + "'");
}

void run_job(const Job& job) {
  const std::string run = dir_root + "/run";
  // A run changes its directory, so each one starts from a new copy. This happens before run_child
  // starts its clock, so copying is not part of the times.
  auto reset = [&] {
    sh("rm -rf '" + run + "'");
    sh(std::string(job.link_game ? "cp -al '" : "cp -a '") + job.game + "' '" + run + "'");
  };
  std::vector<std::string> program = job.args;
  if (!job.program_via_setup) program.insert(program.begin(), zorvu_path);
  // A first run of the program shows what the floor has to write.
  reset();
  // Taken from the copy itself, after the reset, so that a changed size or time can come from the
  // program's run alone.
  std::map<std::string, FileState> before = files_under(run);
  const std::string console = dir_root + "/console.txt";
  ChildRun first = run_child(program, run, console);
  std::string said;
  read_all(console.c_str(), said);
  // An exit code of 0 is not enough: the word ERROR anywhere in the output also counts as a
  // failure, and no times are taken.
  if (!WIFEXITED(first.status) || WEXITSTATUS(first.status) != 0 ||
      said.find("ERROR") != std::string::npos) {
    std::printf("%s: the program failed (status %d):\n%s\n", job.name.c_str(), first.status,
                said.c_str());
    std::exit(1);
  }
  std::map<std::string, FileState> after = files_under(run);
  // Has to come before the next reset, since it reads this run's files from the run directory.
  if (!same_as.empty()) compare_with(job, program, run, said, after);
  std::string script;
  size_t written = 0, out_bytes = 0;
  for (const std::string& in : job.inputs) script += "r " + in + "\n";
  for (const auto& [path, st] : after) {
    auto it = before.find(path);
    // Same size and same time to the nanosecond: the program left the file alone, and the floor
    // does not write it either. A file rewritten with equal contents has a new time and does
    // count.
    if (it != before.end() && it->second.size == st.size &&
        it->second.mtime.tv_sec == st.mtime.tv_sec && it->second.mtime.tv_nsec == st.mtime.tv_nsec)
      continue;
    script += "w " + std::to_string(st.size) + " " + path + "\n";
    ++written;
    out_bytes += st.size;
  }
  const std::string script_path = dir_root + "/floor.script";
  write_file(script_path, script);
  std::vector<std::string> floor = job.floor_argv;
  // Without a floor of its own, the job uses this benchmark as a child process that follows the
  // script, so both sides pay for starting a process.
  if (floor.empty()) floor = {self_path, "--floor", script_path};

  std::vector<std::string> other_program = program;
  if (!against.empty() && !job.program_via_setup) other_program[0] = against;
  std::vector<double> pt, ft, ot;
  // One round runs each contender once, so a slow spell of the machine tends to hit them all and
  // not just one.
  for (int i = 0; i < runs; ++i) {
    reset();
    ChildRun p = run_child(program, run);
    if (!against.empty()) {
      reset();
      if (job.program_via_setup) sh("ln -sf '" + against + "' '" + run + "/" + program[0] + "'");
      ot.push_back(run_child(other_program, run).seconds);
    }
    reset();
    ChildRun f = run_child(floor, run);
    if (f.status != 0) {
      std::printf("%s: the floor failed (status %d)\n", job.name.c_str(), f.status);
      std::exit(1);
    }
    pt.push_back(p.seconds);
    ft.push_back(f.seconds);
  }
  // The memory is measured in a run of its own, so that the wrapper around the program adds
  // nothing to the times.
  reset();
  const long peak = peak_rss_kb(program, run);
  std::sort(pt.begin(), pt.end());
  std::sort(ft.begin(), ft.end());
  // The middle of the sorted times: of 7 runs the fourth, of an even number the upper of the two
  // in the middle. main keeps `runs` at 1 or more, so the index is valid.
  Row row{job.name, job.what, pt[runs / 2] * 1e3, ft[runs / 2] * 1e3, pt[runs / 2] / ft[runs / 2],
          job.limit, ""};
  std::printf("\n== %s: %s\n", job.name.c_str(), job.what.c_str());
  std::printf("  writes %zu files, %.1f MB\n", written, out_bytes / 1e6);
  std::printf("  program %8.1f ms   floor %8.1f ms   (medians of %d, interleaved)\n",
              row.program_ms, row.floor_ms, runs);
  std::printf("  ratio %.2f (limit %.1f) %s\n", row.ratio, job.limit,
              row.ratio <= job.limit ? "ok" : "OVER");
  if (!ot.empty()) {
    std::sort(ot.begin(), ot.end());
    const double other_ms = ot[runs / 2] * 1e3;
    std::printf("  other build %8.1f ms   ratio %.2f   this build / other build %.3f\n", other_ms,
                other_ms / row.floor_ms, row.program_ms / other_ms);
  }
  std::printf("  program peak RSS %.1f MB", peak / 1e3);
  if (job.memory_limit > 0) {
    // Kilobytes times 1,000 over bytes: a peak of 20,000 kB for an input of 10,000,000 bytes is
    // 2.00 times the input.
    double m = peak * 1e3 / job.memory_of;
    std::printf(", %.2f times the input (limit %.1f) %s", m, job.memory_limit,
                m <= job.memory_limit ? "ok" : "OVER");
    char b[64];
    std::snprintf(b, sizeof b, "; memory %.2fx", m);
    row.extra += b;
  }
  std::printf("\n");
  if (with_strace) {
    reset();
    std::map<std::string, long> c = syscall_counts(program, run);
    // Which of these calls is used for a stat depends on the C library and the machine, so they
    // are added up. A name that was not seen reads as 0.
    long stats = c["stat"] + c["lstat"] + c["fstat"] + c["newfstatat"] + c["statx"];
    std::printf("  system calls: %ld stat family, %ld clock_gettime, %ld write, %ld openat\n",
                stats, c["clock_gettime"], c["write"], c["openat"]);
    if (job.stats_per_file) {
      // A job that wrote nothing is divided by 1.
      double per = double(stats) / std::max<size_t>(written, 1);
      std::printf("  %.2f stat calls per written file (limit %.0f) %s\n", per, job.stats_limit,
                  per <= job.stats_limit ? "ok" : "OVER");
      char b[64];
      std::snprintf(b, sizeof b, "; %.2f stats/file", per);
      row.extra += b;
    }
  }
  std::fflush(stdout);
  table.push_back(row);
}

// ---------------------------------------------------------------------------------------
// The jobs.

std::string upper(std::string s) {
  // The cast matters: toupper is undefined for the negative values that a char may hold.
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Formats one int. The format must hold a single %d-like field, and the result is cut at 63
// characters.
std::string numbered(const char* fmt, int i) {
  char b[64];
  std::snprintf(b, sizeof b, fmt, i);
  return b;
}

Job load_job(bool shuffled) {
  Job j;
  j.name = shuffled ? "load-shuffled" : "load";
  j.what = std::string("load a KEY of 60,000 resources and a dialog.tlk of 100,000 entries") +
           (shuffled ? " (texts shuffled, every tenth shared)" : " (texts in entry order)") +
           ", print one string";
  j.game = dir_root + "/" + j.name;
  mkdirs(j.game);
  // The 40 archives exist in the KEY alone and no file is written for them, as the job just loads
  // the tables and prints one string.
  std::string key = key_file(60000, 40, "data\\Area", {1005, 1006, 1007, 1009, 1011, 1003, 4, 1000});
  std::string tlk = tlk_file(100000, 5300 * 1000, shuffled);
  write_file(j.game + "/CHITIN.KEY", key);
  write_file(j.game + "/dialog.tlk", tlk);
  j.args = {"--game", ".", "--string", "54321"};
  j.inputs = {"CHITIN.KEY", "dialog.tlk"};
  j.limit = 2.0;
  j.memory_limit = 2.0;
  // The two files this job reads are the yardstick for its memory: the limit of 2.0 allows twice
  // their joint size.
  j.memory_of = key.size() + tlk.size();
  return j;
}

Job biff_job(size_t mb) {
  Job j;
  j.name = "biff-get";
  j.what = "--biff-get of every entry of a compressed archive of " + std::to_string(mb) + " MB";
  j.game = dir_root + "/" + j.name;
  mkdirs(j.game + "/data");
  mkdirs(j.game + "/out");
  CompressedArchive a = compressed_archive(mb);
  const uint32_t n = a.entries;
  write_file(j.game + "/data/big.bif", a.bytes);
  write_file(j.game + "/CHITIN.KEY", key_file(n, 1, "data\\big.bif", {1005}));
  write_file(j.game + "/dialog.tlk", tlk_file(1, 10, false));
  j.args = {"--game", ".", "--out", "out", "--biff-get", "R.*"};
  // The script floor would merely read the archive. This one also inflates it, which the program
  // cannot avoid, hence the tighter limit of 1.2.
  j.floor_argv = {self_path, "--floor-biff", "data/big.bif", "out"};
  j.link_game = true;
  j.limit = 1.2;
  j.stats_per_file = true;
  j.stats_limit = 3;
  return j;
}

Job baf_job(int lines, bool memory) {
  Job j;
  j.name = memory ? "baf-large" : "baf";
  j.what = "compile a BAF script of " + std::to_string(lines) + " lines";
  j.game = dir_root + "/" + j.name;
  small_game(j.game);
  mkdirs(j.game + "/out");
  std::string script = baf_script(lines);
  write_file(j.game + "/script.baf", script);
  j.args = {"--game", ".", "--out", "out", "script.baf"};
  j.inputs = {"CHITIN.KEY", "dialog.tlk", "script.baf"};
  // The floor reads the IDS tables as well, being part of what the program needs for a compile.
  for (const auto& t : ids_tables) j.inputs.push_back(std::string("override/") + t[0] + ".IDS");
  j.limit = 6;
  if (memory) {
    j.memory_limit = 5;
    j.memory_of = script.size();
  }
  return j;
}

// Runs the program once over a copy of `from` and keeps the result as a new game.
void derive_game(const std::string& from, const std::string& to,
                 const std::vector<std::string>& args) {
  sh("rm -rf '" + to + "' && cp -a '" + from + "' '" + to + "'");
  std::vector<std::string> argv = args;
  argv.insert(argv.begin(), zorvu_path);
  // Runs inside the copy, so the game in `from` stays as it was and can still be used by its own
  // job.
  ChildRun r = run_child(argv, to);
  if (r.status != 0) {
    std::printf("preparing %s failed\n", to.c_str());
    std::exit(1);
  }
}

Job bcs_job(const Job& baf) {
  Job j;
  j.name = "bcs";
  // Takes the words after "of " from the other job's description, so "compile a BAF script of
  // 50000 lines" supplies "50000 lines". Rewording that text must keep the "of ".
  j.what = "decompile the BCS of the " + baf.what.substr(baf.what.find("of ") + 3);
  j.game = dir_root + "/" + j.name;
  derive_game(baf.game, j.game, baf.args);
  sh("cd '" + j.game + "' && mv out/script.bcs . && rm script.baf");
  j.args = {"--game", ".", "--out", "out", "script.bcs"};
  j.inputs = {"CHITIN.KEY", "dialog.tlk", "script.bcs"};
  for (const auto& t : ids_tables) j.inputs.push_back(std::string("override/") + t[0] + ".IDS");
  j.limit = 8;
  return j;
}

Job d_job(bool many) {
  Job j;
  j.name = many ? "d-many" : "d";
  j.game = dir_root + "/" + j.name;
  small_game(j.game);
  mkdirs(j.game + "/out");
  j.args = {"--game", ".", "--out", "out"};
  j.inputs = {"CHITIN.KEY", "dialog.tlk"};
  for (const auto& t : ids_tables) j.inputs.push_back(std::string("override/") + t[0] + ".IDS");
  if (many) {
    j.what = "compile 500 D dialogues of 20 states";
    for (int i = 0; i < 500; ++i) {
      std::string name = numbered("d%03d", i);
      // The texts stand in the D file itself here, so these dialogues need no TRA. The file d007.d
      // defines the dialogue D007, whose name dlg_job uses again.
      write_file(j.game + "/" + name + ".d", d_dialogue(upper(name), 20, nullptr));
      j.args.push_back(name + ".d");
      j.inputs.push_back(name + ".d");
    }
    j.limit = 8;
  } else {
    j.what = "compile a D dialogue of 10,000 states, 30,000 transitions, a TRA of 30,000 lines";
    std::string tra;
    std::string d = d_dialogue("BIG", 10000, &tra);
    write_file(j.game + "/big.d", d);
    write_file(j.game + "/big.tra", tra);
    // The TRA is named before the D file whose @N references it answers.
    j.args.insert(j.args.end(), {"big.tra", "big.d"});
    j.inputs.insert(j.inputs.end(), {"big.tra", "big.d"});
    j.limit = 10;
    j.memory_limit = 5;
    j.memory_of = d.size() + tra.size();
  }
  return j;
}

Job dlg_job(const Job& d) {
  Job j;
  bool many = d.name == "d-many";
  j.name = many ? "dlg-many" : "dlg";
  j.what = many ? "decompile 500 DLGs of 20 states" : "decompile a DLG of 10,000 states";
  j.game = dir_root + "/" + j.name;
  std::vector<std::string> args = d.args;
  args.insert(args.end(), {"--tlkout", "dialog.tlk"});
  derive_game(d.game, j.game, args);
  // The sources go away and the compiled dialogues move to override/, where the game finds them as
  // resources.
  sh("cd '" + j.game + "' && rm -f *.d *.tra && mv out/*.DLG override/");
  j.args = {"--game", ".", "--out", "out"};
  j.inputs = {"CHITIN.KEY", "dialog.tlk"};
  for (const auto& t : ids_tables) j.inputs.push_back(std::string("override/") + t[0] + ".IDS");
  if (many) {
    for (int i = 0; i < 500; ++i) {
      std::string name = upper(numbered("d%03d", i)) + ".DLG";
      j.args.push_back(name);
      j.inputs.push_back("override/" + name);
    }
    j.limit = 4;
  } else {
    j.args.push_back("BIG.DLG");
    j.inputs.push_back("override/BIG.DLG");
    j.limit = 6;
  }
  return j;
}

Job install_job(bool existing) {
  Job j;
  const int n = 5000;
  j.name = existing ? "copy-existing" : "install";
  j.what = existing ? "install 5,000 COPY_EXISTINGs out of the archives"
                    : "install a TP2 component of 5,000 COPYs with a SAY each";
  j.game = dir_root + "/" + j.name;
  small_game(j.game, existing ? n : 1);
  mkdirs(j.game + "/benchmod");
  std::string tp2 = "BACKUP ~benchmod/backup~\nAUTHOR ~bench~\n\nBEGIN ~Everything~\n";
  j.inputs = {"CHITIN.KEY", "dialog.tlk", "benchmod.tp2"};
  for (int i = 0; i < n; ++i) {
    if (existing) {
      // The names match those key_file gives to the 5,000 resources that small_game put in the
      // archive.
      tp2 += numbered("COPY_EXISTING ~R%07d.ITM~ ~override~\n", i);
    } else {
      std::string f = numbered("f%04d.itm", i);
      // A file of the same name is already in override/, with other text because of the different
      // seed, so each COPY replaces a file and does not just add one.
      write_file(j.game + "/override/" + f, "ITM V1  " + words(500 + i % 1500, i + 77));
      write_file(j.game + "/benchmod/" + f, "ITM V1  " + words(1000 + (i * 7919) % 3000, i));
      tp2 += "COPY ~benchmod/" + f + "~ ~override/" + f + "~\n  SAY 0x08 ~Item number " +
             std::to_string(i) + "~\n";
      j.inputs.push_back("override/" + f);
      j.inputs.push_back("benchmod/" + f);
    }
  }
  if (existing) j.inputs.push_back("data/items.bif");
  write_file(j.game + "/benchmod.tp2", tp2);
  // The link gives the program the name setup-benchmod, to go with benchmod.tp2 beside it. cp -a
  // keeps it a link in each run directory.
  sh("ln -s '" + zorvu_path + "' '" + j.game + "/setup-benchmod'");
  j.args = {"./setup-benchmod", "--yes"};
  j.program_via_setup = true;
  j.limit = 2.0;
  return j;
}

}  // namespace

int main(int argc, char** argv) {
  // The benchmark starts itself for its floors. These modes are settled before any option is read
  // and do nothing but the floor's work, so that its time stays small.
  if (argc == 3 && std::strcmp(argv[1], "--floor") == 0) return floor_script(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "--floor-biff") == 0) return floor_biff(argv[2], argv[3]);
  std::set<std::string> chosen;
  size_t biff_mb = 200;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-n") == 0 && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else if (std::strcmp(argv[i], "--strace") == 0)
      with_strace = true;
    else if (std::strcmp(argv[i], "--zorvu") == 0 && i + 1 < argc)
      zorvu_path = argv[++i];
    else if (std::strcmp(argv[i], "--same-as") == 0 && i + 1 < argc)
      same_as = argv[++i];
    else if (std::strcmp(argv[i], "--against") == 0 && i + 1 < argc)
      against = argv[++i];
    else if (std::strcmp(argv[i], "--keep") == 0)
      keep = true;
    else if (std::strcmp(argv[i], "--biff-mb") == 0 && i + 1 < argc)
      biff_mb = std::strtoul(argv[++i], nullptr, 10);
    else
      chosen.insert(argv[i]);
  }
  // With no job named on the command line, every job is wanted.
  auto wanted = [&](const char* name) { return chosen.empty() || chosen.count(name); };
  if (zorvu_path.empty()) zorvu_path = self_dir(argv[0]) + "/../zorvu";
  // Built from the program's own directory, since the children run elsewhere and a relative path
  // would not be found from there. The binary must be called jobs_bench.
  self_path = self_dir(argv[0]) + "/jobs_bench";
  dir_root = make_temp_dir("jobs_bench");

  if (wanted("load")) run_job(load_job(false));
  if (wanted("load-shuffled")) run_job(load_job(true));
  if (wanted("biff-get")) run_job(biff_job(biff_mb));
  // The bcs job is derived from the game of the baf job, so that game is generated even when just
  // bcs was asked for.
  if (wanted("baf") || wanted("bcs")) {
    Job baf = baf_job(50000, false);
    if (wanted("baf")) run_job(baf);
    if (wanted("bcs")) run_job(bcs_job(baf));
  }
  if (wanted("baf-large")) run_job(baf_job(200000, true));
  for (bool many : {false, true}) {
    // The same holds here: the D job's data is needed by its DLG job, and the round is skipped if
    // neither is wanted.
    if (!wanted(many ? "d-many" : "d") && !wanted(many ? "dlg-many" : "dlg")) continue;
    Job d = d_job(many);
    if (wanted(many ? "d-many" : "d")) run_job(d);
    if (wanted(many ? "dlg-many" : "dlg")) run_job(dlg_job(d));
  }
  if (wanted("install")) run_job(install_job(false));
  if (wanted("copy-existing")) run_job(install_job(true));

  std::printf("\n| job | program ms | floor ms | ratio | limit | |\n|---|---|---|---|---|---|\n");
  for (const Row& r : table)
    std::printf("| %s | %.1f | %.1f | %.2fx | %.1fx | %s%s |\n", r.name.c_str(), r.program_ms,
                r.floor_ms, r.ratio, r.limit, r.ratio <= r.limit ? "ok" : "OVER", r.extra.c_str());
  if (keep)
    std::printf("\nthe data is kept in %s\n", dir_root.c_str());
  else
    sh("rm -rf '" + dir_root + "'");
  return 0;
}
