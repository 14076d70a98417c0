// The script model's small operations and the output sink.
#include "scripts/bcs.h"

#include <charconv>
#include <cstdarg>

#include "foundation/format.h"
#include "resources/load.h"
#include "scripts/bcsparser.tab.hh"

namespace Bcs {

void ScriptOutput::write(std::string_view text) {
  // Each constructor sets exactly one of the two pointers, so a null buffer_ means that file_ is
  // set.
  if (buffer_) buffer_->append(text);
  else file_->write(text);
}

void ScriptOutput::printf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // The text is formatted in full first, so both kinds of destination go through write.
  std::string s = Util::vformat(fmt, ap);
  va_end(ap);
  write(s);
}

Rect empty_rect() { return Rect{}; }

ScriptObject empty_object() { return ScriptObject{}; }

// Only the number is tested, so an action and a trigger with the same number get the same answer.
bool has_scoped_variable(int32_t number) {
  switch (number) {
    case 30: case 109: case 115: case 246: case 256: case 268: case 335:
    case 0x400F: case 0x4034: case 0x4035:
      return true;
    default:
      return false;
  }
}

std::pair<std::string, std::string> split_scope(const std::string& text) {
  // "GLOBALDoor" gives {"Door", "GLOBAL"}. A text of exactly six characters is all scope too,
  // since substr(6) is then empty.
  if (text.size() >= 6) return {text.substr(6), text.substr(0, 6)};
  return {"", text};
}

}  // namespace Bcs

// ---- BCS text ---------------------------------------------------------------------------

namespace Bcs {

namespace {

// Builds BCS text in one buffer; numbers in decimal, texts verbatim.
struct BcsWriter {
  // The caller's buffer, appended to in place; it must outlive the writer.
  std::string& out;
  void text(std::string_view s) { out.append(s); }
  void number(int32_t n) {
    // The longest value, -2147483648, takes 11 characters, so the conversion always fits.
    char digits[16];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
  }
  // Each number followed by a blank, appended at once.
  void numbers(std::initializer_list<int32_t> ns) {
    // Room for 13 numbers, the longest list written here, at 12 bytes each: up to 11 characters
    // and the blank.
    char digits[13 * 12];
    char* p = digits;
    for (int32_t n : ns) {
      // Flushes when fewer than 12 bytes are left, so a longer list would still be written whole.
      if (p + 12 > digits + sizeof digits) {
        out.append(digits, p);
        p = digits;
      }
      p = std::to_chars(p, p + 11, n).ptr;
      *p++ = ' ';
    }
    out.append(digits, p);
  }
  void quoted(const std::string& s) {
    out.push_back('"');
    out.append(s);
    out.push_back('"');
  }
};

void write_object(BcsWriter& w, bool has_subrace, const ScriptObject& o) {
  const auto& id = o.identifiers;
  w.text("OB\n");
  // The 12-number form has no place for subrace, rect, extra1 and extra2, so their values are not
  // written.
  if (!has_subrace) {
    w.numbers({o.ea, o.general, o.race, o.class_id, o.specific, o.gender, o.alignment, id[0],
               id[1], id[2], id[3], id[4]});
    w.quoted(o.name);
    w.text("OB\n");
    return;
  }
  // The 13-number form keeps subrace fourth and class eighth, where the reader takes them.
  w.numbers({o.ea, o.general, o.race, o.subrace, o.specific, o.gender, o.alignment, o.class_id,
             id[0], id[1], id[2], id[3], id[4]});
  w.text("[");
  // An untouched rectangle comes out as [-1.-1.-1.-1], since its four fields default to -1.
  w.number(o.rect.a);
  w.text(".");
  w.number(o.rect.b);
  w.text(".");
  w.number(o.rect.c);
  w.text(".");
  w.number(o.rect.d);
  w.text("] ");
  w.quoted(o.name);
  w.text(" ");
  w.numbers({o.extra1, o.extra2});
  w.text("OB\n");
}

}  // namespace

// The opening SC is written on construction, so the stream must be created before anything else
// goes to the output and closed by finish after the last block.
BcsStream::BcsStream(bool has_subrace, ScriptOutput& output)
    : has_subrace_(has_subrace), output_(output) {
  output_.write("SC\n");
}

void BcsStream::block(const ConditionResponse& cr) {
  // Clearing normally keeps the capacity, so later blocks reuse the memory. The block is built
  // here and reaches the output in one write.
  buffer_.clear();
  BcsWriter w{buffer_};
  w.text("CR\nCO\n");
  for (const Trigger& t : cr.triggers) {
    w.text("TR\n");
    // The negation flag is the third number, between param1 and param2; the direct reader takes
    // exactly 1 as negated.
    w.numbers({t.id, t.param1, t.negated ? 1 : 0, t.param2, t.param3});
    w.quoted(t.string1);
    w.text(" ");
    w.quoted(t.string2);
    w.text(" ");
    write_object(w, has_subrace_, t.object);
    w.text("TR\n");
  }
  w.text("CO\nRS\n");
  for (const Response& r : cr.responses) {
    w.text("RE\n");
    // No blank follows the weight: a number ends at the first non-digit, so 100AC reads as 100 and
    // AC. The action number before OB relies on the same.
    w.number(r.weight);
    for (const Action& a : r.actions) {
      w.text("AC\n");
      w.number(a.id);
      write_object(w, has_subrace_, a.actor);
      write_object(w, has_subrace_, a.object1);
      write_object(w, has_subrace_, a.object2);
      w.numbers({a.param1, a.point.x, a.point.y, a.param2});
      // Written apart from the list above because no blank goes between param3 and the opening
      // quote.
      w.number(a.param3);
      w.quoted(a.string1);
      w.text(" ");
      w.quoted(a.string2);
      w.text(" AC\n");
    }
    w.text("RE\n");
  }
  w.text("RS\nCR\n");
  output_.write(w.out);
}

void BcsStream::finish() { output_.write("SC\n"); }

void print_bcs(bool has_subrace, ScriptOutput& output, const Script& script) {
  std::string text;
  // The whole script is gathered in memory, so the real output gets a single write.
  ScriptOutput whole(text);
  BcsStream bcs(has_subrace, whole);
  for (const ConditionResponse& cr : script.blocks) bcs.block(cr);
  bcs.finish();
  output.write(text);
}

void print_bcs(const Load::Game& game, ScriptOutput& output, const Script& script) {
  print_bcs(game.has_subrace, output, script);
}

Script parse_bcs(Util::LexBuffer& lexer) {
  std::optional<Script> script;
  // substr throws when the position lies beyond the end; at the end itself it gives an empty text,
  // which reads as an empty script.
  if (lexer.pos <= lexer.text.size())
    script = read_well_formed_bcs(std::string_view(lexer.text).substr(lexer.pos));
  if (script) {
    // The direct reader worked on a view and left the lexer where it was, so the lexer is now set
    // to the end of the text.
    lexer.take(lexer.text.size(), lexer.text.size());
    return std::move(*script);
  }
  // The lexer has not moved, so the grammar starts from the same place and reports whatever made
  // the direct reader give up.
  return parse_bcs_with_grammar(lexer);
}

Script parse_bcs_with_grammar(Util::LexBuffer& lexer) {
  Script script;
  Bcsparser::Builder builder(script);
  Bcsparser::parser parser(lexer, builder);
  // The result is not checked, because errors raise the parse failure instead of returning.
  parser.parse();
  return script;
}

Script read_bcs_text(const std::string& name, std::string text) {
  // Going through the driver matters for the grammar path, which needs a parse context to report
  // errors.
  return Util::parse_text_with<Script>(name, std::move(text), "parsing .bcs files", parse_bcs);
}

}  // namespace Bcs
