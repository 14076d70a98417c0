/*
 * Compares two files, string tables, dialogues or sets of translations and writes the differences,
 * for the first three as patch text that leads from the first to the second. Both sides are loaded
 * before anything goes to the output, and the result is built in memory, then written and flushed.
 * Warnings go to the console or log, apart from that output. Trouble is met differently: unequal
 * file sizes end the comparison with a message, unequal state counts throw, and unreadable
 * translations are skipped.
 */
#include "tools/compare.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "dialogues/dlexer.h"
#include "dialogues/dlg.h"
#include "dialogues/dparser.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/output.h"
#include "foundation/parse.h"
#include "foundation/paths.h"
#include "resources/load.h"

namespace Compare {

namespace {

// The byte as shown in a patch's comment: a control character would end the comment's
// line (or hide in it), so it shows as a dot.
char shown(unsigned char c) { return c < 0x20 || c == 0x7f ? '.' : static_cast<char>(c); }

// The dialogue is named after the file without its directory and extension. Both sides of a
// comparison pass the same incoming notes.
Dlg::Dialogue load_dialogue_file(Load::Game& game, const std::string& path,
                                 Dlg::DecompileNotes* incoming) {
  auto [base, ext] = Util::split_extension(path);
  Load::LoadedResource r = Load::load_resource(game, true, base, ext);
  return Dlg::load_dialogue(Util::base_name(base), r.bytes, incoming);
}

std::vector<Strings::TranslationPair> read_translations(const std::string& path) {
  std::vector<Strings::TranslationPair> pairs = Util::parse_file_with<std::vector<Strings::TranslationPair>>(
      path, "parsing .TRA files",
      [](Util::LexBuffer& lb) { return Dparser::parse_tra(lb, nullptr); });
  Util::print_log_or_console("[%s] parsed (%d translation strings)\n", path.c_str(),
                             static_cast<int>(pairs.size()));
  return pairs;
}

// Follows links, so a link to a file counts as one; a path on which stat fails does not.
bool is_regular_file(const std::string& path) {
  struct stat st;
  return ::stat(Util::resolve_path(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void compare_files(const std::string& from, const std::string& to, Util::Output& output) {
  const std::string a = Util::read_whole_file(from);
  const std::string b = Util::read_whole_file(to);
  // WRITE_BYTE replaces a byte in place and cannot change a length. The loop below also indexes b
  // by the size of a, so it relies on this return.
  if (a.size() != b.size()) {
    Util::print_console_and_log("[%s] is %d bytes while [%s] is %d bytes\n", from.c_str(),
                                int(a.size()), to.c_str(), int(b.size()));
    return;
  }
  std::string text = Util::format("\t// patches to turn [%s] into [%s]\n", from.c_str(), to.c_str());
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    // Through unsigned char, so that a byte such as 0xe9 is written as 233 and not as a negative
    // number. If byte 4 goes from 0x41 to 0x42, the line is WRITE_BYTE 4 66 // 0x42 == 'B'.
    unsigned char c = static_cast<unsigned char>(b[i]);
    text += Util::format("\tWRITE_BYTE %d %d // 0x%x == '%c'\n", int(i), int(c), unsigned(c),
                         shown(c));
  }
  output.write(text);
  output.flush();
}

void compare_tlk_entries(const std::string& from, const Tlk::Entries& a, const std::string& to,
                         const Tlk::Entries& b, std::optional<long long> first,
                         std::optional<long long> last, Util::Output& output) {
  if (a.size() != b.size())
    Util::print_console_and_log("WARNING: %s has %d entries, %s has %d entries\n", from.c_str(),
                                int(a.size()), to.c_str(), int(b.size()));
  const long long common = static_cast<long long>(std::min(a.size(), b.size()));
  const long long lo = std::max(first.value_or(0), 0LL);
  // Both ends are inclusive and clamped to the entries the tables share. With 10 and 12 entries
  // and no limits the range is 0 to 9, and a last of 20 also becomes 9. With an empty table hi is
  // -1 and the loop does not run.
  const long long hi = std::min(last.value_or(common - 1), common - 1);
  // Each new text as the TRA reader reads it back.  One holding both delimiters cannot be a
  // TRA text, and its string number would name the old text: that change is left out.
  std::vector<std::pair<long long, std::string>> changed;
  for (long long i = lo; i <= hi; ++i) {
    // Only the text decides; the sound name is carried along with a changed text.
    if (a[i].text == b[i].text) continue;
    std::optional<std::string> q = Dlexer::quoted_string(b[i].text);
    if (q && b[i].sound_name.find(']') == std::string::npos)
      changed.emplace_back(i, *q);
    else
      Util::print_console_and_log(
          "WARNING: string %lld of %s cannot be a TRA text (it holds both ~ and \", or its "
          "sound name a ]): its change is left out\n", i, to.c_str());
  }

  std::string tp2 = "// TP2 File\n";
  // The TP2 and TRA halves meet through the same number, so both loops must add the same 1000000:
  // a change to string 5 gives STRING_SET 5 @1000005 here and an entry @1000005 below.
  for (const auto& [i, text] : changed)
    tp2 += Util::format("\tSTRING_SET %lld @%lld\n", i, i + 1000000);
  output.write(tp2);
  output.flush();
  std::string tra = "\n// TRA File\n";
  for (const auto& [i, text] : changed)
    tra += "@" + std::to_string(i + 1000000) + " = " + text + " [" + b[i].sound_name + "]\n";
  output.write(tra);
  output.flush();
}

void compare_tlks(const std::string& from, const std::string& to, std::optional<long long> first,
                  std::optional<long long> last, Util::Output& output) {
  Tlk::Entries a = Tlk::load_tlk_file(from, from);
  Tlk::Entries b = Tlk::load_tlk_file(to, to);
  compare_tlk_entries(from, a, to, b, first, last, output);
}

void compare_dialogues(Load::Game& game, const Dlg::DWriting& writing, const std::string& from,
                       const std::string& to, const Dlg::ActionPrinter& action_printer,
                       Util::Output& output) {
  Dlg::Dialogue a = load_dialogue_file(game, from, writing.incoming());
  Dlg::Dialogue b = load_dialogue_file(game, to, writing.incoming());
  if (a.states.size() != b.states.size()) throw Util::Failure("different number of states");
  // The block is made whole first: a failure half-way prints none of it.
  Util::TextOutput block;
  Dlg::StringTables tables{game.dialog, game.dialogf ? &*game.dialogf : nullptr};
  Dlg::emit_replace_differences(writing, block, a, b, tables, action_printer);
  output.write(block.text);
  output.flush();
}

void compare_translation_files(const std::string& from, const std::string& to,
                               Util::Output& output) {
  std::set<int> missing;
  try {
    std::vector<Strings::TranslationPair> a = read_translations(from);
    std::vector<Strings::TranslationPair> b = read_translations(to);
    std::set<int> known;
    for (const auto& p : b) known.insert(p.first);
    // One way only: numbers found just in the second file are not reported. The set drops
    // duplicates and sorts, so 7, 3, 3, 1 against 1, 9 leaves 3 and 7.
    for (const auto& p : a)
      if (!known.count(p.first)) missing.insert(p.first);
  } catch (...) {
    // A failure in either file ends this pair alone, which lets compare_translations go on with
    // the next name.
    Util::print_console_only("Skipping [%s] and [%s] : %s\n", from.c_str(), to.c_str(),
                             Util::describe_current().c_str());
    return;
  }
  std::string text;
  if (missing.empty()) {
    text = Util::format("\nAll Strings in [%s] are also in [%s]\n", from.c_str(), to.c_str());
  } else {
    text = Util::format("\nStrings in [%s] that are not in [%s]:\n", from.c_str(), to.c_str());
    for (int n : missing) text += Util::format(" %7d", n);
    text += "\n\n";
  }
  output.write(text);
  output.flush();
}

void compare_translations(const std::string& from, const std::string& to, Util::Output& output) {
  // Only the first path is tested: when it is a directory, the second is taken to be one with the
  // same file names.
  if (!Util::path_is_directory(Util::resolve_path(from))) {
    compare_translation_files(from, to, output);
    return;
  }
  // The names come from the first directory, so a file present only in the second is not looked
  // at. Subdirectories are not entered.
  for (const std::string& name : Util::directory_names(from))
    if (is_regular_file(from + "/" + name))
      compare_translation_files(from + "/" + name, to + "/" + name, output);
}

}  // namespace Compare
