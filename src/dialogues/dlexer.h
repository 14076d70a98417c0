// The lexer shared by dialogue sources (D), translation files (TRA), installer scripts
// (TP2) and the install log.  It knows the keywords of all four languages at once, so a
// keyword of one is reserved in the others too.  Positions and errors go to the current
// parse context, which the caller pushes before the first token is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/parse.h"

namespace Dlexer {

// Every keyword, each spelled as its token.
#define DLEXER_KEYWORDS(X)                                                                  \
  X(ACTION_IF) X(ADD_KIT) X(ADD_MUSIC) X(ADD_STATE_TRIGGER) X(ADD_TRANS_TRIGGER)             \
  X(ALLOW_MISSING) X(ALWAYS) X(AND) X(APPEND) X(APPENDI) X(APPEND_COL)                       \
  X(ASK_EVERY_COMPONENT) X(AT_EXIT) X(AT_INTERACTIVE_EXIT) X(AT_INTERACTIVE_UNINSTALL)       \
  X(AT_UNINSTALL) X(AUTHOR) X(AUTO_TRA) X(BACKUP) X(BEGIN) X(CHAIN2) X(CHAIN3) X(COMPILE)    \
  X(COPY) X(COPY_EXISTING) X(COPY_EXISTING_REGEXP) X(COPY_RANDOM) X(COPY_TRANS)              \
  X(DELETE_BYTES) X(DO) X(ELSE) X(END) X(EXIT) X(EXTEND_BOTTOM) X(EXTEND_BOTTOM_REGEXP)      \
  X(EXTEND_TOP) X(EXTEND_TOP_REGEXP) X(EXTERN) X(FAIL) X(FILE_CONTAINS) X(FILE_EXISTS)       \
  X(FILE_EXISTS_IN_GAME) X(FILE_SIZE) X(FLAGS) X(FORBID_FILE) X(GOTO) X(IF) X(IF_EVAL)       \
  X(IF_SIZE_IS) X(INSERT_BYTES) X(INTERJECT) X(INTERJECT_COPY_TRANS) X(JOURNAL) X(LANGUAGE)  \
  X(MENU_STYLE) X(MKDIR) X(NOT) X(OR) X(PRINT) X(RANDOM_SEED) X(READ_BYTE) X(READ_LONG)      \
  X(READ_SHORT) X(REPLACE) X(REPLACE_ACTION_TEXT) X(REPLACE_ACTION_TEXT_PROCESS)             \
  X(REPLACE_BCS_BLOCK) X(REPLACE_SAY) X(REPLACE_STATE_TRIGGER) X(REPLACE_TEXTUALLY)          \
  X(REPLACE_TRIGGER_TEXT) X(REPLY) X(REQUIRE_FILE) X(SAY) X(SET_WEIGHT) X(SOLVED_JOURNAL)    \
  X(STRING_SET) X(THEN) X(UNINSTALL) X(UNLESS) X(UNSOLVED_JOURNAL) X(USING) X(WEIGHT)        \
  X(WRITE_ASCII) X(WRITE_BYTE) X(WRITE_LONG) X(WRITE_SHORT)

// Keywords of the later dialogue forms.  Only D files read them as keywords: installer
// scripts and the install log take these words as plain strings, as they always did.
#define DLEXER_D_KEYWORDS(X) X(ADD_TRANS_ACTION) X(INTERJECT_COPY_TRANS2)

// The symbol tokens.
#define DLEXER_SYMBOLS(X)                                                                   \
  X(LPAREN) X(RPAREN) X(PLUS) X(MINUS) X(TIMES) X(DIVIDE) X(EQUALS) X(EQUALSEQUALS) X(GT)    \
  X(LT) X(GTE) X(LTE)

#define DLEXER_ENUM_ENTRY(name) name,
enum class Tok {
  END_OF_INPUT,
  STRING,             // text: a quoted string, or a bare word that is not a keyword
  SOUND,              // text: a sound name in square brackets
  STRING_REF,         // number: #N
  TRANS_REF,          // number: @N (N may be negative)
  FORCED_STRING_REF,  // number: !N
  DLEXER_SYMBOLS(DLEXER_ENUM_ENTRY)
  DLEXER_KEYWORDS(DLEXER_ENUM_ENTRY)
  DLEXER_D_KEYWORDS(DLEXER_ENUM_ENTRY)
};
#undef DLEXER_ENUM_ENTRY

struct Token {
  Tok kind = Tok::END_OF_INPUT;
  int32_t number = 0;  // STRING_REF, TRANS_REF, FORCED_STRING_REF
  std::string text;    // STRING, SOUND (without delimiters)
  bool quoted = false;  // STRING: written between quotes or tildes, not as a bare word
  // Where the token starts: the parse context's line and column before it.
  int start_line = 1;
  int start_column = 0;
};

// A token whose text is a view into the lexer's buffer: for readers that keep few of the
// texts they read, and make their own copy of those.
struct TokenView {
  Tok kind = Tok::END_OF_INPUT;
  int32_t number = 0;     // STRING_REF, TRANS_REF, FORCED_STRING_REF
  std::string_view text;  // STRING, SOUND (without delimiters), valid while the buffer is
  bool quoted = false;
  int start_line = 1;
  int start_column = 0;
};

// The range of the numbers after "#", "!" and "@" (each may be negative).
constexpr long long largest_reference_number = 2147483647;
constexpr long long smallest_translation_number = -2147483648LL;

// The next token of `lb`; blanks and comments are skipped.  A byte that starts no token
// and a block comment left open are lexer errors in the current parse context (which
// end the parse).
Token next_token(Util::LexBuffer& lb);
// The same token with its text left in the buffer.
TokenView next_token_view(Util::LexBuffer& lb);

// A token text as an owned string, with one byte to spare: the canonical form of a trigger
// or action text, which takes the text's place, ends in a line feed.
std::string owned_text(std::string_view text);

// The token a word is, when it is one of the keyword table's spellings (case-sensitive,
// abbreviations included).
std::optional<Tok> keyword(std::string_view word);
// Number of spellings in the keyword table.
size_t keyword_count();

// The token's name as the grammar spells it ("STRING", "GTE", "REPLACE_SAY", "EOF").
const char* token_name(Tok kind);

// `text` as a quoted STRING that reads back as the same bytes: between tildes, or between
// double quotes when it holds a tilde.  Nothing when it holds both, since strings have no
// escapes: such a text can only be referred to (by its string number, for one).
std::optional<std::string> quoted_string(std::string_view text);

// The same with a sound name after it in brackets when there is one; nothing when the
// sound holds a "]" either.
std::optional<std::string> quoted_string(std::string_view text, std::string_view sound);

}  // namespace Dlexer
