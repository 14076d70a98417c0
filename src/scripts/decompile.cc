// The BAF printer: scripts, trigger lists and action lists as BAF source.
#include <array>
#include <charconv>
#include <optional>
#include <unordered_map>

#include "foundation/failure.h"
#include "foundation/format.h"
#include "foundation/integers.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "resources/load.h"
#include "resources/tlk.h"
#include "scripts/bcs.h"

namespace Bcs {

namespace {

using Ids::ArgKind;
using Ids::IdsEntry;

// Compares without regard to case. The argument printer and the action comments both use this
// test, so they agree on which parameters are string references.
bool names_strref(const Ids::IdsParam& p) {
  return Util::iequals(p.name, "STRREF") || Util::iequals(p.name, "STRINGREF");
}

// Sixteen characters are enough: the longest int32_t, -2147483648, takes eleven.
void append_number(std::string& out, int32_t n) {
  char digits[16];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

// One argument value of an item, by reference into the item being printed.
struct PoolItem {
  // The kind decides which of the value fields below has a meaning. The text and object refer to
  // the item being printed, which must outlive the pool.
  ArgKind kind = ArgKind::Integer;
  int32_t number = 0;
  Point point;
  std::string_view text;
  const ScriptObject* object = nullptr;
  // Set once a parameter has received this value, so that the next parameter of the same kind gets
  // the following one.
  bool taken = false;
};

// The argument values of an item, taken out by kind in order.
class ArgPool {
 public:
  void add_integer(int32_t n) { add(ArgKind::Integer).number = n; }
  void add_string(std::string_view s) { add(ArgKind::String).text = s; }
  void add_object(const ScriptObject& o) { add(ArgKind::Object).object = &o; }
  void add_point(Point p) { add(ArgKind::Point).point = p; }
  // Returns the first unused value of the kind, in the order added. With param1, param2 and param3
  // added, a signature's second Integer parameter gets param2, whatever parameters of other kinds
  // stand between. A signature that wants more values of a kind than were added ends in NotFound.
  const PoolItem& take(ArgKind kind) {
    for (size_t i = 0; i < size_; ++i) {
      PoolItem& item = items_[i];
      if (!item.taken && item.kind == kind) {
        item.taken = true;
        return item;
      }
    }
    throw Util::NotFound();
  }

 private:
  // An action holds at most nine values: two objects, three numbers, a point, three texts.
  std::array<PoolItem, 9> items_;
  size_t size_ = 0;
  PoolItem& add(ArgKind kind) {
    // The index is not checked, so callers must stay within nine values. An action with a scoped
    // variable uses all nine, and a further value would need a larger array.
    PoolItem& item = items_[size_++];
    item.kind = kind;
    return item;
  }
};

void add_strings(ArgPool& pool, int32_t number, const std::string& string1,
                 const std::string& string2) {
  if (has_scoped_variable(number)) {
    // The first six characters are the scope, the rest the name (as split_scope).
    std::string_view text = string1;
    // The name is added before the scope, so the signature's first String parameter gets the name:
    // "GLOBALDoor" gives "Door" and then "GLOBAL". A text shorter than six characters gives an
    // empty name and goes whole into the scope.
    pool.add_string(text.size() >= 6 ? text.substr(6) : std::string_view());
    pool.add_string(text.substr(0, 6));
  } else {
    pool.add_string(string1);
  }
  pool.add_string(string2);
}

size_t string_params(const IdsEntry& e);
const IdsEntry& resolve_in(const IdsTable& table, const char* what, int32_t id,
                           const std::string& string1, const std::string& string2);

class BafPrinter {
 public:
  // The game and the renderer are kept by reference and must outlive the printer.
  BafPrinter(const Load::Game& game, bool comments, const StrrefRenderer& renderer)
      : game_(game), comments_(comments), renderer_(renderer) {}

  // The text printed and not yet flushed. The methods append to it in output order, so anything
  // that must come later has to be built elsewhere first, as object() does with content_.
  std::string out;

  // Prints identifiers as nested calls around the specifiers or the name. Specifiers win when both
  // are present, and the name is then not printed. With identifiers A at index 0 and B at index 1
  // and the name "x", the result is B(A("x")).
  void object(const ScriptObject& o) {
    static const std::array<const char*, 7> plain_files = {"EA",       "GENERAL", "RACE",
                                                           "CLASS",    "SPECIFIC", "GENDER",
                                                           "ALIGN"};
    static const std::array<const char*, 8> subrace_files = {
        "EA", "GENERAL", "RACE", "SUBRACE", "CLASS", "SPECIFIC", "GENDER", "ALIGNMNT"};
    std::array<int32_t, 8> values{};
    std::array<const char*, 8> files{};
    size_t count;
    if (game_.has_subrace) {
      values = {o.ea, o.general, o.race, o.subrace, o.class_id, o.specific, o.gender,
                o.alignment};
      std::copy(subrace_files.begin(), subrace_files.end(), files.begin());
      count = 8;
    } else {
      values = {o.ea, o.general, o.race, o.class_id, o.specific, o.gender, o.alignment, 0};
      std::copy(plain_files.begin(), plain_files.end(), files.begin());
      count = 7;
    }
    // Trailing zeros are dropped, but zeros before the last set value are kept as 0, because a
    // specifier is known by its position. Values 2, 0, 0, 5, 0, 0, 0 give four fields, the middle
    // two written as 0.
    size_t last = count;  // index past the last non-zero specifier
    while (last > 0 && values[last - 1] == 0) --last;
    // The specifiers or the name, made before the identifiers that enclose them.
    std::string& content = content_;
    // One string is reused for each object, so it must be cleared first.
    content.clear();
    if (last > 0) {
      content += '[';
      for (size_t i = 0; i < last; ++i) {
        if (i > 0) content += '.';
        if (values[i] == 0) content += '0';
        else ids_name(content, files[i], values[i]);
      }
      content += ']';
    } else if (!o.name.empty()) {
      content += '"';
      content += o.name;
      content += '"';
    }
    int nested = 0;
    // Runs from the highest index down, since the identifier at index 0 is the innermost.
    for (int i = 4; i >= 0; --i) {
      if (o.identifiers[i] == 0) continue;
      if (nested > 0) out += '(';
      ids_name(out, "OBJECT", o.identifiers[i]);
      ++nested;
    }
    // With no identifier the content stands alone, and an object with nothing set at all becomes
    // [ANYONE].
    if (nested == 0) {
      out += content.empty() ? std::string_view("[ANYONE]") : std::string_view(content);
      return;
    }
    if (!content.empty()) {
      out += '(';
      out += content;
      out += ')';
    }
    // The content closed its own parenthesis above. Each identifier after the first opened one
    // more, so nested - 1 remain, and nested is at least 1 here.
    out.append(nested - 1, ')');
  }

  // Follows the order of the signature's parameters, which may differ from the order in which the
  // item stores its values. The pool matches the two by kind.
  void arguments(const IdsEntry& e, ArgPool& pool) {
    for (size_t i = 0; i < e.params.size(); ++i) {
      const Ids::IdsParam& p = e.params[i];
      const PoolItem& v = pool.take(p.kind);
      switch (v.kind) {
        case ArgKind::Integer:
          // An IDS file named by the parameter comes first, then the string renderer if one was
          // given, then the plain decimal number.
          if (!p.ids_file.empty()) ids_name(out, p.ids_file, v.number);
          else if (renderer_ && names_strref(p)) out += renderer_(v.number);
          else append_number(out, v.number);
          break;
        case ArgKind::String:
          out += '"';
          out += v.text;
          out += '"';
          break;
        case ArgKind::Object:
          object(*v.object);
          break;
        case ArgKind::Point:
          out += '[';
          append_number(out, v.point.x);
          out += '.';
          append_number(out, v.point.y);
          out += ']';
          break;
        // Not reached from trigger() or action(): neither adds an Action value to the pool, so
        // take() throws before this.
        case ArgKind::Action:
          break;
      }
      if (i + 1 < e.params.size()) out += ',';
    }
  }

  void comment(const std::string& text) {
    out += "  // ";
    out += text;
  }

  // Returns the resolved entry so that script() can recognise an OR without resolving the trigger
  // again.
  const IdsEntry& trigger(const Trigger& t) {
    if (t.negated) out += '!';
    // The texts take part in the choice because several entries may share one number. If the
    // number is unknown this throws, and print_baf still writes what is already in out.
    const IdsEntry& e = resolve_in(table("TRIGGER"), "trigger", t.id, t.string1, t.string2);
    out += e.name;
    out += '(';
    ArgPool pool;
    // All the stored values are added whether or not the signature uses them; arguments() takes
    // only those it asks for.
    pool.add_integer(t.param1);
    pool.add_integer(t.param2);
    pool.add_integer(t.param3);  // a signature's third integer
    add_strings(pool, e.number, t.string1, t.string2);
    pool.add_object(t.object);
    arguments(e, pool);
    out += ')';
    // The comment must come after the closing parenthesis and before the newline, since it runs to
    // the end of the line. Only the first matching case adds one.
    if (comments_) {
      if (e.name == "Dead") comment(resource_title(game_, t.string1, "CRE", 12));
      else if (e.name == "HasItem" || e.name == "PartyHasItem")
        comment(resource_title(game_, t.string1, "ITM", 12));
      else if (!t.object.name.empty())
        comment(resource_title(game_, t.object.name, "CRE", 12));
    }
    out += '\n';
    return e;
  }

  void action(const Action& a) {
    // The actor is printed as the first argument of ActionOverride and is kept out of the pool, so
    // it cannot be taken for one of the action's own objects.
    bool override = actor_is_present(a.actor);
    if (override) {
      out += "ActionOverride(";
      object(a.actor);
      out += ',';
    }
    const IdsEntry& e = resolve_in(table("ACTION"), "action", a.id, a.string1, a.string2);
    out += e.name;
    out += '(';
    ArgPool pool;
    // Only the order within a kind matters: object1 before object2, and param1 before param2
    // before param3. The point's place among them has no effect.
    pool.add_object(a.object1);
    pool.add_object(a.object2);
    pool.add_integer(a.param1);
    pool.add_point(a.point);
    pool.add_integer(a.param2);
    pool.add_integer(a.param3);
    add_strings(pool, e.number, a.string1, a.string2);
    arguments(e, pool);
    out += ')';
    // Closes the ActionOverride opened above; the parenthesis before it closed the action itself.
    if (override) out += ')';
    if (comments_) action_comments(e, a);
    out += '\n';
  }

  void action_comments(const IdsEntry& e, const Action& a) {
    for (const Ids::IdsParam& p : e.params) {
      if (names_strref(p)) {
        comment(Tlk::tlk_display_one_line(game_.dialog, a.param1));
        // One string comment is enough, even if the signature has several string reference
        // parameters.
        break;
      }
    }
    static const char* const spells[] = {"AddSpecialAbility", "ApplySpellRES", "ForceSpellRES",
                                         "ReallyForceSpellRES", "SpellRES"};
    static const char* const creatures[] = {
        "CreateCreature", "CreateCreatureObject", "CreateCreatureObjectDoor",
        "CreateCreatureObjectOffScreen", "CreateCreatureOffScreen", "CutSceneId"};
    static const char* const items[] = {"CreateItem", "DestroyItem", "GiveItem",
                                        "GiveItemCreate", "UseItem"};
    auto among = [&](const auto& names) {
      for (const char* n : names)
        if (e.name == n) return true;
      return false;
    };
    // The names are compared exactly, with case. Each group says which kind of resource string1
    // names and the offset passed on to find its title number.
    if (among(spells)) {
      comment(resource_title(game_, a.string1, "SPL", 8));
    } else if (among(creatures)) {
      comment(resource_title(game_, a.string1, "CRE", 12));
    } else if (among(items)) {
      comment(resource_title(game_, a.string1, "ITM", 12));
    } else if (e.name == "MarkSpellAndObject") {
      // The text is read as numbers of four characters each: "11121113" gives 1112 and 1113. A
      // remainder shorter than four is ignored. Each name goes on a comment line of its own.
      for (size_t i = 0; i + 4 <= a.string1.size(); i += 4) {
        std::string name = "???";
        if (auto n = Util::parse_integer(std::string_view(a.string1).substr(i, 4))) {
          try {
            name = ids_entry_of_number(game_, "SPELL", static_cast<int32_t>(*n)).name;
          } catch (const Util::NotFound&) {
          }
        }
        out += "\n      // ";
        out += name;
      }
    }
  }

  void script(const Script& s, ScriptOutput& output) {
    for (const ConditionResponse& cr : s.blocks) {
      out += "IF\n";
      // Counts the triggers still to be indented as members of an OR. OR(2) followed by A, B and C
      // sets it to 2; A and B are indented by four spaces and bring it to 0, and C is back at two.
      long long pending_or = 0;
      for (const Trigger& t : cr.triggers) {
        if (pending_or > 0) {
          out += "    ";
          --pending_or;
        } else {
          out += "  ";
        }
        // OR(n) makes the next n triggers members of its group.
        if (Util::iequals(trigger(t).name, "OR")) pending_or += t.param1;
      }
      out += "THEN\n";
      for (const Response& r : cr.responses) {
        out += "  RESPONSE #";
        append_number(out, r.weight);
        out += '\n';
        for (const Action& a : r.actions) {
          out += "    ";
          action(a);
        }
      }
      out += "END\n\n";
      // Written in pieces of some size rather than block by block.
      if (out.size() >= 1 << 16) flush(output);
    }
  }

  // Clearing after the write lets script() flush part way and print_baf flush again at the end
  // without writing anything twice.
  void flush(ScriptOutput& output) {
    output.write(out);
    out.clear();
  }

 private:
  const Load::Game& game_;
  bool comments_;
  const StrrefRenderer& renderer_;
  std::string content_;
  // The tables asked for so far, by the name they were asked by.
  std::vector<std::pair<std::string, const IdsTable*>> tables_;

  // The table of IDS file `name` (in any case), as load_ids gives it.
  const IdsTable& table(std::string_view name) {
    // A linear search by the exact spelling asked for. Two spellings of one file get two entries,
    // both loaded under the upper-case name.
    for (const auto& [n, t] : tables_)
      if (n == name) return *t;
    const IdsTable& t = load_ids(game_, Util::upper(std::string(name)));
    // The pointer is kept for the printer's lifetime, so the table that load_ids returns must stay
    // in place that long. If the load throws, nothing is recorded and the next request tries
    // again.
    tables_.emplace_back(std::string(name), &t);
    return t;
  }

  // Appends the name of the last entry with number n in IDS file `file`, or n in decimal
  // (as ids_name_of_number gives it).
  void ids_name(std::string& to, std::string_view file, int32_t n) {
    const IdsTable* t;
    // A missing IDS file is no error here: the value is printed as a number, just as when the file
    // has no entry for it.
    try {
      t = &table(file);
    } catch (const Util::NotFound&) {
      append_number(to, n);
      return;
    }
    if (const IdsEntry* e = t->last_of_number(n)) to += e->name;
    else append_number(to, n);
  }
};

size_t string_params(const IdsEntry& e) {
  size_t n = 0;
  for (const Ids::IdsParam& p : e.params)
    if (p.kind == ArgKind::String) ++n;
  return n;
}

// Among the entries with number `id`, last-defined first, the first whose count of String
// parameters fits the texts, else the last-defined one.
const IdsEntry& resolve_in(const IdsTable& table, const char* what, int32_t id,
                           const std::string& string1, const std::string& string2) {
  // The map leads from a number to positions in entries, kept in the order of definition.
  auto it = table.by_number.find(id);
  if (it == table.by_number.end() || it->second.empty()) {
    Util::print_console_and_log("Cannot resolve %s 0x%x\n", what, static_cast<uint32_t>(id));
    throw Util::NotFound();
  }
  const std::vector<size_t>& indexes = it->second;
  for (auto i = indexes.rbegin(); i != indexes.rend(); ++i) {
    const IdsEntry& e = table.entries[*i];
    size_t n = string_params(e);
    // An entry without String parameters fits only if both texts are empty. One needs string1, and
    // two or more need both. With string1 "a" and string2 empty, an entry with one String
    // parameter fits, while those with none or two do not.
    bool fits = n == 0 ? string1.empty() && string2.empty()
                       : !string1.empty() && (n < 2 || !string2.empty());
    if (fits) return e;
  }
  // The list was found non-empty above, so there is a last entry to fall back on.
  return table.entries[indexes.back()];
}

}  // namespace

// Gives the choice that the printer makes, for callers outside it. An unknown number is logged and
// ends in NotFound.
const IdsEntry& resolve_trigger(const Load::Game& game, const Trigger& t) {
  return resolve_in(load_ids(game, "TRIGGER"), "trigger", t.id, t.string1, t.string2);
}

const IdsEntry& resolve_action(const Load::Game& game, const Action& a) {
  return resolve_in(load_ids(game, "ACTION"), "action", a.id, a.string1, a.string2);
}

// Any one non-zero field, identifier or name makes the actor present. The subrace counts here even
// for a game without subraces, although object() would not print it.
bool actor_is_present(const ScriptObject& o) {
  if (o.ea || o.general || o.race || o.subrace || o.class_id || o.specific || o.gender ||
      o.alignment || !o.name.empty())
    return true;
  for (int32_t id : o.identifiers)
    if (id) return true;
  return false;
}

// Returns the display text of the title, or the resource name itself when no title number is
// found, so the caller has something to print for any non-empty name.
std::string resource_title(const Load::Game& game, const std::string& resref,
                           const std::string& extension, size_t offset) {
  // A title comment only ever names a resource: a text shaped like a path (which a damaged
  // or hostile script may hold) is shown as it is, never opened.
  if (resref.empty() || resref.find_first_of("/\\") != std::string::npos ||
      resref.find("..") != std::string::npos)
    return resref;
  // A script names the same few creatures and items again and again: the game learns
  // their numbers (every lookup searches the override directories).
  std::optional<int32_t> n = Load::number_in_resource(game, resref, extension, offset);
  return n ? Tlk::tlk_display_one_line(game.dialog, *n) : resref;
}

void print_baf(const Load::Game& game, ScriptOutput& output, const BafItem& item,
               bool comments, const StrrefRenderer& strref_renderer) {
  BafPrinter p(game, comments, strref_renderer);
  try {
    if (const auto* w = std::get_if<WholeScript>(&item)) {
      p.script(w->script, output);
    } else if (const auto* al = std::get_if<ActionList>(&item)) {
      for (const Action& a : al->actions) p.action(a);
    } else if (const auto* tl = std::get_if<TriggerList>(&item)) {
      // Printed without indentation, and the returned entry is not used, so OR groups are not set
      // off here as they are in script().
      for (const Trigger& t : tl->triggers) p.trigger(t);
    }
  } catch (...) {
    p.flush(output);  // what was printed before the failure stays written
    throw;
  }
  p.flush(output);
}

}  // namespace Bcs
