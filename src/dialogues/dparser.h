// The D and TRA grammar: a D file becomes the list of D actions it asks for, a TRA file
// the list of its translation pairs.  Both read tokens from the shared lexer (dlexer.h).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dialogues/d_actions.h"
#include "foundation/parse.h"
#include "strings/strings.h"

namespace Load {
struct Game;
}

namespace Dparser {

// The canonical forms of trigger and action texts learnt so far.  The texts of a dialogue
// repeat (the same few triggers and actions in state after state), so while the files (and
// with them the IDS tables) stay as they were, a text's printed form is learnt once.  Only
// texts that said nothing are kept, and none that holds a game text or a translation
// reference, whose numbers depend on the strings and translations of the moment.
// A printed form is kept as a block of code that every text printed so shares.
struct NormalForms {
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Table = std::unordered_map<std::string, Dlg::Code, TextHash, std::equal_to<>>;
  const Load::Game* game = nullptr;
  unsigned long long generation = 0;
  Table texts[2];  // action lists, trigger lists
};

struct LiteralCollection;

// What a D file is read with besides its text.
struct Reading {
  // The game its trigger and action texts are put in canonical form against (without one
  // they are kept as written).
  const Load::Game* game = nullptr;
  // The labels of the batch the actions go to (states of several lines take them).
  Dc::ChainLabels& labels;
  // Where canonical forms are learnt and looked up; none: each text is read afresh.
  NormalForms* forms = nullptr;
  // Where its literal texts are collected (by the translation tools), if anywhere.
  LiteralCollection* literals = nullptr;
  // The game (and strings) its texts are resolved against while it is read: @N becomes a
  // string number at once and !N overwrites the string table.  None: @N stays a reference
  // and !N fails.
  const Strings::Resolver* resolving = nullptr;
};

// The actions of one D file: its top-level actions in file order, then the actions of its
// APPENDI and CHAIN2 blocks, the last one written first.  The current parse context must
// describe `lb` (the parse driver pushes it).
std::vector<Dc::DAction> parse_d(Util::LexBuffer& lb, const Reading& reading);

// The pairs of one TRA file, in file order (a number may come more than once).  The texts
// are kept as written: an @N on the right is resolved when the translation is used.  A
// forced !N overwrites the string table of `resolving` at once (without one it fails).
std::vector<Strings::TranslationPair> parse_tra(Util::LexBuffer& lb, const Strings::Resolver* resolving);

// The same for whole files, through the parse driver ("parsing .d files",
// "parsing .tra files"): failures are reported in the one format and propagate.
std::vector<Dc::DAction> read_d_file(const std::string& path, const Reading& reading);
std::vector<Strings::TranslationPair> read_tra_file(const std::string& path,
                                                   const Strings::Resolver* resolving);

// Trigger and action texts in canonical form: read as a BAF trigger (action) list in a
// WARNING context named after where the text stands, and printed back against `game`.  A
// text that cannot be read or printed, or any text without a game, is returned as
// written.  `forms`, when given, keeps what was learnt.  These are for a text that stands
// in no file.
std::string normalize_trigger_text(const Load::Game* game, NormalForms* forms,
                                   std::string text);
std::string normalize_action_text(const Load::Game* game, NormalForms* forms,
                                  std::string text);

// Where a string token stood: the line and column of its first byte, and the context's
// line and column just after it.
struct TokenPosition {
  int start_line = 1;
  int start_column = 0;
  int line = 1;
  int column = 0;
};
// As above, for a text whose string token stood at `at` of what `source` reads.
// Texts it holds (~text~, @N) are resolved against `resolving`, as the file's are.
std::string normalize_trigger_text(const Util::LexBuffer& source, const Load::Game* game,
                                   const Strings::Resolver* resolving, NormalForms* forms, std::string text,
                                   const TokenPosition& at);
std::string normalize_action_text(const Util::LexBuffer& source, const Load::Game* game,
                                  const Strings::Resolver* resolving, NormalForms* forms, std::string text,
                                  const TokenPosition& at);
// The same as a block of code: one learnt in `forms` is shared.
Dlg::Code normalize_trigger_code(const Util::LexBuffer& source, const Load::Game* game,
                                 const Strings::Resolver* resolving, NormalForms* forms,
                                 std::string_view text, const TokenPosition& at);
Dlg::Code normalize_action_code(const Util::LexBuffer& source, const Load::Game* game,
                                const Strings::Resolver* resolving, NormalForms* forms,
                                std::string_view text, const TokenPosition& at);

// Bytes [begin, end) of the text a grammar reads.  The grammars of this family keep one
// for every symbol (an empty one after the symbol before, for a part not written), so
// that the tokens of a literal text can be found again in the source.
struct ByteSpan {
  size_t begin = 0;
  size_t end = 0;
  bool empty() const { return begin == end; }
};

// Where the tokens of one literal text stand: its string and sound tokens, the female
// ones empty when the text is written alone.
struct TextSpans {
  ByteSpan male_text, male_sound, female_text, female_sound;
};

// One place where a collected literal text is written: `literal` indexes the collection's
// list of literals.
struct LiteralPlace {
  size_t literal = 0;
  TextSpans at;
};

// Where the literal texts a grammar reads are collected, for the translation tools: each
// literal is added to `literals` unless an equal one is there already, and each place one
// is read at to `places` (when set), in reading order.  While literals are collected the
// source is not being compiled: forced references (!N) change no string.
struct LiteralCollection {
  std::vector<Strings::LocalString>& literals;
  std::vector<LiteralPlace>* places = nullptr;
};

// The meaning of the texts every grammar of this family reads (a text with its optional
// sound, or a male and a female one; #N; @N; !N followed by a text).  `at` is where its
// tokens stood; a literal text is added to `collection` when there is one.
Strings::StringSource literal_text(LiteralCollection* collection, Strings::LocalString text,
                                   const TextSpans& at = {});
// @N: the string number it resolves to against `resolving`; without one the reference
// itself.
Strings::StringSource translation_text(const Strings::Resolver* resolving, int n);
// !N: entry N of the string table of `resolving` takes the text at once (not while
// literals are being collected into `collection`); the result is #N.
Strings::StringSource forced_text(const Strings::Resolver* resolving, const LiteralCollection* collection,
                                  int n, const Strings::StringSource& text);

}  // namespace Dparser
