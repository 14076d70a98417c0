/*
 * Saves string-table entries to an append-only text record before they are replaced, and later
 * writes them back into the loaded tables. Saving must come before the change, since it copies
 * whatever the tables hold at that moment. The writer and the reader share one field layout: the
 * number at 0, the male entry at 1 to 5, the female one at 6 to 10.
 */
#include "installer/string_backup.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "foundation/backup.h"
#include "foundation/durable.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/integers.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "resources/load.h"
#include "resources/tlk.h"

namespace Tp {

namespace {

// Each field brings its own leading tab, so entries can be chained onto the number. The texts are
// escaped because tabs and line feeds separate fields and lines in the record.
void add_entry(std::string& line, const Tlk::TlkEntry& e) {
  line += "\t" + std::to_string(e.flags) + "\t" + Util::escape_field(e.sound_name.str()) + "\t" +
          std::to_string(e.volume_variance) + "\t" + std::to_string(e.pitch_variance) + "\t" +
          Util::escape_field(e.text.str());
}

// Reads five fields from position `at`. A line without a female entry has 6 fields, so reading at
// 6 needs 11 and gives nullopt.
std::optional<Tlk::TlkEntry> read_entry(const std::vector<std::string>& f, size_t at) {
  if (f.size() < at + 5) return std::nullopt;
  auto flags = Util::parse_integer(f[at]), volume = Util::parse_integer(f[at + 2]),
       pitch = Util::parse_integer(f[at + 3]);
  if (!flags || !volume || !pitch) return std::nullopt;
  Tlk::TlkEntry e;
  e.flags = static_cast<uint16_t>(*flags);
  e.sound_name = Util::unescape_field(f[at + 1]);
  e.volume_variance = static_cast<int32_t>(*volume);
  e.pitch_variance = static_cast<int32_t>(*pitch);
  e.text = Util::unescape_field(f[at + 4]);
  return e;
}

}  // namespace

void back_up_string_entry(Util::BackupSet& b, const Load::Game& game, long long n) {
  if (!b.backup_directory || !b.uninstall_list) return;
  if (n < 0 || n >= static_cast<long long>(game.dialog.size())) return;
  // Only the first save counts: a second one would record text the component itself had set.
  if (b.saved_strings.count(n)) return;
  std::string line = std::to_string(n);
  add_entry(line, game.dialog[static_cast<size_t>(n)]);
  if (game.dialogf && n < static_cast<long long>(game.dialogf->size()))
    add_entry(line, (*game.dialogf)[static_cast<size_t>(n)]);
  line += "\n";
  const std::string record = *b.backup_directory + "/" + Util::string_backup_name(b.component);
  const std::string on_disk = Util::resolve_path_for_write(record);
  Util::FileDescriptor file(
      ::open(on_disk.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
  if (file.get() < 0) throw Util::sys_error(record);
  Util::write_exact(line.size(), file.get(), line.data(), record);
  // A delayed write error may show up only at close, so its result is checked too.
  if (file.close() != 0) throw Util::sys_error(record);
  Util::note_path_created(on_disk);
  // Marked as kept only after the write succeeded, so a failed attempt can be repeated.
  b.saved_strings.insert(n);
}

bool restore_string_entries(Load::Game* game, const std::string& record) {
  if (!Util::file_exists(record)) return false;
  const std::string text = Util::size_of_file(record) > 0 ? Util::read_whole_file(record) : "";
  bool changed = false;
  size_t start = 0;
  // The oldest text of an entry is the first one kept; lines are read newest first so
  // that it is the one that stays.
  std::vector<std::string> lines;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without its line feed is incomplete and is dropped.
    if (end == std::string::npos) break;
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  for (size_t k = lines.size(); k-- > 0;) {
    std::vector<std::string> f;
    size_t s = 0;
    // Empty fields are kept, unlike in split_words, because an empty sound or text must still hold
    // its position.
    for (;;) {
      size_t tab = lines[k].find('\t', s);
      f.push_back(lines[k].substr(s, tab == std::string::npos ? tab : tab - s));
      if (tab == std::string::npos) break;
      s = tab + 1;
    }
    auto n = Util::parse_integer(f[0]);
    std::optional<Tlk::TlkEntry> male = read_entry(f, 1), female = read_entry(f, 6);
    if (!n || !male) continue;
    // Checked only once a usable line turns up, so an empty record needs no loaded game.
    if (!game || game->dialog.empty())
      Util::fail("no string table is loaded to put back the entries kept in [%s]",
                 record.c_str());
    if (*n < 0 || *n >= static_cast<long long>(game->dialog.size())) {
      Util::print_console_and_log("WARNING: cannot put string #%lld back: no such entry\n", *n);
      continue;
    }
    const size_t i = static_cast<size_t>(*n);
    // Equal entries are left alone, so a table is not marked modified for nothing.
    if (!(game->dialog[i] == *male)) {
      Tlk::prepare_entry_change(*game);
      game->dialog[i] = *male;
      game->dialog_modified = true;
      changed = true;
    }
    if (female && game->dialogf && i < game->dialogf->size() && !((*game->dialogf)[i] == *female)) {
      Tlk::prepare_entry_change(*game);
      (*game->dialogf)[i] = *female;
      game->dialogf_modified = true;
      changed = true;
    }
    Util::print_log_or_console("  Restoring string #%lld\n", *n);
  }
  return changed;
}

}  // namespace Tp
