// IDS symbol tables: parameter kinds and signatures, the parser over both lexical
// variants, and the tables a game reads once and keeps, with their lookups.
//
// The kinds, entries and parser are module Ids; the tables and the lookups belong to
// module Bcs (the scripts' side of the program asks them).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Load {
struct Game;
}

namespace Ids {

// The kind of a script parameter, in the order of its letters O A P S I.
enum class ArgKind { Object, Action, Point, String, Integer };

// "object", "action", "point", "string", "integer".
const char* arg_kind_name(ArgKind kind);

struct IdsParam {
  ArgKind kind = ArgKind::Integer;
  std::string name;      // as written, may be empty
  std::string ids_file;  // after the star; empty when none
};

struct IdsEntry {
  int32_t number = 0;
  std::string name;  // may be empty (a line holding only a number)
  std::vector<IdsParam> params;
};

// The two lexical variants.  `Signatures` keeps parentheses and commas as separators and
// allows '!' inside names; `PlainNames` lets names contain parentheses and commas.
enum class Variant { Signatures, PlainNames };

// The variant that reads the IDS file `name` in a game with or without SUBRACE.IDS:
// ACTION and TRIGGER always take `Signatures`.
Variant variant_for(const std::string& name, bool has_subrace);

// Parses the text of an IDS file as the grammar reads it: everything before the first line
// feed is dropped (the line feed stays so that line numbers stay right).  Pushes a parse
// context named `name` for the duration; errors are reported in the one parse-error format
// and raise the parse failure.  A text without a line feed fails with Not_found.
std::vector<IdsEntry> parse_ids_text(const std::string& name, const std::string& text,
                                     Variant variant);

}  // namespace Ids

namespace Bcs {

using Ids::IdsEntry;

// The entries of one file with three indexes.  A single lookup yields the entry added last;
// an all-results lookup yields every entry with the key, last-added first.
struct IdsTable {
  std::vector<IdsEntry> entries;  // file order
  std::unordered_map<int32_t, std::vector<size_t>> by_number;
  std::unordered_map<std::string, std::vector<size_t>> by_name;
  std::unordered_map<std::string, std::vector<size_t>> by_upper_name;

  const IdsEntry* last_of_number(int32_t n) const;
  const IdsEntry* last_of_name(const std::string& name) const;
  const IdsEntry* last_of_upper_name(const std::string& upper_name) const;
  std::vector<const IdsEntry*> all_of_number(int32_t n) const;
};

IdsTable build_ids_table(std::vector<IdsEntry> entries);

// The table of IDS file `name` (without extension) of `game`, read through the resource
// lookup and parsed on first use ("parsing .ids files"), then kept in the game's
// `ids_tables`.  The returned reference stays valid as long as the game.
const IdsTable& load_ids(const Load::Game& game, const std::string& name);

// Last entry with number n; fails with Not_found.
const IdsEntry& ids_entry_of_number(const Load::Game& game, const std::string& name, int32_t n);
// All entries with number n, last-defined first; empty when none.
std::vector<const IdsEntry*> ids_entries_of_number(const Load::Game& game,
                                                   const std::string& name, int32_t n);
// Exact-case match first, then case-insensitive; fails with Not_found.
const IdsEntry& ids_entry_of_name(const Load::Game& game, const std::string& name,
                                  const std::string& symbol);
int32_t ids_number_of_name(const Load::Game& game, const std::string& name,
                           const std::string& symbol);
// The name of the last entry with number n in the upper-cased IDS file, or n in decimal.
std::string ids_name_of_number(const Load::Game& game, const std::string& name, int32_t n);

// Gives `game` a ready table as its IDS file `name` (tests and tools that build tables in
// memory).
void store_ids_table(Load::Game& game, const std::string& name, IdsTable table);
// The same for the table of IDS text `text` (header line first) read as `variant`.
void store_ids_text(Load::Game& game, const std::string& name, const std::string& text,
                    Ids::Variant variant);

}  // namespace Bcs
