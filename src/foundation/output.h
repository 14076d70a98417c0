// Output channels: the console, files opened for appending, and whole-file writes that
// replace their target only once complete.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Util {

class Output {
 public:
  virtual ~Output() = default;
  virtual void write(std::string_view bytes) = 0;
  virtual void flush() {}
  void printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
};

// A stdio stream (standard output, or a file this object owns).  Failed writes raise
// Sys_error.
class StreamOutput : public Output {
 public:
  StreamOutput(FILE* f, std::string name, bool owned);
  ~StreamOutput() override;
  void write(std::string_view bytes) override;
  void flush() override;

  // Opens `name` for writing (truncating) or appending; a new file gets mode 0666 before
  // the umask.  Failure raises Sys_error.
  static std::unique_ptr<StreamOutput> open(const std::string& name, bool append);

 private:
  FILE* f_;
  std::string name_;
  bool owned_;
};

// What is written, gathered in `text`.
class TextOutput : public Output {
 public:
  void write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

// Standard output as an Output (not owned).
Output& standard_output();

// A whole-file write: bytes go to a temporary file beside the target, and `commit`
// renames it over the target (keeping the target's mode plus `added_mode`, or 0666 before
// the umask for a new file).  An AtomicFile destroyed without `commit` removes its
// temporary file and leaves the target untouched; the old file itself is never written,
// so another name of it (a backup made as a hard link) keeps the old bytes.  Small writes
// are gathered and reach the file in pieces of `piece_size` bytes (a write failure may
// thus show at a later write or at `commit`).
class AtomicFile : public Output {
 public:
  explicit AtomicFile(std::string target, unsigned added_mode = 0);
  // The same for a target the caller has just found to exist with mode `target_mode`
  // (as stat gives it), which need not be asked again.
  AtomicFile(std::string target, unsigned added_mode, unsigned target_mode);
  // A new file (nothing under its name) that an install's journal lists before it is
  // written, so that a run ending before the install is done has the file removed: it is
  // made under its own name at the commit, its bytes written at once, instead of written
  // without a name and linked into place.  One that outgrows a piece, or whose name is
  // taken meanwhile, is written as any other.
  struct JournaledNew {};
  AtomicFile(std::string target, unsigned added_mode, JournaledNew);
  ~AtomicFile() override;
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  void write(std::string_view bytes) override;
  // The mode the file gets, instead of the target's.
  void set_mode(unsigned mode) { mode_ = mode; has_mode_ = true; }
  // A durable commit syncs the file before the rename and its directory after it.
  void commit(bool durable = false);
  const std::string& target() const { return target_; }
  // The file written, as it is named on disk (an existing file whose name differs from the
  // target's only in case is the one written).
  const std::string& path_on_disk() const { return resolved_; }
  static constexpr size_t piece_size = 256 * 1024;
  // The temporary file (until the commit).
  const std::string& temporary() const { return temp_; }
  // The two halves of a commit: the complete file closed (synced when durable) with the
  // mode it will have, then renamed over the target.
  void close_complete(bool durable);
  void rename_into_place();
  // A new file is written without a name until it is renamed into place: this gives a
  // closed one its temporary name (for renames named in the register).
  void name_temporary();
  // The target is a regular file that a backup keeps under another name on the same file
  // system, which is synced as a whole before the work counts as done: `commit` then
  // exchanges the two names and removes the old file's temporary one, where a rename over
  // the target would make some file systems write the new file's data out at once.
  void exchange_at_commit() { exchange_ = true; }

 private:
  AtomicFile(std::string target, unsigned added_mode, std::optional<unsigned> target_mode,
             bool in_place_when_new);
  int open_unnamed();
  // The file written until the commit: without a name where it is new and the system
  // allows, else under a temporary name.
  void open_for_writing(bool unnamed_first);
  bool create_in_place();
  int link_unnamed(const std::string& to);
  bool exchange_into_place();
  void write_pending();
  void give_mode();
  std::string target_;
  std::string pending_;  // written bytes not yet in the file
  std::string resolved_;  // the target as found on disk
  std::string temp_;
  int fd_ = -1;
  bool closed_ = false;  // complete and closed, not yet renamed
  bool unnamed_ = false;  // written without a name (temp_ is empty)
  bool exchange_ = false;
  bool in_place_ = false;  // JournaledNew: nothing open yet; the bytes are all in pending_
  bool made_in_place_ = false;  // created, written and closed under the target's name
  int path_fd_ = -1;      // an unnamed file once closed
  unsigned added_mode_ = 0;
  unsigned wanted_mode_ = 0, created_mode_ = 0;
  unsigned mode_ = 0;
  bool has_mode_ = false;
};

// Commits files that must change together (the two string tables): each is synced, the
// renames are named in the register of temporary files, then made; a run killed among them
// has the next run make the rest.
void commit_together(const std::vector<AtomicFile*>& files);

// Writes `bytes` as the whole new content of `name` (through an AtomicFile).
void write_file_atomically(const std::string& name, std::string_view bytes, bool durable = false);

}  // namespace Util
