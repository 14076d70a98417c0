// Moving text between D or TP2 sources, translation files and the string table: sources
// rewritten to use @N references (with a new TRA file) or forced string numbers, the
// string table written as TRA text, and a new string table built from TRA files.
#pragma once

#include <list>
#include <optional>
#include <string>
#include <vector>

#include "dialogues/strings.h"
#include "foundation/output.h"

namespace Load {
struct Game;
}

namespace Translate {

// The distinct literal texts of a D or TP2 source, in the order they first appear, and the
// source's text as it is on disk.  `tool` ("traify", "forceify") names the option in the
// message about an unknown extension.
struct SourceLiterals {
  std::vector<Dc::LocalString> literals;
  std::string text;
};
SourceLiterals read_source_literals(const std::string& tool, const std::string& input);

// Every occurrence of `from` in `text` replaced by `to`, both taken literally; the
// replacement is not searched again.
void replace_literally(std::string& text, const std::string& from, const std::string& to);

// `text` with each literal turned into @N (N counting up from `counter`, which is left
// after the last number given out); the TRA lines for them are appended to `tra`.
std::string traify_text(std::string text, const std::vector<Dc::LocalString>& literals,
                        long long& counter, std::string& tra);

// `text` with each literal that the game's string table holds preceded by "!N ".
std::string forceify_text(Load::Game& game, std::string text,
                          const std::vector<Dc::LocalString>& literals);

// --forceify INPUT --dout OUTPUT.
void forceify_file(Load::Game& game, const std::string& input, const std::string& output);

// --traify INPUT --dout OUTPUT: OUTPUT gets the rewritten source, OUTPUT without its
// extension plus ".TRA" the texts.
void traify_file(const std::string& input, const std::string& output, long long& counter);

// --traify-tlk: entries `min` .. `max` of the game's table(s) as TRA text, only those whose
// text matches one of `patterns` when there are any.  The patterns are used up.
void traify_tlk(Load::Game& game, Util::Output& output, std::list<std::string>& patterns,
                std::optional<long long> min, std::optional<long long> max);

// The string table that the pairs of TRA files make, the files newest first (a later file
// on the command line wins, as does a later line within a file).
Tlk::Entries make_tlk_entries(const std::list<std::string>& tra_files);
// --make-tlk: the new table replaces the game's dialog.tlk in memory.
void make_tlk(Load::Game& game, const std::list<std::string>& tra_files);

}  // namespace Translate
