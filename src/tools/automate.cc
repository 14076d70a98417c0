/*
 * Turns area, creature, item and spell files into TP2 text: a COPY line for the file, then SAY
 * lines for string numbers found at fixed places in it. automate_tp2 walks the directories,
 * automate_file picks files by extension, and automate_contents hands the bytes to the area scan
 * or the one for the other three. Both scans end in say_string_field, which decides whether a
 * number gets a line. The feature block reader behind the item scan also yields effects in the
 * form effect_line prints.
 */
#include "tools/automate.h"

#include <sys/stat.h>

#include <algorithm>

#include "dialogues/dlexer.h"
#include "foundation/binary.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/output.h"
#include "foundation/paths.h"
#include "resources/load.h"
#include "resources/tlk.h"
#include "tools/eff_table.h"

namespace Automate {

namespace {

constexpr size_t feature_offset_field = 0x6A;
constexpr size_t feature_block_size = 48;
constexpr int display_string_opcode = 139;
constexpr int immunity_to_effect_opcode = 101;

// Fails on fewer than eight bytes; substr alone would quietly give a shorter string, which
// automate_area would report as an unsupported signature.
std::string_view signature(std::string_view bytes) {
  if (bytes.size() < 8) throw Util::InvalidArgument("index out of bounds");
  return bytes.substr(0, 8);
}

std::vector<EffectEntry> read_feature_blocks(std::string_view bytes) {
  std::string_view sig = signature(bytes);
  if (sig != "SPL V1  " && sig != "ITM V1  ")
    throw Util::Failure("not a valid SPL/ITM file (wrong sig)");
  long long offset = Util::get_i32le(bytes, feature_offset_field);
  long long length = static_cast<long long>(bytes.size());
  // The count comes from the file's length: blocks run from the offset to the end, and a partial
  // one at the tail is dropped. With an offset of 154, 250 bytes give 96 / 48 = 2 blocks and 249
  // bytes give 95 / 48 = 1.
  long long count = (length - offset) / static_cast<long long>(feature_block_size);
  std::vector<EffectEntry> effects;
  if (count <= 0) return effects;
  // A negative offset would put blocks before the file's start.
  if (offset < 0) throw Util::InvalidArgument("index out of bounds");
  effects.reserve(static_cast<size_t>(count));
  for (long long k = 0; k < count; ++k) {
    size_t at = static_cast<size_t>(offset) + feature_block_size * static_cast<size_t>(k);
    EffectEntry e;
    e.opcode = Util::get_u16le(bytes, at);
    e.target = Util::get_u8(bytes, at + 2);
    e.parameter1 = Util::get_i32le(bytes, at + 4);
    e.parameter2 = Util::get_i32le(bytes, at + 8);
    e.resistance = Util::get_u8(bytes, at + 13);
    e.position = static_cast<long long>(at);
    effects.push_back(e);
  }
  return effects;
}

// Writes a SAY line for the string number at `offset` when it names one of the strings
// added above `minimum`.
void say_string_field(Load::Game& game, long long minimum, Util::Output& output,
                      std::string_view bytes, size_t offset, const std::string& label) {
  long long n = Util::get_i32le(bytes, offset);
  // The minimum itself is excluded: with 1000, string 1000 is passed over and 1001 written. The
  // field is read as signed, so 0xffffffff is -1 and drops out here; the last test keeps the index
  // into dialog in range.
  if (n <= minimum || n <= 0 || n >= static_cast<long long>(game.dialog.size())) return;
  // The texts as the TP2 reader reads them back; when one cannot be written (it holds both
  // delimiters, or the female table has no such entry) the string number stands for both.
  const Tlk::TlkEntry& male = game.dialog[static_cast<size_t>(n)];
  std::optional<std::string> texts = Dlexer::quoted_string(male.text, male.sound_name);
  std::string female_text;
  if (texts && game.dialogf) {
    std::optional<std::string> f;
    // n was checked against dialog only, and the female table may be shorter.
    if (n < static_cast<long long>(game.dialogf->size())) {
      const Tlk::TlkEntry& e = (*game.dialogf)[static_cast<size_t>(n)];
      f = Dlexer::quoted_string(e.text, e.sound_name);
    }
    if (f)
      female_text = *f;
    else
      texts.reset();
  }
  std::string line = texts ? *texts + " " + female_text : Util::format("#%lld ", n);
  output.write("  SAY " + label + " " + line + "\n");
}

std::string hex_label(unsigned long long offset) { return Util::format("0x%llx", offset); }

void automate_area(Load::Game& game, long long minimum, Util::Output& output,
                   std::string_view bytes) {
  std::string_view sig = signature(bytes);
  size_t count_at, table_at;
  if (sig == "AREAV1.0") {
    count_at = 90;
    table_at = 92;
  } else if (sig == "AREAV9.1") {
    count_at = 106;
    table_at = 108;
  } else {
    // A TP2 comment rather than a failure, so the output stays readable as TP2.
    output.write("  // " + std::string(sig) + " files not supported\n");
    return;
  }
  int count = Util::get_u16le(bytes, count_at);
  size_t table = Util::get_u32le_exact(bytes, table_at);
  for (int k = 0; k < count; ++k) {
    // Records are 196 bytes apart, with the string number at byte 100: for a table at 512, record
    // 1 has it at 512 + 196 + 100 = 808, labelled 0x328.
    size_t field = table + 196 * static_cast<size_t>(k) + 100;
    say_string_field(game, minimum, output, bytes, field, hex_label(field));
  }
}

void automate_creature_item_spell(Load::Game& game, long long minimum, Util::Output& output,
                                  std::string_view bytes, const std::string& ext) {
  say_string_field(game, minimum, output, bytes, 8, "NAME1");
  say_string_field(game, minimum, output, bytes, 12, "NAME2");
  // The reads below are for items and spells; read_item_effects accepts only those two signatures.
  if (ext == "CRE") return;
  say_string_field(game, minimum, output, bytes, 80, "UNIDENTIFIED_DESC");
  if (ext == "ITM") say_string_field(game, minimum, output, bytes, 84, "DESC");
  for (const EffectEntry& e : read_item_effects(bytes))
    if (e.opcode == display_string_opcode) {
      // The string number is parameter1, four bytes into the block, and is labelled by its offset:
      // a block at 154 gives field 158, written 0x9e.
      size_t field = static_cast<size_t>(e.position) + 4;
      say_string_field(game, minimum, output, bytes, field, hex_label(field));
    }
}

void automate_file(Load::Game& game, long long minimum, Util::Output& output,
                   const std::string& path, const std::string& entry) {
  std::string ext = Util::upper(Util::split_extension(entry).second);
  if (ext != "ARE" && ext != "CRE" && ext != "ITM" && ext != "SPL") {
    Util::print_console_and_log("Not automating [%s]\n", path.c_str());
    return;
  }
  std::optional<std::string> from = Dlexer::quoted_string(path);
  std::optional<std::string> to = Dlexer::quoted_string("override/" + entry);
  if (!from || !to) {
    Util::print_console_and_log("Error automating [%s] : its name holds both ~ and \"\n",
                                path.c_str());
    return;
  }
  output.printf("\nCOPY %-30s %-30s\n", from->c_str(), to->c_str());
  // Covers both the reading and the scan: a failure is logged and ends this file alone, while
  // lines already written are not taken back.
  try {
    automate_contents(game, minimum, output, ext, Util::read_whole_file(path));
  } catch (const std::exception& e) {
    Util::print_console_and_log("Error automating [%s] : %s\n", path.c_str(),
                                Util::describe(e).c_str());
  }
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return ::stat(Util::resolve_path(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::vector<EffectEntry> read_item_effects(std::string_view bytes) {
  try {
    return read_feature_blocks(bytes);
  } catch (const std::exception&) {
    Util::console_only("oops\n");
    return {};
  }
}

// Unlike read_item_effects, lets its failures reach the caller. Opcode and target are 32-bit
// fields here, against 16 and 8 bits in a feature block; resistance and position keep their
// default 0.
std::vector<EffectEntry> read_eff_effects(std::string_view bytes) {
  if (bytes.size() < 8 || bytes.substr(0, 8) != "EFF V2.0")
    throw Util::Failure("not a valid EFF v2.0 file (wrong sig)");
  EffectEntry e;
  e.opcode = Util::get_i32le(bytes, 16);
  e.target = Util::get_i32le(bytes, 20);
  e.parameter1 = Util::get_i32le(bytes, 28);
  e.parameter2 = Util::get_i32le(bytes, 32);
  return {e};
}

void automate_contents(Load::Game& game, long long minimum, Util::Output& output,
                       const std::string& ext, std::string_view bytes) {
  // Whatever is not exactly ARE is read as one of the other three, so the caller must upper-case
  // and filter ext first, as automate_file does.
  if (ext == "ARE")
    automate_area(game, minimum, output, bytes);
  else
    automate_creature_item_spell(game, minimum, output, bytes, ext);
}

void automate_tp2(Load::Game& game, const std::list<std::string>& directories,
                  long long minimum, Util::Output& output) {
  for (const std::string& dir : directories) {
    if (is_regular_file(dir)) continue;
    for (const std::string& entry : Util::directory_names(dir)) {
      std::string path = dir + "/" + entry;
      // Empty files are passed over before a COPY line can be written for them.
      if (Util::size_of_file(path) > 0) automate_file(game, minimum, output, path, entry);
    }
  }
  output.flush();
}

// Two opcodes show more than their name. For 139, parameter1 is a string number; for 101,
// parameter2 is itself an opcode, so 101 with parameter2 139 prints the name of 101, then that of
// 139 in brackets.
std::string effect_line(const Load::Game& game, const EffectEntry& e) {
  std::string name = Eff_table::effect_name(e.opcode);
  if (e.opcode == display_string_opcode)
    return Util::format("\t%s %s #%d\n", name.c_str(),
                        Tlk::tlk_display(game.dialog, e.parameter1).c_str(), e.parameter1);
  if (e.opcode == immunity_to_effect_opcode)
    return Util::format("\t%s (%s)\n", name.c_str(),
                        Eff_table::effect_name(e.parameter2).c_str());
  return "\t" + name + "\n";
}

}  // namespace Automate
