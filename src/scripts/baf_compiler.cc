/*
 * Turns parsed trigger and action syntax into script records with numeric ids and typed fields.
 * compile_trigger and compile_action share one path: entry_of finds the signature, match_args
 * converts the written arguments into a pool of kind and value pairs, report_unheld names those
 * beyond the record's room, join_scoped_variable merges two strings where the id calls for it, and
 * the take functions drain the pool into fields. Each take removes what it returns, so the order
 * of these steps matters. The lexer buffer is passed along to place messages; no token is read
 * here.
 */
#include "scripts/baf_compiler.h"

#include <array>

#include "foundation/failure.h"
#include "foundation/format.h"
#include "foundation/integers.h"
#include "foundation/log.h"
#include "resources/load.h"
#include "strings/strings.h"

namespace Bafparser {

namespace {

using Ids::ArgKind;
using Ids::IdsParam;

// A message in the parse-error format after which compilation goes on.
void report_recovering(Util::LexBuffer& lb, const std::string& message) {
  // Reporting throws the parse error as well as showing it; swallowing just that type lets the
  // caller carry on with a substitute value, while other exceptions still pass through.
  try {
    Util::report_parse_error(lb, "PARSE", message);
  } catch (const Util::ParseError&) {
  }
}

// Ends the parse. Being noreturn, it also closes the String, Integer and Point cases of `convert`,
// which would otherwise run on into the next case.
[[noreturn]] void mismatch(Util::LexBuffer& lb, const IdsParam& p, const std::string& name) {
  Util::parser_error(
      lb, Util::format("Type mismatch in \"%s\" argument of [%s].\n\tExpecting type \"%s\".",
                       p.name.c_str(), name.c_str(), Ids::arg_kind_name(p.kind)));
}

void recover_mismatch(Util::LexBuffer& lb, const IdsParam& p, const std::string& name) {
  report_recovering(lb, Util::format(
      "Type mismatch in \"%s\" argument of [%s].\n\tExpecting type \"%s\". Recovering.",
      p.name.c_str(), name.c_str(), Ids::arg_kind_name(p.kind)));
}

// Keeps the low 32 bits, so a number written unsigned gets its signed twin: 4294967295 becomes -1.
int32_t to_int32(long long v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// A name standing for a number of IDS file `file`: its entry, else the name read as a
// number, else 0 after a message.
int32_t constant_lookup(Util::LexBuffer& lb, const Load::Game& game, const std::string& name,
                        const std::string& s, const std::string& file) {
  // The IDS entry is tried first, so an entry whose name looks like a number wins over the number
  // itself. A Util::Error from the lookup just moves on to the next reading.
  try {
    return Bcs::ids_number_of_name(game, file, s);
  } catch (const Util::Error&) {
  }
  if (std::optional<long long> v = Util::parse_integer(s)) return to_int32(*v);
  report_recovering(lb, Util::format("[%s] argument [%s] not found in [%s.IDS]", name.c_str(),
                                 s.c_str(), file.c_str()));
  return 0;
}

// The field and IDS file of specifier position p.
struct SpecSlot {
  // A pointer to member lets one loop in `assign_specifiers` write whichever field belongs to a
  // position.
  int32_t Bcs::ScriptObject::*field;
  const char* ids_file;
};
constexpr std::array<SpecSlot, 7> specs_plain{{
    {&Bcs::ScriptObject::ea, "EA"},
    {&Bcs::ScriptObject::general, "GENERAL"},
    {&Bcs::ScriptObject::race, "RACE"},
    {&Bcs::ScriptObject::class_id, "CLASS"},
    {&Bcs::ScriptObject::specific, "SPECIFIC"},
    {&Bcs::ScriptObject::gender, "GENDER"},
    {&Bcs::ScriptObject::alignment, "ALIGN"},
}};
constexpr std::array<SpecSlot, 8> specs_subrace{{
    {&Bcs::ScriptObject::ea, "EA"},
    {&Bcs::ScriptObject::general, "GENERAL"},
    {&Bcs::ScriptObject::race, "RACE"},
    {&Bcs::ScriptObject::subrace, "SUBRACE"},
    {&Bcs::ScriptObject::class_id, "CLASS"},
    {&Bcs::ScriptObject::specific, "SPECIFIC"},
    {&Bcs::ScriptObject::gender, "GENDER"},
    {&Bcs::ScriptObject::alignment, "ALIGNMNT"},
}};

// Fills fields from the left. Positions not written keep what `o` already held, which is the empty
// object when called through `build_object`. A number is stored as it is, without checking it
// against the IDS file.
void assign_specifiers(Util::LexBuffer& lb, const Load::Game& game, Bcs::ScriptObject& o,
                       const Specifiers& s) {
  const SpecSlot* slots = game.has_subrace ? specs_subrace.data() : specs_plain.data();
  size_t count = game.has_subrace ? specs_subrace.size() : specs_plain.size();
  for (size_t p = 0; p < s.items.size(); ++p) {
    if (const SpecifierNumber* n = std::get_if<SpecifierNumber>(&s.items[p])) {
      if (p >= count) throw Util::Failure("assign to unknown bracket position");
      o.*(slots[p].field) = n->n;
    } else {
      const std::string& name = std::get<SpecifierName>(s.items[p]).name;
      if (p >= count)
        throw Util::Failure(Util::format("Don't know what to do with the %dth specifier",
                                         static_cast<int>(p)));
      int32_t v;
      // Just an absent name becomes a parse error that names the IDS file; other failures of the
      // lookup reach the caller unchanged.
      try {
        v = Bcs::ids_number_of_name(game, slots[p].ids_file, name);
      } catch (const Util::NotFound&) {
        Util::parser_error(lb, Util::format("unknown object %s specifier [%s]", slots[p].ids_file,
                                        name.c_str()));
      }
      o.*(slots[p].field) = v;
    }
  }
}

// Builds `arg` into `o`, `counter` being the identifier position counter.
void fill_object(Util::LexBuffer& lb, const Load::Game& game, Bcs::ScriptObject& o, int& counter,
                 const BafArg& arg) {
  if (const Symbol* s = std::get_if<Symbol>(&arg)) {
    // A plain name takes slot 0, and the counter drops from 4 to 3 so that a name wrapped around
    // it goes to slot 4 - 3 = 1. Text and specifiers use no slot and leave the counter alone, so
    // the first name around them gets slot 0.
    o.identifiers[0] = Bcs::ids_number_of_name(game, "OBJECT", s->name);
    --counter;
  } else if (const Text* t = std::get_if<Text>(&arg)) {
    o.name = t->s;
  } else if (const Specifiers* sp = std::get_if<Specifiers>(&arg)) {
    assign_specifiers(lb, game, o, *sp);
  } else if (std::holds_alternative<NameUnion>(arg)) {
    throw Util::Failure("names joined by | are no object");
  } else if (const Number* n = std::get_if<Number>(&arg)) {
    // Reached for a number inside a call, such as A(5): `convert` stops a bare number earlier but
    // does not look inside calls.
    Util::parser_error(lb, Util::format(
        "expecting compound object specifier or [bracket.object.specifier], got integer %ld",
        static_cast<long>(n->n)));
  } else {
    // Names are looked up outermost first, then the innermost argument is built, then
    // the names are stored from the inside out.
    const Call& c = std::get<Call>(arg);
    // `names` runs from the innermost call outwards. For A(B(C)) it holds B, A with C as the inner
    // argument, and the identifiers become C, B, A in slots 0, 1, 2.
    std::vector<int32_t> values(c.names.size());
    // Testing before decrementing lets the unsigned index end at 0 without wrapping, and copes
    // with an empty list.
    for (size_t i = c.names.size(); i-- > 0;)
      values[i] = Bcs::ids_number_of_name(game, "OBJECT", c.names[i]);
    fill_object(lb, game, o, counter, *c.inner);  // never a call: no deeper recursion
    for (int32_t v : values) {
      // Slots run from 0 to 4, so a plain inner name leaves room for four names around it, and
      // text or specifiers for five. The check must come before the store, which would otherwise
      // write past the slots.
      int pos = 4 - counter;
      if (pos < 0 || pos > 4) throw Util::Failure("assign to unknown compound position");
      o.identifiers[pos] = v;
      --counter;
    }
  }
}

// Gives a value whose type matches `p.kind`, or does not return. `take` relies on that pairing
// when it unpacks the pool.
Bcs::ArgValue convert(Util::LexBuffer& lb, const Load::Game& game, const std::string& name,
                      const BafArg& arg, const IdsParam& p) {
  switch (p.kind) {
    case ArgKind::Object:
      if (std::holds_alternative<Number>(arg) || std::holds_alternative<NameUnion>(arg))
        mismatch(lb, p, name);
      return Bcs::ObjectValue{build_object(lb, game, arg)};
    case ArgKind::String:
      // A name without quotes is mended: after the message, its spelling serves as the string.
      if (const Symbol* s = std::get_if<Symbol>(&arg)) {
        recover_mismatch(lb, p, name);
        return Bcs::StringValue{s->name};
      }
      if (const Text* t = std::get_if<Text>(&arg)) return Bcs::StringValue{t->s};
      mismatch(lb, p, name);
    case ArgKind::Integer:
      if (const Number* n = std::get_if<Number>(&arg)) return Bcs::IntValue{n->n};
      if (const Symbol* s = std::get_if<Symbol>(&arg)) {
        // With no IDS file there is nothing to look the name up in, so this ends the parse instead
        // of falling back to 0.
        if (p.ids_file.empty()) mismatch(lb, p, name);
        return Bcs::IntValue{constant_lookup(lb, game, name, s->name, p.ids_file)};
      }
      if (const NameUnion* u = std::get_if<NameUnion>(&arg)) {
        if (p.ids_file.empty()) mismatch(lb, p, name);
        // The bits are combined unsigned: names standing for 1 and 4 give 5. A name that is not
        // found adds 0 after its message, and the others still count.
        uint32_t bits = 0;
        for (const std::string& s : u->names)
          bits |= static_cast<uint32_t>(constant_lookup(lb, game, name, s, p.ids_file));
        return Bcs::IntValue{static_cast<int32_t>(bits)};
      }
      // Quoted text works like a name when the parameter has an IDS file. Without one it is read
      // as a number, and text that is no number gives 0 with no message.
      if (const Text* t = std::get_if<Text>(&arg)) {
        if (!p.ids_file.empty())
          return Bcs::IntValue{constant_lookup(lb, game, name, t->s, p.ids_file)};
        std::optional<long long> v = Util::parse_integer(t->s);
        return Bcs::IntValue{v ? to_int32(*v) : 0};
      }
      if (const Specifiers* sp = std::get_if<Specifiers>(&arg)) {
        // A single name in brackets is the same as the bare name; a number in brackets, or several
        // items, is a mismatch.
        if (sp->items.size() == 1 && std::holds_alternative<SpecifierName>(sp->items[0]) &&
            !p.ids_file.empty())
          return Bcs::IntValue{constant_lookup(
              lb, game, name, std::get<SpecifierName>(sp->items[0]).name, p.ids_file)};
      }
      mismatch(lb, p, name);
    case ArgKind::Point:
      if (const Specifiers* sp = std::get_if<Specifiers>(&arg)) {
        // A point shares the bracket syntax of specifiers but takes exactly two numbers: [120.45]
        // gives 120 and 45, in that order.
        if (sp->items.size() == 2 && std::holds_alternative<SpecifierNumber>(sp->items[0]) &&
            std::holds_alternative<SpecifierNumber>(sp->items[1]))
          return Bcs::PointValue{{std::get<SpecifierNumber>(sp->items[0]).n,
                                  std::get<SpecifierNumber>(sp->items[1]).n}};
      }
      mismatch(lb, p, name);
    case ArgKind::Action:
      break;
  }
  mismatch(lb, p, name);
}

// Takes the first value of `kind` out of the pool; `fallback` when there is none.
template <typename V>
V take(ArgPool& pool, ArgKind kind, V fallback) {
  // Removing the value makes the next call for the same kind return the following one, so repeated
  // calls hand out arguments in written order. Other kinds keep their places, and the fallback
  // fills fields for which nothing was written.
  for (auto it = pool.begin(); it != pool.end(); ++it) {
    if (it->first == kind) {
      // Must be moved out before the erase, which destroys the element and invalidates `it`.
      V v = std::get<V>(std::move(it->second));
      pool.erase(it);
      return v;
    }
  }
  return fallback;
}

int32_t take_int(ArgPool& pool) { return take(pool, ArgKind::Integer, Bcs::IntValue{0}).value; }
std::string take_string(ArgPool& pool) {
  return take(pool, ArgKind::String, Bcs::StringValue{}).value;
}
Bcs::ScriptObject take_object(ArgPool& pool) {
  return take(pool, ArgKind::Object, Bcs::ObjectValue{Bcs::empty_object()}).value;
}
Bcs::Point take_point(ArgPool& pool) { return take(pool, ArgKind::Point, Bcs::PointValue{}).value; }

// A written variable name and scope become one text, scope first, in front of the pool.
void join_scoped_variable(int32_t number, ArgPool& pool) {
  // The name is written before the scope: "x", "GLOBAL" becomes "GLOBALx". Going in at the front
  // makes it the first string taken, ahead of any further strings.
  if (!Bcs::has_scoped_variable(number)) return;
  std::string var = take_string(pool);
  std::string scope = take_string(pool);
  pool.insert(pool.begin(), {ArgKind::String, Bcs::StringValue{scope + var}});
}

// How many values of each kind (in ArgKind order: Object, Action, Point, String, Integer)
// the fields of a trigger and of an action hold.
using Room = std::array<int, 5>;
// These counts must agree with the take calls in `compile_trigger` and `compile_action`; a field
// added there needs its room raised here, or its argument is reported as unheld.
constexpr Room trigger_room = {1, 0, 0, 2, 3};
constexpr Room action_room = {2, 0, 1, 2, 3};

// Names every written argument that no field of the record holds: those of a kind beyond
// the record's room for it.  A scoped variable's name and scope share one string field.
void report_unheld(Util::LexBuffer& lb, const std::string& name, size_t written,
                   const std::vector<IdsParam>& params, Room room, bool scoped_variable,
                   const char* record) {
  // `room` is a copy, so the extra string counts for this call alone.
  if (scoped_variable) room[static_cast<size_t>(ArgKind::String)] += 1;
  // Stops at the shorter list, since `match_args` has already reported a difference in length.
  // With room for one object, a second object argument is the one named.
  for (size_t i = 0; i < written && i < params.size(); ++i) {
    int& left = room[static_cast<size_t>(params[i].kind)];
    if (left > 0) {
      --left;
      continue;
    }
    report_recovering(lb, Util::format("No field of %s holds argument [%s] of [%s]. Recovering.",
                                   record, params[i].name.c_str(), name.c_str()));
  }
}

const Ids::IdsEntry& entry_of(Util::LexBuffer& lb, const Load::Game& game, const char* ids,
                              const std::string& name) {
  try {
    return Bcs::ids_entry_of_name(game, ids, name);
  } catch (const Util::NotFound&) {
    Util::parser_error(lb, Util::format("[%s] not found in %s.IDS", name.c_str(), ids));
  }
}

}  // namespace

// Pairs up to the shorter list. Missing arguments leave the pool short, so their fields get the
// fallbacks of `take`; surplus ones are never converted and cause no message of their own beyond
// the one here.
ArgPool match_args(Util::LexBuffer& lb, const Load::Game& game, const std::string& name,
                   const std::vector<BafArg>& args, const std::vector<IdsParam>& params) {
  ArgPool pool;
  pool.reserve(params.size());
  size_t i = 0;
  for (;; ++i) {
    bool more_args = i < args.size(), more_params = i < params.size();
    if (!more_args && !more_params) break;
    if (!more_args) {
      report_recovering(lb,
                        Util::format("Not enough arguments to [%s]. Recovering.", name.c_str()));
      break;
    }
    if (!more_params) {
      report_recovering(lb, Util::format("Too many arguments to [%s]. Recovering.", name.c_str()));
      break;
    }
    pool.emplace_back(params[i].kind, convert(lb, game, name, args[i], params[i]));
  }
  return pool;
}

Bcs::ScriptObject build_object(Util::LexBuffer& lb, const Load::Game& game, const BafArg& arg) {
  Bcs::ScriptObject o = Bcs::empty_object();
  // The next free identifier slot is 4 minus this counter, so it starts at slot 0.
  int counter = 4;
  fill_object(lb, game, o, counter, arg);
  return o;
}

const Load::Game& game_to_compile_against(Util::LexBuffer& lb, const Load::Game* game) {
  if (!game) Util::parser_error(lb, "no game loaded");
  return *game;
}

Bcs::Trigger compile_trigger(Util::LexBuffer& lb, const Load::Game& game, bool negated,
                             const std::string& name, const std::vector<BafArg>& args) {
  const Ids::IdsEntry& e = entry_of(lb, game, "TRIGGER", name);
  ArgPool pool = match_args(lb, game, name, args, e.params);
  report_unheld(lb, name, args.size(), e.params, trigger_room, Bcs::has_scoped_variable(e.number),
                "a trigger");
  join_scoped_variable(e.number, pool);
  Bcs::Trigger t;
  // Just the order among takes of one kind matters: the first integer written becomes `param1`,
  // the second `param2`, and the third waits in the pool for `param3`.
  t.param1 = take_int(pool);
  t.param2 = take_int(pool);
  t.string1 = take_string(pool);
  t.string2 = take_string(pool);
  t.object = take_object(pool);
  t.id = e.number;
  t.negated = negated;
  t.param3 = take_int(pool);  // the third integer of the later games' triggers
  return t;
}

Bcs::Action compile_action(Util::LexBuffer& lb, const Load::Game& game, const std::string& name,
                           const std::vector<BafArg>& args) {
  const Ids::IdsEntry& e = entry_of(lb, game, "ACTION", name);
  ArgPool pool = match_args(lb, game, name, args, e.params);
  report_unheld(lb, name, args.size(), e.params, action_room, Bcs::has_scoped_variable(e.number),
                "an action");
  join_scoped_variable(e.number, pool);
  Bcs::Action a;
  // The first object argument goes to `object1` and the second to `object2`; neither is the actor,
  // which stays empty unless `apply_action_override` sets it.
  a.object1 = take_object(pool);
  a.object2 = take_object(pool);
  a.param1 = take_int(pool);
  a.point = take_point(pool);
  a.param2 = take_int(pool);
  a.param3 = take_int(pool);
  a.string1 = take_string(pool);
  a.string2 = take_string(pool);
  a.id = e.number;
  a.actor = Bcs::empty_object();
  return a;
}

Bcs::Action apply_action_override(Util::LexBuffer& lb, const Load::Game& game,
                                  const BafArg& actor_arg, Bcs::Action action) {
  // Treating the actor as the single argument of a one-parameter signature gives it the same
  // checks and messages as any object argument, so a number is refused as a mismatch.
  static const std::vector<IdsParam> actor_param{{ArgKind::Object, "Actor", ""}};
  ArgPool pool = match_args(lb, game, "ActionOverride", {actor_arg}, actor_param);
  action.actor = take_object(pool);
  return action;
}

int32_t resolve_game_text(Util::LexBuffer& lb, const Strings::Resolver* resolving,
                          const std::string& male_text, const std::string& male_sound,
                          const std::string& female_text, const std::string& female_sound) {
  if (!resolving)
    Util::parser_error(lb, Util::format("unable to resolve TLK string ~%s~", male_text.c_str()));
  return Strings::resolve_string(
      resolving->strings, resolving->game,
      Strings::local_string(male_text, male_sound, female_text, female_sound));
}

int32_t resolve_translation_ref(Util::LexBuffer& lb, const Strings::Resolver* resolving,
                                int32_t n) {
  if (!resolving)
    Util::parser_error(lb, 
        Util::format("unable to resolve translation string @%ld", static_cast<long>(n)));
  std::optional<Strings::StringSource> found = Strings::find_translation(resolving->strings, n);
  if (!found) {
    // Unlike the case without a resolver, this prints its own message and throws NotFound, so it
    // does not take the parse-error format with a place in the source.
    Util::print_console_and_log("ERROR: No translation provided for @%d\n", n);
    throw Util::NotFound();
  }
  return Strings::resolve_string(resolving->strings, resolving->game, *found);
}

}  // namespace Bafparser
