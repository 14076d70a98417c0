// Moving text between D or TP2 sources, translation files and the string table: sources
// rewritten to use @N references (with a new TRA file) or forced string numbers, the
// string table written as TRA text, and a new string table built from TRA files.
#pragma once

#include <list>
#include <optional>
#include <string>
#include <vector>

#include "dialogues/dparser.h"
#include "foundation/output.h"
#include "strings/strings.h"

namespace Load {
struct Game;
}

namespace Util {
struct BackupSet;
}

namespace Translate {

// The distinct literal texts of a D or TP2 source, in the order they first appear, the
// places the grammar read them at, and the source's text as it is on disk.  `tool`
// ("traify", "forceify") names the option in the message about an unknown extension; the
// trigger and action texts of a D source are read against `game`.
struct SourceLiterals {
  std::vector<Strings::LocalString> literals;
  std::vector<Dparser::LiteralPlace> places;
  std::string text;
};
SourceLiterals read_source_literals(const Load::Game* game, const std::string& tool,
                                    const std::string& input);

// The places of `literals` in a text that no grammar has read: every run of the shared
// lexer's tokens that spells one of them (a string, its sound, then the female string and
// sound when they differ), the longest run winning.  A text the lexer cannot read is a
// failure.
std::vector<Dparser::LiteralPlace> literal_places(const std::string& text,
                                                  const std::vector<Strings::LocalString>& literals);

// `text` with each literal turned into @N (N counting up from `counter`, which is left
// after the last number given out); the TRA lines for them are appended to `tra`.  Only
// the tokens at `places` change: a string token written between tildes or double quotes
// becomes @N and the literal's other tokens go, so that other strings that happen to hold
// the same text (triggers, actions, file names) stay as written.
std::string traify_text(std::string text, const std::vector<Strings::LocalString>& literals,
                        const std::vector<Dparser::LiteralPlace>& places, long long& counter,
                        std::string& tra);
// The same with the places that literal_places finds.
std::string traify_text(std::string text, const std::vector<Strings::LocalString>& literals,
                        long long& counter, std::string& tra);

// `text` with each literal that the game's string table holds preceded by "!N " where it
// is written at `places` (between tildes or double quotes).
std::string forceify_text(Load::Game& game, std::string text,
                          const std::vector<Strings::LocalString>& literals,
                          const std::vector<Dparser::LiteralPlace>& places);

// --forceify INPUT --dout OUTPUT (an old OUTPUT backed up in `backups`).
void forceify_file(Load::Game& game, Util::BackupSet& backups, const std::string& input,
                   const std::string& output);

// --traify INPUT --dout OUTPUT: OUTPUT gets the rewritten source, OUTPUT without its
// extension plus ".TRA" the texts (old versions backed up in `backups`).
void traify_file(const Load::Game& game, Util::BackupSet& backups, const std::string& input,
                 const std::string& output, long long& counter);

// --traify-tlk: entries `min` .. `max` of the game's table(s) as TRA text, only those whose
// text matches one of `patterns` when there are any.  The patterns are used up.
void traify_tlk(Load::Game& game, Util::Output& output, std::list<std::string>& patterns,
                std::optional<long long> min, std::optional<long long> max);

// The string table that the pairs of TRA files make, the files newest first (a later file
// on the command line wins, as does a later line within a file).
Tlk::Entries make_tlk_entries(const std::list<std::string>& tra_files);
// --make-tlk: the new table replaces the game's dialog.tlk in memory; while nothing is
// queued in `strings`, new strings are numbered after its last entry.
void make_tlk(Load::Game& game, Strings::RunStrings& strings,
              const std::list<std::string>& tra_files);

}  // namespace Translate
