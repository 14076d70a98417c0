/*
 * Turns the text of an IDS file into entries, indexes them by number, name and upper-cased name,
 * and answers lookups in both directions for a game. A lookup goes through load_ids, which returns
 * the table kept in the game's ids_tables or first fetches, parses and indexes it; the store
 * functions fill the same map directly. Entries that share a key are all kept, and a single lookup
 * takes the last. Entry references and pointers handed out point into the kept tables.
 */
#include "resources/ids.h"

#include <algorithm>

#include "foundation/failure.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/parse.h"
#include "foundation/stats.h"
#include "resources/load.h"
#include "resources/idslexer.h"
#include "resources/idsparser.tab.hh"

namespace Ids {

const char* arg_kind_name(ArgKind kind) {
  switch (kind) {
    case ArgKind::Object: return "object";
    case ArgKind::Action: return "action";
    case ArgKind::Point: return "point";
    case ArgKind::String: return "string";
    case ArgKind::Integer: return "integer";
  }
  return "integer";
}

// Letter case of the name does not matter: "action" takes Signatures with or without has_subrace,
// while a name such as "RACE" takes PlainNames only when has_subrace is set.
Variant variant_for(const std::string& name, bool has_subrace) {
  std::string u = Util::upper(name);
  if (u == "ACTION" || u == "TRIGGER") return Variant::Signatures;
  return has_subrace ? Variant::PlainNames : Variant::Signatures;
}

std::vector<IdsEntry> parse_ids_text(const std::string& name, const std::string& text,
                                     Variant variant) {
  // The first line is a header and is never parsed.
  size_t newline = text.find('\n');
  if (newline == std::string::npos) throw Util::NotFound();
  Util::LexBuffer buffer(text.substr(newline), name);
  Idsparser::Source source{buffer, variant == Variant::Signatures
                                       ? Idslexer::next_token
                                       : Idslexer::next_token_plain_names};
  std::vector<IdsEntry> entries;
  Stats::Section timing("parsing .ids files");
  Idsparser::parser parser(source, entries);
  parser.parse();
  timing.done();
  return entries;
}

}  // namespace Ids

namespace Bcs {

namespace {

// build_ids_table appends positions in rising order, so the back one is the latest definition. A
// missing key gives null.
const IdsEntry* last_in(const IdsTable& table,
                        const std::vector<size_t>* indexes) {
  if (!indexes || indexes->empty()) return nullptr;
  return &table.entries[indexes->back()];
}

template <typename Map, typename Key>
const std::vector<size_t>* find_in(const Map& map, const Key& key) {
  auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace

const IdsEntry* IdsTable::last_of_number(int32_t n) const {
  return last_in(*this, find_in(by_number, n));
}

const IdsEntry* IdsTable::last_of_name(const std::string& name) const {
  return last_in(*this, find_in(by_name, name));
}

const IdsEntry* IdsTable::last_of_upper_name(const std::string& upper_name) const {
  return last_in(*this, find_in(by_upper_name, upper_name));
}

std::vector<const IdsEntry*> IdsTable::all_of_number(int32_t n) const {
  std::vector<const IdsEntry*> all;
  if (const auto* indexes = find_in(by_number, n)) {
    // Positions 2 and 7 under one number come out as entry 7, then entry 2.
    for (auto it = indexes->rbegin(); it != indexes->rend(); ++it) all.push_back(&entries[*it]);
  }
  return all;
}

IdsTable build_ids_table(std::vector<IdsEntry> entries) {
  IdsTable table;
  table.entries = std::move(entries);
  table.by_number.reserve(511);
  table.by_name.reserve(511);
  table.by_upper_name.reserve(511);
  // Positions rather than pointers are indexed, so a copy of the table still refers to its own
  // entries.
  for (size_t i = 0; i < table.entries.size(); ++i) {
    const IdsEntry& e = table.entries[i];
    table.by_number[e.number].push_back(i);
    table.by_name[e.name].push_back(i);
    table.by_upper_name[Util::upper(e.name)].push_back(i);
  }
  return table;
}

const IdsTable& load_ids(const Load::Game& game, const std::string& name) {
  auto& tables = game.ids_tables;
  auto it = tables.find(name);
  if (it != tables.end()) return *it->second;
  // The lookup may open an archive of the game, the only state it changes.
  std::string text =
      Load::load_resource(const_cast<Load::Game&>(game), true, name, "IDS").bytes;
  std::vector<IdsEntry> entries =
      Ids::parse_ids_text(name, text, Ids::variant_for(name, game.has_subrace));
  Util::print_log_or_console("[%s.IDS] parsed\n", name.c_str());
  auto table = std::make_unique<IdsTable>(build_ids_table(std::move(entries)));
  // Stored only once parsing has succeeded, so a failed load keeps no table and the next call
  // tries again. The table sits behind a pointer, so adding others does not move it.
  return *(tables[name] = std::move(table));
}

const IdsEntry& ids_entry_of_number(const Load::Game& game, const std::string& name,
                                    int32_t n) {
  const IdsEntry* e = load_ids(game, name).last_of_number(n);
  if (!e) throw Util::NotFound();
  return *e;
}

std::vector<const IdsEntry*> ids_entries_of_number(const Load::Game& game,
                                                   const std::string& name, int32_t n) {
  return load_ids(game, name).all_of_number(n);
}

const IdsEntry& ids_entry_of_name(const Load::Game& game, const std::string& name,
                                  const std::string& symbol) {
  const IdsTable& table = load_ids(game, name);
  // With "Foo" as 1 and a later "FOO" as 2, asking for "Foo" gives 1 from the exact index, and
  // "foo" gives 2 from the upper-cased one.
  const IdsEntry* e = table.last_of_name(symbol);
  if (!e) e = table.last_of_upper_name(Util::upper(symbol));
  if (!e) throw Util::NotFound();
  return *e;
}

int32_t ids_number_of_name(const Load::Game& game, const std::string& name,
                           const std::string& symbol) {
  return ids_entry_of_name(game, name, symbol).number;
}

std::string ids_name_of_number(const Load::Game& game, const std::string& name, int32_t n) {
  // Scripts hold many values their files do not name: no exception for those.
  const IdsTable* table = nullptr;
  // Only a NotFound from the load becomes the decimal text; other exceptions pass through to the
  // caller.
  try {
    table = &load_ids(game, Util::upper(name));
  } catch (const Util::NotFound&) {
    return std::to_string(n);
  }
  const IdsEntry* e = table->last_of_number(n);
  return e ? e->name : std::to_string(n);
}

void store_ids_table(Load::Game& game, const std::string& name, IdsTable table) {
  // Replaces a table already held under this name; references and entry pointers taken from the
  // old one die with it.
  game.ids_tables[name] = std::make_unique<IdsTable>(std::move(table));
}

void store_ids_text(Load::Game& game, const std::string& name, const std::string& text,
                    Ids::Variant variant) {
  // Parsing finishes before the map is touched, so a failing text leaves an earlier table in
  // place.
  store_ids_table(game, name, build_ids_table(Ids::parse_ids_text(name, text, variant)));
}

}  // namespace Bcs
