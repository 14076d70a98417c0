#include "tools/translate.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "dialogues/dparser.h"
#include "foundation/failure.h"
#include "foundation/format.h"
#include "foundation/parse.h"
#include "foundation/paths.h"
#include "foundation/regexp.h"
#include "foundation/util.h"
#include "installer/tp2.h"
#include "resources/load.h"
#include "resources/tlk.h"

namespace Translate {

namespace {

// Literal collection on for one parse, and off again however the parse ends.
struct CollectingLiterals {
  explicit CollectingLiterals(std::vector<Dc::LocalString>& list) {
    Dparser::collect_literal_strings(&list);
  }
  ~CollectingLiterals() { Dparser::collect_literal_strings(nullptr); }
  CollectingLiterals(const CollectingLiterals&) = delete;
  CollectingLiterals& operator=(const CollectingLiterals&) = delete;
};

// The file that --traify writes the texts of OUTPUT into: OUTPUT without the extension of
// its last component, plus ".TRA".
std::string tra_path_for(const std::string& output) {
  size_t sep = output.find_last_of("/\\");
  size_t dot = output.rfind('.');
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep))
    Util::fail("[%s] has no extension to replace by .TRA", output.c_str());
  return output.substr(0, dot) + ".TRA";
}

// The largest table --make-tlk builds: far beyond any game's, and small enough to hold.
constexpr long long max_new_tlk_entries = 1 << 22;

}  // namespace

SourceLiterals read_source_literals(const std::string& tool, const std::string& input) {
  const std::string ext = Util::upper(Util::split_extension(input).second);
  SourceLiterals out;
  {  // the parse driver reports "[INPUT] parsed"
    CollectingLiterals collecting(out.literals);
    if (ext == "D") {
      Util::parse_file_with<std::vector<Dc::DAction>>(input, "parsing .D files",
                                                      Dparser::parse_d);
    } else if (ext == "TP2") {
      Util::parse_file_with<Tp::Tp2File>(input, "parsing .TP2 files", Tp::parse_tp2);
    } else {
      // The input is opened before its extension is looked at: a missing file is
      // reported as missing whatever its name.
      int fd = ::open(Util::resolve_path(input).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) throw Util::sys_error(input);
      ::close(fd);
      Util::print_console_and_log("ERROR: don't know how to --%s files with extension [%s]\n",
                                  tool.c_str(), ext.c_str());
      throw Util::Failure(ext);
    }
  }
  out.text = Util::read_whole_file(input);
  return out;
}

void replace_literally(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  size_t hit = text.find(from);
  if (hit == std::string::npos) return;
  std::string out;
  size_t at = 0;
  for (; hit != std::string::npos; hit = text.find(from, at)) {
    out.append(text, at, hit - at);
    out += to;
    at = hit + from.size();
  }
  out.append(text, at, std::string::npos);
  text = std::move(out);
}

std::string traify_text(std::string text, const std::vector<Dc::LocalString>& literals,
                        long long& counter, std::string& tra) {
  for (const Dc::LocalString& l : literals) {
    // Every literal takes a number and a line; one without a male text stays as it is
    // written and its line is empty: a line naming only a female text could not be read
    // back, and the female text would be lost from the source.
    if (l.male_text.empty()) {
      tra += "\n";
      ++counter;
      continue;
    }
    const long long n = counter;
    const std::string ref = Util::format("@%lld", n);
    tra += Util::format("@%-4lld = ~%s~", n, l.male_text.c_str());
    replace_literally(text, "~" + l.male_text + "~", ref);
    replace_literally(text, "\"" + l.male_text + "\"", ref);
    if (!l.male_sound.empty()) {
      tra += Util::format(" [%s]", l.male_sound.c_str());
      replace_literally(text, "[" + l.male_sound + "]", "");
    }
    if (!l.female_text.empty() && l.female_text != l.male_text) {
      tra += Util::format(" ~%s~", l.female_text.c_str());
      replace_literally(text, "~" + l.female_text + "~", "");
      replace_literally(text, "\"" + l.female_text + "\"", "");
      if (!l.female_sound.empty()) {
        tra += Util::format(" [%s]", l.female_sound.c_str());
        replace_literally(text, "[" + l.female_sound + "]", "");
      }
    }
    tra += "\n";
    ++counter;
  }
  return text;
}

std::string forceify_text(Load::Game& game, std::string text,
                          const std::vector<Dc::LocalString>& literals) {
  const Tlk::Entries* female = game.dialogf ? &*game.dialogf : nullptr;
  for (const Dc::LocalString& l : literals) {
    if (l.male_text.empty()) continue;
    for (const std::string& form : {"~" + l.male_text + "~", "\"" + l.male_text + "\""}) {
      std::optional<int> n = Tlk::find_tlk_string(l, game.dialog, female, game.text_index);
      if (n)
        replace_literally(text, form, Util::format("!%d %s", *n, form.c_str()));
      else
        Util::print_console_and_log(
            "WARNING: cannot find [%s] in dialog.tlk: not --forceifying that string\n",
            l.male_text.c_str());
    }
  }
  return text;
}

void forceify_file(Load::Game& game, const std::string& input, const std::string& output) {
  SourceLiterals source = read_source_literals("forceify", input);
  std::unique_ptr<Util::AtomicFile> out = Util::open_output_with_backup(output, true);
  out->write(forceify_text(game, std::move(source.text), source.literals));
  out->commit();
}

void traify_file(const std::string& input, const std::string& output, long long& counter) {
  SourceLiterals source = read_source_literals("traify", input);
  const std::string tra_path = tra_path_for(output);
  // On a file system that ignores case (and through the resolver here) X.tra and X.TRA
  // are one file: the rewritten source would overwrite its own texts.
  if (Util::upper(Util::resolve_path_for_write(output)) ==
      Util::upper(Util::resolve_path_for_write(tra_path)))
    Util::fail("[%s] would overwrite its own translation file [%s]", output.c_str(),
               tra_path.c_str());
  std::unique_ptr<Util::AtomicFile> out = Util::open_output_with_backup(output, true);
  std::unique_ptr<Util::AtomicFile> tra_out = Util::open_output_with_backup(tra_path, true);
  std::string tra;
  out->write(traify_text(std::move(source.text), source.literals, counter, tra));
  tra_out->write(tra);
  tra_out->commit();
  out->commit();
}

void traify_tlk(Load::Game& game, Util::Output& output, std::list<std::string>& patterns,
                std::optional<long long> min, std::optional<long long> max) {
  std::vector<Util::Regex> regexes;
  for (const std::string& p : patterns) regexes.emplace_back(p, true);
  patterns.clear();
  const Tlk::Entries& main = game.dialog;
  const Tlk::Entries* female = game.dialogf ? &*game.dialogf : nullptr;
  const long long last = static_cast<long long>(main.size()) - 1;
  const long long lo = std::max(min.value_or(0), 0LL);
  const long long hi = std::min(max.value_or(last), last);
  auto piece = [](std::string& line, const Tlk::TlkEntry& e) {
    line += " ~" + e.text + "~";
    if (!e.sound_name.empty()) line += " [" + e.sound_name + "]";
  };
  std::string text;
  for (long long i = lo; i <= hi; ++i) {
    const Tlk::TlkEntry& e = main[i];
    if (!regexes.empty() &&
        std::none_of(regexes.begin(), regexes.end(),
                     [&](const Util::Regex& r) { return r.contains(e.text); }))
      continue;
    text += Util::format("@%-5lld =", i);
    piece(text, e);
    if (female && i < static_cast<long long>(female->size())) piece(text, (*female)[i]);
    text += "\n";
    if (text.size() >= (1 << 16)) {
      output.write(text);
      text.clear();
    }
  }
  output.write(text);
  output.flush();
}

Tlk::Entries make_tlk_entries(const std::list<std::string>& tra_files) {
  // Each file's pairs go in front of those of the files after it in the list.
  std::vector<std::pair<int, Dc::LocalString>> pairs;
  for (const std::string& path : tra_files) {
    std::vector<Dc::TranslationPair> read = Dparser::read_tra_file(path);
    Util::print_log_or_console("[%s] has %d translation strings\n", path.c_str(),
                               static_cast<int>(read.size()));
    std::vector<std::pair<int, Dc::LocalString>> mine;
    mine.reserve(read.size());
    for (Dc::TranslationPair& p : read) {
      Dc::LocalString* l = std::get_if<Dc::LocalString>(&p.second);
      if (!l) throw Util::Failure("make_tlk");
      if (p.first < 0 || p.first >= max_new_tlk_entries)
        Util::fail("make_tlk: @%d in [%s] is beyond the largest table (%lld entries)", p.first,
                   path.c_str(), max_new_tlk_entries);
      mine.emplace_back(p.first, std::move(*l));
    }
    pairs.insert(pairs.begin(), std::make_move_iterator(mine.begin()),
                 std::make_move_iterator(mine.end()));
  }
  int highest = 0;
  for (const auto& p : pairs) highest = std::max(highest, p.first);
  Util::print_console_and_log("New TLK will have %d entries\n", highest + 1);
  Tlk::TlkEntry blank;
  blank.flags = 7;
  Tlk::Entries entries(static_cast<size_t>(highest) + 1, blank);
  for (auto& [n, l] : pairs) {
    Tlk::TlkEntry& e = entries[n];
    e = blank;
    e.text = std::move(l.male_text);
    e.sound_name = std::move(l.male_sound);
  }
  return entries;
}

void make_tlk(Load::Game& game, const std::list<std::string>& tra_files) {
  Tlk::Entries entries = make_tlk_entries(tra_files);
  game.dialog = std::move(entries);
  Tlk::rebuild_text_index(game);
  game.dialog_modified = true;
  // Strings added later in the run are numbered after the new table's last entry.
  if (Dc::new_strings().empty())
    Dc::set_next_string_number(static_cast<int>(game.dialog.size()));
}

}  // namespace Translate
