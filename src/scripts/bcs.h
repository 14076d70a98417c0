// The script model shared by the BAF compiler and the decompiler, the BCS text format
// (reader and writer), and the BAF printer.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "foundation/output.h"
#include "foundation/parse.h"
#include "resources/ids.h"

namespace Load {
struct Game;
}

namespace Bcs {

struct Rect {
  int32_t a = -1, b = -1, c = -1, d = -1;
  bool operator==(const Rect&) const = default;
};

struct Point {
  int32_t x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// Who a trigger or an action refers to.  The first eight fields are the specifiers;
// identifiers[0] is innermost, identifiers[4] outermost, 0 meaning none.
struct ScriptObject {
  int32_t ea = 0;
  int32_t general = 0;
  int32_t race = 0;
  int32_t subrace = 0;
  int32_t class_id = 0;
  int32_t specific = 0;
  int32_t gender = 0;
  int32_t alignment = 0;
  std::array<int32_t, 5> identifiers{};
  std::string name;
  Rect rect;
  int32_t extra1 = 0;
  int32_t extra2 = 0;
  bool operator==(const ScriptObject&) const = default;
};

struct Trigger {
  int32_t id = 0;
  bool negated = false;
  int32_t param1 = 0;
  int32_t param2 = 0;
  std::string string1;
  std::string string2;
  ScriptObject object;
  int32_t param3 = 0;
  bool operator==(const Trigger&) const = default;
};

struct Action {
  int32_t id = 0;
  ScriptObject actor;  // the ActionOverride object; empty when there is none
  ScriptObject object1;
  ScriptObject object2;
  int32_t param1 = 0;
  Point point;
  int32_t param2 = 0;
  int32_t param3 = 0;
  std::string string1;
  std::string string2;
  bool operator==(const Action&) const = default;
};

struct Response {
  int32_t weight = 0;
  std::vector<Action> actions;
  bool operator==(const Response&) const = default;
};

struct ConditionResponse {
  std::vector<Trigger> triggers;
  std::vector<Response> responses;
  bool operator==(const ConditionResponse&) const = default;
};

struct Script {
  std::vector<ConditionResponse> blocks;
  bool operator==(const Script&) const = default;
};

// Where a printer writes: an open file (written as produced) or a text buffer.
class ScriptOutput {
 public:
  explicit ScriptOutput(Util::Output& file) : file_(&file) {}
  explicit ScriptOutput(std::string& buffer) : buffer_(&buffer) {}
  void write(std::string_view text);
  void printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

 private:
  Util::Output* file_ = nullptr;
  std::string* buffer_ = nullptr;
};

// ---- empty values and scoped variables ----------------------------------------------
Rect empty_rect();
ScriptObject empty_object();
// True for the action and trigger numbers that keep a scope and a variable name joined
// in string1.
bool has_scoped_variable(int32_t number);
// (name, scope): the first six characters are the scope, the rest the name; a text
// shorter than six characters is all scope.
std::pair<std::string, std::string> split_scope(const std::string& text);

// ---- BCS text -----------------------------------------------------------------------
// Writes `script` as BCS text; the game decides the object form (13 numbers with
// SUBRACE.IDS, 12 without).
void print_bcs(const Load::Game& game, ScriptOutput& output, const Script& script);
// The same text written block by block, for a script compiled one block at a time: "SC"
// first, each block as it comes, "SC" again by `finish`.
class BcsStream {
 public:
  BcsStream(bool has_subrace, ScriptOutput& output);
  void block(const ConditionResponse& cr);
  void finish();

 private:
  bool has_subrace_;
  ScriptOutput& output_;
  std::string buffer_;  // the text of one block, its room kept for the next
};
void print_bcs(bool has_subrace, ScriptOutput& output, const Script& script);

// Reads BCS text from a lexer whose parse context the caller has pushed (the parse
// driver does): errors are reported in the one format and raise the parse failure.
// Well-formed text is read directly; anything else goes to the grammar.
Script parse_bcs(Util::LexBuffer& lexer);
// The same through the grammar alone.
Script parse_bcs_with_grammar(Util::LexBuffer& lexer);
// The script of `text` when the grammar reads it without a word (no error, no warning);
// nothing otherwise.  Reports nothing and needs no parse context.
std::optional<Script> read_well_formed_bcs(std::string_view text);
// Reads BCS text held in memory under `name`, through the parse driver
// ("parsing .bcs files").
Script read_bcs_text(const std::string& name, std::string text);

// ---- argument values ----------------------------------------------------------------
struct IntValue {
  int32_t value = 0;
};
struct StringValue {
  std::string value;
};
struct ObjectValue {
  ScriptObject value;
};
struct PointValue {
  Point value;
};
using ArgValue = std::variant<IntValue, StringValue, ObjectValue, PointValue>;

// ---- the BAF printer ----------------------------------------------------------------
struct WholeScript {
  Script script;
};
struct ActionList {
  std::vector<Action> actions;
};
struct TriggerList {
  std::vector<Trigger> triggers;
};
using BafItem = std::variant<WholeScript, ActionList, TriggerList>;

// Renders an integer argument that holds a string reference.
using StrrefRenderer = std::function<std::string(int32_t)>;

// Prints `item` as BAF source.  With `comments` the game's texts behind string references
// and resource names follow as // comments.  Text written before a failure stays written.
void print_baf(const Load::Game& game, ScriptOutput& output, const BafItem& item,
               bool comments, const StrrefRenderer& strref_renderer = nullptr);

// The TRIGGER.IDS / ACTION.IDS entry used to print an item: among the entries with its
// number, last-defined first, the first whose count of String parameters fits its texts.
// An unknown number prints "Cannot resolve trigger 0x%lx\n" (or action) and fails with
// Not_found.
const Ids::IdsEntry& resolve_trigger(const Load::Game& game, const Trigger& trigger);
const Ids::IdsEntry& resolve_action(const Load::Game& game, const Action& action);

// True when any specifier or identifier is non-zero or the name is not empty.
bool actor_is_present(const ScriptObject& object);

// The displayed name of resource RESREF.EXT: the string at `offset` of its contents, or
// the resource name itself when it cannot be read.
std::string resource_title(const Load::Game& game, const std::string& resref,
                           const std::string& extension, size_t offset);

}  // namespace Bcs
