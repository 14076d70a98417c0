// The D and TRA grammar: a D file becomes the list of D actions it asks for, a TRA file
// the list of its translation pairs.  Both read tokens from the shared lexer (dlexer.h).
#pragma once

#include <string>
#include <vector>

#include "dialogues/d_actions.h"
#include "dialogues/strings.h"
#include "foundation/parse.h"

namespace Dparser {

// The actions of one D file: its top-level actions in file order, then the actions of its
// APPENDI and CHAIN2 blocks, the last one written first.  The current parse context must
// describe `lb` (the parse driver pushes it).  @N is resolved at once while a string
// resolution game is set; !N overwrites the string table at once.
std::vector<Dc::DAction> parse_d(Util::LexBuffer& lb);

// The pairs of one TRA file, in file order (a number may come more than once).  The texts
// are kept as written: an @N on the right is resolved when the translation is used.
std::vector<Dc::TranslationPair> parse_tra(Util::LexBuffer& lb);

// The same for whole files, through the parse driver ("parsing .d files",
// "parsing .tra files"): failures are reported in the one format and propagate.
std::vector<Dc::DAction> read_d_file(const std::string& path);
std::vector<Dc::TranslationPair> read_tra_file(const std::string& path);

// Trigger and action texts in canonical form: read as a BAF trigger (action) list under a
// WARNING context named after where the text stands in the current context, and printed
// back against the current game.  A text that cannot be read or printed is returned as
// written.
std::string normalize_trigger_text(const std::string& text);
std::string normalize_action_text(const std::string& text);

// Where a string token stood: the line and column of its first byte, and the context's
// line and column just after it.
struct TokenPosition {
  int start_line = 1;
  int start_column = 0;
  int line = 1;
  int column = 0;
};
// As above, for a text whose string token stood at `at` in the current context.
std::string normalize_trigger_text(const std::string& text, const TokenPosition& at);
std::string normalize_action_text(const std::string& text, const TokenPosition& at);

// The meaning of the texts every grammar of this family reads (a text with its optional
// sound, or a male and a female one; #N; @N; !N followed by a text).
Dc::StringSource literal_text(std::string male_text, std::string male_sound,
                              std::string female_text, std::string female_sound);
// @N: while `resolve_now` and a string resolution game is set, the string number it
// resolves to; otherwise the reference itself.
Dc::StringSource translation_text(int n, bool resolve_now);
// !N: entry N of the string table takes the text at once (not while literals are being
// collected); the result is #N.
Dc::StringSource forced_text(int n, const Dc::StringSource& text);

// While `list` is set, every literal text read by the grammar is added to it unless an
// equal one is there already, and forced references (!N) change no string.  Null switches
// collecting off.
void collect_literal_strings(std::vector<Dc::LocalString>* list);

}  // namespace Dparser
