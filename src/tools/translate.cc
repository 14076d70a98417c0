#include "tools/translate.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "dialogues/dlexer.h"
#include "dialogues/dparser.h"
#include "foundation/backup.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/output.h"
#include "foundation/parse.h"
#include "foundation/paths.h"
#include "foundation/regexp.h"
#include "installer/tp2_model.h"
#include "resources/load.h"
#include "resources/tlk.h"

namespace Translate {

namespace {

// The file that --traify writes the texts of OUTPUT into: OUTPUT without the extension of
// its last component, plus ".TRA".
std::string tra_path_for(const std::string& output) {
  size_t sep = output.find_last_of("/\\");
  size_t dot = output.rfind('.');
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep))
    Util::fail("[%s] has no extension to replace by .TRA", output.c_str());
  return output.substr(0, dot) + ".TRA";
}

// A change of text[begin, end) to `with`.
struct Edit {
  size_t begin;
  size_t end;
  std::string with;
};

// `text` with `edits` made; one that overlaps an earlier one, or starts where it does, is
// left out.
std::string apply_edits(const std::string& text, std::vector<Edit> edits) {
  std::stable_sort(edits.begin(), edits.end(),
                   [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
  std::string out;
  size_t at = 0;
  std::optional<size_t> last_begin;
  for (const Edit& e : edits) {
    if (e.begin < at || e.end < e.begin || e.end > text.size() || last_begin == e.begin)
      continue;
    last_begin = e.begin;
    out.append(text, at, e.begin - at);
    out += e.with;
    at = e.end;
  }
  out.append(text, at, std::string::npos);
  return out;
}

std::string_view bytes_at(const std::string& text, Dparser::ByteSpan s) {
  if (s.end > text.size() || s.begin > s.end) return {};
  return std::string_view(text).substr(s.begin, s.end - s.begin);
}

// Whether the token at `s` is `inner` between tildes or between double quotes.
bool delimited_as(const std::string& text, Dparser::ByteSpan s, const std::string& inner) {
  std::string_view b = bytes_at(text, s);
  return b.size() == inner.size() + 2 && (b.front() == '~' || b.front() == '"') &&
         b.back() == b.front() && b.substr(1, inner.size()) == inner;
}

// Whether the optional token at `s` is absent (with `inner` empty) or spells `inner`: as a
// string (delimited or a bare word) or, for a sound, between brackets.
bool spells(const std::string& text, Dparser::ByteSpan s, const std::string& inner,
            bool sound) {
  if (s.empty()) return inner.empty();
  if (sound) return bytes_at(text, s) == "[" + inner + "]";
  return delimited_as(text, s, inner) || bytes_at(text, s) == inner;
}

// Whether a place holds the tokens of `l`, its main string written delimited: the
// tokens that can be rewritten as one.
bool rewritable(const std::string& text, const Dparser::LiteralPlace& p,
                const Strings::LocalString& l) {
  if (!delimited_as(text, p.at.male_text, l.male_text)) return false;
  if (!spells(text, p.at.male_sound, l.male_sound(), true)) return false;
  if (p.at.female_text.empty()) return p.at.female_sound.empty();
  return spells(text, p.at.female_text, l.female_text(), false) &&
         spells(text, p.at.female_sound, l.female_sound(), true);
}

// A text of a source and its sound as a TRA line writes them: between tildes, or double
// quotes when the text holds a tilde.  A literal read from a source cannot hold both.
std::string written(const std::string& text, const std::string& sound) {
  if (std::optional<std::string> q = Dlexer::quoted_string(text, sound)) return *q;
  Util::fail("cannot write [%s] in a TRA file", text.c_str());
}

// The largest table --make-tlk builds: far beyond any game's, and small enough to hold.
constexpr long long max_new_tlk_entries = 1 << 22;

}  // namespace

SourceLiterals read_source_literals(const Load::Game* game, const std::string& tool,
                                    const std::string& input) {
  const std::string ext = Util::upper(Util::split_extension(input).second);
  SourceLiterals out;
  {  // the parse driver reports "[INPUT] parsed"
    Dparser::LiteralCollection collecting{out.literals, &out.places};
    if (ext == "D") {
      Util::parse_file_with<std::vector<Dc::DAction>>(
          input, "parsing .D files",
          [game, &collecting](Util::LexBuffer& lb) {
            Dc::ChainLabels labels;  // the actions go to no batch
            Dparser::NormalForms forms;
            return Dparser::parse_d(lb, {game, labels, &forms, &collecting});
          });
    } else if (ext == "TP2") {
      Util::parse_file_with<Tp::Tp2File>(input, "parsing .TP2 files",
                                         [&collecting](Util::LexBuffer& lb) {
                                           return Tp::parse_tp2_collecting(lb, collecting);
                                         });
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

std::vector<Dparser::LiteralPlace> literal_places(const std::string& text,
                                                  const std::vector<Strings::LocalString>& literals) {
  struct Lexed {
    Dlexer::Tok kind;
    std::string text;
    Dparser::ByteSpan at;
  };
  std::vector<Lexed> tokens;
  Util::LexBuffer lb(text);
  for (;;) {
    Dlexer::Token t = Dlexer::next_token(lb);
    if (t.kind == Dlexer::Tok::END_OF_INPUT) break;
    tokens.push_back(Lexed{t.kind, std::move(t.text), {lb.lexeme_start, lb.lexeme_end}});
  }
  auto is = [&](size_t k, Dlexer::Tok kind) { return k < tokens.size() && tokens[k].kind == kind; };
  std::vector<Dparser::LiteralPlace> places;
  for (size_t k = 0; k < tokens.size();) {
    // A string and its sound, and the same again for a female text.
    auto half = [&](size_t at, std::string& str, std::string& sound, Dparser::ByteSpan& str_at,
                    Dparser::ByteSpan& sound_at) {
      if (!is(at, Dlexer::Tok::STRING)) return size_t{0};
      str = tokens[at].text;
      str_at = tokens[at].at;
      if (!is(at + 1, Dlexer::Tok::SOUND)) return size_t{1};
      sound = tokens[at + 1].text;
      sound_at = tokens[at + 1].at;
      return size_t{2};
    };
    Dparser::LiteralPlace best;
    size_t best_width = 0;
    std::string male, male_sound, female, female_sound;
    size_t first = half(k, male, male_sound, best.at.male_text, best.at.male_sound);
    Dparser::TextSpans two = best.at;
    size_t second = first ? half(k + first, female, female_sound, two.female_text,
                                 two.female_sound)
                          : 0;
    for (size_t i = 0; i < literals.size() && first; ++i) {
      const Strings::LocalString& l = literals[i];
      if (l.male_text != male || l.male_sound() != male_sound) continue;
      if (second && l.female_text() == female && l.female_sound() == female_sound) {
        best = Dparser::LiteralPlace{i, two};
        best_width = first + second;
        break;
      }
      if (!best_width && l.female_text() == male && l.female_sound() == male_sound) {
        best.literal = i;
        best_width = first;
      }
    }
    if (best_width) places.push_back(best);
    k += best_width ? best_width : 1;
  }
  return places;
}

std::string traify_text(std::string text, const std::vector<Strings::LocalString>& literals,
                        const std::vector<Dparser::LiteralPlace>& places, long long& counter,
                        std::string& tra) {
  const long long first = counter;
  for (const Strings::LocalString& l : literals) {
    // Every literal takes a number and a line; one without a male text stays as it is
    // written and its line is empty: a line naming only a female text could not be read
    // back, and the female text would be lost from the source.
    if (l.male_text.empty()) {
      tra += "\n";
      ++counter;
      continue;
    }
    const long long n = counter;
    tra += Util::format("@%-4lld = ", n) + written(l.male_text, l.male_sound());
    // The female part is written whenever it is not the male one again, so that the line
    // reads back as the literal its tokens in the source were.
    if (l.female_text() != l.male_text || l.female_sound() != l.male_sound())
      tra += " " + written(l.female_text(), l.female_sound());
    tra += "\n";
    ++counter;
  }
  std::vector<Edit> edits;
  for (const Dparser::LiteralPlace& p : places) {
    if (p.literal >= literals.size()) continue;
    const Strings::LocalString& l = literals[p.literal];
    if (l.male_text.empty() || !rewritable(text, p, l)) continue;
    const long long n = first + static_cast<long long>(p.literal);
    edits.push_back(Edit{p.at.male_text.begin, p.at.male_text.end, Util::format("@%lld", n)});
    for (const Dparser::ByteSpan& s : {p.at.male_sound, p.at.female_text, p.at.female_sound})
      if (!s.empty()) edits.push_back(Edit{s.begin, s.end, ""});
  }
  return apply_edits(text, std::move(edits));
}

std::string traify_text(std::string text, const std::vector<Strings::LocalString>& literals,
                        long long& counter, std::string& tra) {
  std::vector<Dparser::LiteralPlace> places = literal_places(text, literals);
  return traify_text(std::move(text), literals, places, counter, tra);
}

std::string forceify_text(Load::Game& game, std::string text,
                          const std::vector<Strings::LocalString>& literals,
                          const std::vector<Dparser::LiteralPlace>& places) {
  const Tlk::Entries* female = game.dialogf ? &*game.dialogf : nullptr;
  std::vector<std::optional<int>> numbers(literals.size());
  for (size_t i = 0; i < literals.size(); ++i) {
    const Strings::LocalString& l = literals[i];
    if (l.male_text.empty()) continue;
    numbers[i] = Tlk::find_tlk_string(l, game.dialog, female, game.text_index);
    // Once for each way of writing the text, tildes and double quotes.
    if (!numbers[i])
      for (int form = 0; form < 2; ++form)
        Util::print_console_and_log(
            "WARNING: cannot find [%s] in dialog.tlk: not --forceifying that string\n",
            l.male_text.c_str());
  }
  std::vector<Edit> edits;
  for (const Dparser::LiteralPlace& p : places) {
    if (p.literal >= literals.size() || !numbers[p.literal]) continue;
    const Strings::LocalString& l = literals[p.literal];
    if (!rewritable(text, p, l)) continue;
    edits.push_back(Edit{p.at.male_text.begin, p.at.male_text.begin,
                         Util::format("!%d ", *numbers[p.literal])});
  }
  return apply_edits(text, std::move(edits));
}

void forceify_file(Load::Game& game, Util::BackupSet& backups, const std::string& input,
                   const std::string& output) {
  SourceLiterals source = read_source_literals(&game, "forceify", input);
  std::unique_ptr<Util::AtomicFile> out = Util::open_output_with_backup(backups, output, true);
  out->write(forceify_text(game, std::move(source.text), source.literals, source.places));
  out->commit();
}

void traify_file(const Load::Game& game, Util::BackupSet& backups, const std::string& input,
                 const std::string& output, long long& counter) {
  SourceLiterals source = read_source_literals(&game, "traify", input);
  // Every literal takes a number: the last must still be one a TRA file can hold.
  if (!source.literals.empty()) {
    const long long last = counter + static_cast<long long>(source.literals.size()) - 1;
    if (counter < Dlexer::smallest_translation_number ||
        last > Dlexer::largest_reference_number)
      Util::fail("--traify# %lld: %zu texts would be numbered @%lld to @%lld, but TRA numbers "
                 "go from @%lld to @%lld",
                 counter, source.literals.size(), counter, last,
                 Dlexer::smallest_translation_number, Dlexer::largest_reference_number);
  }
  const std::string tra_path = tra_path_for(output);
  // On a file system that ignores case (and through the resolver here) X.tra and X.TRA
  // are one file: the rewritten source would overwrite its own texts.
  if (Util::upper(Util::resolve_path_for_write(output)) ==
      Util::upper(Util::resolve_path_for_write(tra_path)))
    Util::fail("[%s] would overwrite its own translation file [%s]", output.c_str(),
               tra_path.c_str());
  std::unique_ptr<Util::AtomicFile> out = Util::open_output_with_backup(backups, output, true);
  std::unique_ptr<Util::AtomicFile> tra_out =
      Util::open_output_with_backup(backups, tra_path, true);
  std::string tra;
  out->write(traify_text(std::move(source.text), source.literals, source.places, counter, tra));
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
  std::string text;
  for (long long i = lo; i <= hi; ++i) {
    const Tlk::TlkEntry& e = main[i];
    if (!regexes.empty() &&
        std::none_of(regexes.begin(), regexes.end(),
                     [&](const Util::Regex& r) { return r.contains(e.text); }))
      continue;
    text += Util::format("@%-5lld =", i);
    // Each text as the reader reads it back; an entry no TRA text can hold (one with both
    // delimiters) by its number, which stands for the same texts in this game.
    std::optional<std::string> male = Dlexer::quoted_string(e.text, e.sound_name);
    std::optional<std::string> fem;
    const bool has_female = female && i < static_cast<long long>(female->size());
    if (has_female) fem = Dlexer::quoted_string((*female)[i].text, (*female)[i].sound_name);
    if (male && (fem || !has_female)) {
      text += " " + *male;
      if (fem) text += " " + *fem;
    } else {
      Util::print_console_and_log(
          "WARNING: string %lld cannot be a TRA text (it holds both ~ and \", or its sound "
          "name a ]): written as #%lld\n", i, i);
      text += Util::format(" #%lld", i);
    }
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
  std::vector<std::pair<int, Strings::LocalString>> pairs;
  for (const std::string& path : tra_files) {
    std::vector<Strings::TranslationPair> read = Dparser::read_tra_file(path, nullptr);
    Util::print_log_or_console("[%s] has %d translation strings\n", path.c_str(),
                               static_cast<int>(read.size()));
    std::vector<std::pair<int, Strings::LocalString>> mine;
    mine.reserve(read.size());
    for (Strings::TranslationPair& p : read) {
      const Strings::Literal* l = Strings::literal_of(p.second);
      if (!l) throw Util::Failure("make_tlk");
      if (p.first < 0 || p.first >= max_new_tlk_entries)
        Util::fail("make_tlk: @%d in [%s] is beyond the largest table (%lld entries)", p.first,
                   path.c_str(), max_new_tlk_entries);
      mine.emplace_back(p.first, **l);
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
    e.sound_name = l.male_sound();
  }
  return entries;
}

void make_tlk(Load::Game& game, Strings::RunStrings& strings,
              const std::list<std::string>& tra_files) {
  Tlk::Entries entries = make_tlk_entries(tra_files);
  game.dialog = std::move(entries);
  Tlk::rebuild_text_index(game);
  game.dialog_modified = true;
  // Strings added later in the run are numbered after the new table's last entry.
  if (strings.queue.empty()) strings.next_number = static_cast<int>(game.dialog.size());
}

}  // namespace Translate
