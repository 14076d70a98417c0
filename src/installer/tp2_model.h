// The installer's model of a TP2 file (one mod: its backup directory, author, flags,
// languages and components, each a list of actions with their patches, conditions and
// expressions) and of the install log, with the grammar entries that build them.
//
// Texts are kept exactly as lexed unless a field says otherwise.  String values (texts
// shown to the player or written to the string table) are `Strings::StringSource`s: #N, @N
// and literal texts are kept as written and resolved when the action runs; !N sets the
// string table entry while parsing, as it does in D files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "foundation/parse.h"
#include "strings/strings.h"

namespace Dparser {
struct LiteralCollection;
}

namespace Tp {

// A copyable owning pointer, for the recursive parts of the model.
template <typename T>
class Box {
 public:
  Box(T value) : p_(std::make_unique<T>(std::move(value))) {}  // NOLINT: implicit on purpose
  Box(const Box& o) : p_(std::make_unique<T>(*o.p_)) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& o) {
    if (this != &o) p_ = std::make_unique<T>(*o.p_);
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  ~Box() = default;
  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  bool operator==(const Box& o) const { return *p_ == *o.p_; }

 private:
  std::unique_ptr<T> p_;
};

// ---- expressions ----------------------------------------------------------------------
// Offsets, values and IF_EVAL conditions.  Atoms stay texts: they are read as integers
// after variable substitution, when the expression is evaluated.

struct Tp2Expr;

struct ExprAtom {
  std::string text;
  bool operator==(const ExprAtom&) const = default;
};
struct ExprNot {
  Box<Tp2Expr> operand;
  bool operator==(const ExprNot&) const = default;
};
enum class ExprOp {
  Add, Sub, Mul, Div, Equal, And, Or, Greater, GreaterEqual, Less, LessEqual
};
struct ExprBinary {
  ExprOp op;
  Box<Tp2Expr> left;
  Box<Tp2Expr> right;
  bool operator==(const ExprBinary&) const = default;
};

struct Tp2Expr {
  std::variant<ExprAtom, ExprNot, ExprBinary> v;
  bool operator==(const Tp2Expr&) const = default;
};

// ---- conditions of ACTION_IF ----------------------------------------------------------

struct Tp2Condition;

struct CondAnd {
  Box<Tp2Condition> left;
  Box<Tp2Condition> right;
  bool operator==(const CondAnd&) const = default;
};
struct CondOr {
  Box<Tp2Condition> left;
  Box<Tp2Condition> right;
  bool operator==(const CondOr&) const = default;
};
struct CondNot {
  Box<Tp2Condition> operand;
  bool operator==(const CondNot&) const = default;
};
struct FileExists {
  std::string path;
  bool operator==(const FileExists&) const = default;
};
struct FileExistsInGame {
  std::string name;
  bool operator==(const FileExistsInGame&) const = default;
};
struct FileSize {
  std::string path;
  int32_t size = 0;
  bool operator==(const FileSize&) const = default;
};
struct FileContains {
  std::string path;
  std::string pattern;  // case-insensitive regular expression
  bool operator==(const FileContains&) const = default;
};

struct Tp2Condition {
  std::variant<FileExists, FileExistsInGame, FileSize, FileContains, CondAnd, CondOr, CondNot> v;
  bool operator==(const Tp2Condition&) const = default;
};

// ---- copy conditions (COPY, APPEND, APPEND_COL) ---------------------------------------

struct IfContains {  // IF: the contents contain the text literally
  std::string text;
  bool operator==(const IfContains&) const = default;
};
struct Unless {  // UNLESS
  std::string text;
  bool operator==(const Unless&) const = default;
};
struct IfSizeIs {  // IF_SIZE_IS
  int32_t size = 0;
  bool operator==(const IfSizeIs&) const = default;
};
struct IfEval {  // IF_EVAL
  Tp2Expr expr;
  bool operator==(const IfEval&) const = default;
};
using CopyCondition = std::variant<IfContains, Unless, IfSizeIs, IfEval>;

// ---- patches --------------------------------------------------------------------------

struct Say {
  std::string where;  // a symbolic location name or an integer text
  Strings::StringSource value;
  bool operator==(const Say&) const = default;
};
struct Replace {  // every literal occurrence of `text` becomes the value's string number
  std::string text;
  Strings::StringSource value;
  bool operator==(const Replace&) const = default;
};
// Every match of the pattern `text` becomes `replacement`, whose \0..\9 stand for groups;
// variables are substituted into both first.
struct ReplaceTextually {
  std::string text;
  std::string replacement;
  bool operator==(const ReplaceTextually&) const = default;
};
struct ReplaceBcsBlock {
  std::string old_file;
  std::string new_file;
  bool operator==(const ReplaceBcsBlock&) const = default;
};
// WRITE_BYTE (width 1), WRITE_SHORT (2), WRITE_LONG (4).
struct WriteInt {
  int width = 1;
  Tp2Expr offset;
  Tp2Expr value;
  bool operator==(const WriteInt&) const = default;
};
// READ_BYTE (width 1, unsigned), READ_SHORT (2, unsigned), READ_LONG (4, signed).
struct ReadInt {
  int width = 1;
  Tp2Expr offset;
  std::string variable;
  bool operator==(const ReadInt&) const = default;
};
struct WriteAscii {
  Tp2Expr offset;
  std::string text;
  bool operator==(const WriteAscii&) const = default;
};
struct InsertBytes {
  Tp2Expr offset;
  Tp2Expr count;
  bool operator==(const InsertBytes&) const = default;
};
struct DeleteBytes {
  Tp2Expr offset;
  Tp2Expr count;
  bool operator==(const DeleteBytes&) const = default;
};

using Tp2Patch = std::variant<Say, Replace, ReplaceTextually, ReplaceBcsBlock, WriteInt,
                              ReadInt, WriteAscii, InsertBytes, DeleteBytes>;

// ---- actions --------------------------------------------------------------------------

struct Tp2Action;

// COPY (existing false), COPY_EXISTING (existing), COPY_EXISTING_REGEXP (existing, regexp).
struct Copy {
  bool existing = false;
  bool regexp = false;
  std::vector<std::pair<std::string, std::string>> pairs;  // (source, destination)
  std::vector<Tp2Patch> patches;
  std::vector<CopyCondition> conditions;
  bool operator==(const Copy&) const = default;
};
struct CopyRandom {
  std::vector<std::string> files;
  std::vector<Tp2Patch> patches;
  bool operator==(const CopyRandom&) const = default;
};
struct RandomSeed {
  int32_t seed = 0;
  bool operator==(const RandomSeed&) const = default;
};
struct Compile {
  std::vector<std::string> files;
  std::vector<std::string> using_tra;  // USING
  bool operator==(const Compile&) const = default;
};
struct Mkdir {
  std::vector<std::string> dirs;
  bool operator==(const Mkdir&) const = default;
};
struct RequireFile {
  std::string file;
  Strings::StringSource message;
  bool operator==(const RequireFile&) const = default;
};
struct ForbidFile {
  std::string file;
  Strings::StringSource message;
  bool operator==(const ForbidFile&) const = default;
};
struct Append {
  std::string file;
  std::string text;
  std::vector<CopyCondition> conditions;
  bool operator==(const Append&) const = default;
};
struct AppendCol {
  std::string file;
  std::vector<std::string> columns;  // split at blanks and tabs, each "$" made empty
  std::vector<CopyCondition> conditions;
  bool operator==(const AppendCol&) const = default;
};
// EXTEND_TOP (top) and EXTEND_BOTTOM, each also as _REGEXP.
struct Extend {
  bool top = false;
  bool regexp = false;
  std::string script;
  std::string source;
  std::vector<Tp2Patch> patches;
  std::vector<std::string> using_tra;
  bool operator==(const Extend&) const = default;
};
struct AtExit {
  std::string command;
  bool operator==(const AtExit&) const = default;
};
struct AtInteractiveExit {
  std::string command;
  bool operator==(const AtInteractiveExit&) const = default;
};
struct AtUninstall {
  std::string command;
  bool operator==(const AtUninstall&) const = default;
};
struct AtInteractiveUninstall {
  std::string command;
  bool operator==(const AtInteractiveUninstall&) const = default;
};

// ADD_KIT: its fourteen texts (numbered by their place after the keyword in comments) and
// three string values, in the order the action uses them.
struct KitDefinition {
  std::string name;             // 1
  std::string clasweap;         // 2: line for CLASWEAP.2DA
  std::string weapprof;         // 3: words for WEAPPROF.2DA
  std::string abclasrq;         // 4
  std::string abclsmod;         // 5
  std::string abdcdsrq;         // 6
  std::string abdcscrq;         // 7
  std::string dualclas;         // 9
  std::string alignmnt;         // 8
  std::string kit_file;         // 10: file copied to override
  std::string include_in;       // 11: names of further tables
  Strings::StringSource lower;       // after the first SAY
  Strings::StringSource mixed;       // after the second
  Strings::StringSource help;        // after the third
  std::string kitlist_tail;     // 12: end of the KITLIST.2DA line
  std::vector<std::string> stweap;  // 14: split at blanks and tabs, each "$" made empty
  std::string abbreviation;     // 13: for LUABBR.2DA
  bool operator==(const KitDefinition&) const = default;
};
struct AddKit {
  KitDefinition kit;
  bool operator==(const AddKit&) const = default;
};
struct AddMusic {
  std::string music_name;
  std::string music_file;
  bool operator==(const AddMusic&) const = default;
};
struct StringSet {
  std::string target;
  Strings::StringSource value;
  bool operator==(const StringSet&) const = default;
};
struct Fail {
  Strings::StringSource message;
  bool operator==(const Fail&) const = default;
};
struct Print {
  Strings::StringSource message;
  bool operator==(const Print&) const = default;
};
struct ActionIf {
  Tp2Condition condition;
  std::vector<Tp2Action> then_actions;
  std::vector<Tp2Action> else_actions;  // empty without ELSE
  bool operator==(const ActionIf&) const = default;
};
struct Uninstall {
  std::string tp2_file;
  int32_t component = 0;
  bool operator==(const Uninstall&) const = default;
};

struct Tp2Action {
  std::variant<Copy, CopyRandom, RandomSeed, Compile, Mkdir, RequireFile, ForbidFile, Append,
               AppendCol, Extend, AtExit, AtInteractiveExit, AtUninstall,
               AtInteractiveUninstall, AddKit, AddMusic, StringSet, Fail, Print, ActionIf,
               Uninstall>
      v;
  bool operator==(const Tp2Action&) const = default;
};

// ---- the file -------------------------------------------------------------------------

struct AutoTra {
  std::string path;  // "%s" stands for the language directory
  bool operator==(const AutoTra&) const = default;
};
struct MenuStyle {
  std::string style;
  bool operator==(const MenuStyle&) const = default;
};
struct AskEveryComponent {
  bool operator==(const AskEveryComponent&) const = default;
};
struct Always {
  std::vector<Tp2Action> actions;
  bool operator==(const Always&) const = default;
};
using Tp2Flag = std::variant<AutoTra, MenuStyle, AskEveryComponent, Always>;

struct Tp2Language {
  std::string name;       // shown in the language menu
  std::string directory;  // stands for "%s" in AUTO_TRA and USING paths
  std::vector<std::string> tra_files;
  bool operator==(const Tp2Language&) const = default;
};

struct Tp2Component {
  Strings::StringSource name;
  std::vector<Tp2Action> actions;
  bool operator==(const Tp2Component&) const = default;
};

struct Tp2File {
  std::string backup_dir;
  std::string author;
  std::vector<Tp2Flag> flags;
  std::vector<Tp2Language> languages;      // position = language number
  std::vector<Tp2Component> components;    // position = component number
  std::vector<std::string> allow_missing;  // upper-cased
  bool operator==(const Tp2File&) const = default;
};

// ---- the install log ------------------------------------------------------------------

enum class InstallState { Installed, Temporarily_Uninstalled, Permanently_Uninstalled };

struct InstallLogEntry {
  std::string tp2_file;
  int32_t language = 0;
  int32_t component = 0;
  InstallState state = InstallState::Installed;
  bool operator==(const InstallLogEntry&) const = default;
};

// ---- grammar entries ------------------------------------------------------------------
// Both read from `lb` through the shared lexer; the current parse context must describe
// `lb` (the parse driver pushes it).  Syntax errors and integers that are not integers
// ("Not An Integer") are parse errors reported in the one format.

// A forced !N sets its string in the table of `resolving` at once (without one it fails).
Tp2File parse_tp2(Util::LexBuffer& lb, const Strings::Resolver* resolving);
// The same, its literal texts collected into `literals` (forced references then change no
// string).
Tp2File parse_tp2_collecting(Util::LexBuffer& lb, Dparser::LiteralCollection& literals);
// Entries in file order, each Installed, their paths as written.
std::vector<InstallLogEntry> parse_install_log(Util::LexBuffer& lb);

// Whole files through the parse driver ("parsing .tp2 files", "parsing .log files").
Tp2File read_tp2_file(const std::string& path, const Strings::Resolver* resolving);
std::vector<InstallLogEntry> read_install_log_file(const std::string& path);

}  // namespace Tp
