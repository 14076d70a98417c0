/*
 * Computes TP2 expressions and edits a file's bytes, held in one string, patch by patch. read_pass
 * has to come first: it stores the values of the READ patches in the variables, and the apply
 * functions ignore those patches and only read the variables. apply_patches moves the contents
 * through apply_one for each patch, where a visitor picks the code for that kind of patch. Offsets
 * and values go through eval_expr, and reads, writes, insertions and deletions at an offset pass
 * check_range before they touch the string. Failures leave as exceptions, so the contents come
 * back only when the whole list has succeeded.
 */
#include "installer/tp_patch.h"

#include <climits>

#include "foundation/binary.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/format.h"
#include "foundation/integers.h"
#include "foundation/log.h"
#include "foundation/regexp.h"
#include "foundation/var.h"
#include "installer/say_offsets.h"
#include "strings/strings.h"

namespace Tp {

std::optional<int32_t> int32_of_text(std::string_view text) {
  std::optional<long long> v = Util::parse_integer(text);
  // The upper bound is UINT32_MAX so that bit patterns written as unsigned numbers are accepted:
  // 4294967295 passes and the casts below turn it into -1, while 4294967296 gives nullopt.
  if (!v || *v < INT32_MIN || *v > static_cast<long long>(UINT32_MAX)) return std::nullopt;
  return static_cast<int32_t>(static_cast<uint32_t>(*v));
}

// ---- expressions ----------------------------------------------------------------------

namespace {

// Signed overflow is undefined in C++ but unsigned arithmetic wraps, so sums are formed in
// uint32_t and the bits reread as signed: 2147483647 + 1 gives -2147483648.
int32_t wrap(uint32_t v) { return static_cast<int32_t>(v); }

int32_t eval_binary(const Var::Variables& vars, const ExprBinary& b) {
  // And and Or are handled before the operands are evaluated so that they short-circuit: when the
  // left side decides the result, an atom on the right that is no integer does not fail.
  if (b.op == ExprOp::And)
    return eval_expr(vars, *b.left) != 0 && eval_expr(vars, *b.right) != 0;
  if (b.op == ExprOp::Or)
    return eval_expr(vars, *b.left) != 0 || eval_expr(vars, *b.right) != 0;
  int32_t x = eval_expr(vars, *b.left);
  int32_t y = eval_expr(vars, *b.right);
  uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
  switch (b.op) {
    case ExprOp::Add: return wrap(ux + uy);
    case ExprOp::Sub: return wrap(ux - uy);
    case ExprOp::Mul: return wrap(ux * uy);
    case ExprOp::Div:
      // Dividing by zero gives 0 instead of failing. Other quotients drop the fraction toward
      // zero, so -7 / 2 is -3.
      if (y == 0) return 0;
      if (x == INT32_MIN && y == -1) return INT32_MIN;  // the one quotient that wraps
      return x / y;
    case ExprOp::Equal: return x == y;
    case ExprOp::Greater: return x > y;
    case ExprOp::GreaterEqual: return x >= y;
    case ExprOp::Less: return x < y;
    case ExprOp::LessEqual: return x <= y;
    case ExprOp::And:
    case ExprOp::Or: break;
  }
  return 0;
}

}  // namespace

// Walks the tree recursively. Substitution happens each time an atom is reached, so the same
// expression can give another value once its variables change.
int32_t eval_expr(const Var::Variables& vars, const Tp2Expr& e) {
  if (const auto* a = std::get_if<ExprAtom>(&e.v)) {
    std::string text = vars.substitute(a->text);
    std::optional<int32_t> v = int32_of_text(text);
    if (!v) throw Util::Failure(Util::format("not an integer: [%s]", text.c_str()));
    return *v;
  }
  if (const auto* n = std::get_if<ExprNot>(&e.v)) return eval_expr(vars, *n->operand) == 0;
  // std::get throws if the variant holds anything else, so a new kind of expression needs its own
  // branch above this line.
  return eval_binary(vars, std::get<ExprBinary>(e.v));
}

// ---- reads and writes at offsets ------------------------------------------------------

namespace {

// Fails unless [offset, offset + count) lies inside a text of `size` bytes.
void check_range(const char* what, int32_t offset, long long count, size_t size) {
  // The sum is made in long long, so an offset near INT32_MAX cannot overflow. An offset equal to
  // the size passes with a count of 0; offset 10 with count 4 fails on 13 bytes, since 14 > 13.
  if (offset < 0 || count < 0 || offset + count > static_cast<long long>(size))
    Util::fail("%s at offset %d of %lld bytes is outside the %zu bytes of the file", what,
               offset, count, size);
}

std::string read_value(const Var::Variables& vars, std::string_view contents, const ReadInt& r) {
  int32_t off = eval_expr(vars, r.offset);
  check_range("reading", off, r.width, contents.size());
  size_t o = static_cast<size_t>(off);
  // One and two bytes are read as unsigned, the default four bytes as signed: FF FF gives 65535,
  // but FF FF FF FF gives -1.
  switch (r.width) {
    case 1: return std::to_string(Util::get_u8(contents, o));
    case 2: return std::to_string(Util::get_u16le(contents, o));
    default: return std::to_string(Util::get_i32le(contents, o));
  }
}

// Replaces exactly as many bytes as it writes, so the length of the contents and the later offsets
// stay as they were.
void overwrite(std::string& contents, const char* what, int32_t offset,
               const std::string& bytes) {
  check_range(what, offset, static_cast<long long>(bytes.size()), contents.size());
  contents.replace(static_cast<size_t>(offset), bytes.size(), bytes);
}

// Every literal occurrence of `from` replaced by `to`; an empty `from` matches nothing.
std::string replace_literally(const std::string& text, const std::string& from,
                              const std::string& to) {
  if (from.empty()) return text;
  std::string out;
  size_t at = 0;
  // The search goes on behind each match in the original text and never looks at inserted text, so
  // a `to` that contains `from` cannot loop. Replacing "aa" by "b" in "aaa" gives "ba".
  for (size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size()) {
    out.append(text, at, hit - at);
    out += to;
  }
  out.append(text, at, std::string::npos);
  return out;
}

int resolve_or_fail(Strings::RunStrings& strings, Load::Game& game,
                    const Strings::StringSource& value, const char* patch) {
  try {
    return Strings::resolve_string(strings, game, value);
  } catch (const std::exception&) {
    Util::print_console_and_log("ERROR: cannot resolve %s patch\n", patch);
    throw Util::Failure("resolve");
  }
}

int32_t say_offset(const std::string& where) {
  // Symbolic names are tried before numbers, so a name wins if a text could be both. When neither
  // fits, the known names are printed before the failure.
  if (std::optional<int32_t> off = Say_offsets::find(where)) return *off;
  if (std::optional<int32_t> off = int32_of_text(where)) return *off;
  Util::print_console_and_log("ERROR: unknown symbolic patch location [%s]\n", where.c_str());
  for (const auto& [name, off] : Say_offsets::entries())
    Util::print_console_and_log("\tKnown symbolic location [%s] means 0x%x\n", name.c_str(),
                                static_cast<unsigned>(off));
  Util::fail("unknown symbolic patch location [%s]", where.c_str());
}

std::string apply_one(Load::Game& game, Strings::RunStrings& strings,
                      const Var::Variables& vars, std::string contents, const Tp2Patch& patch) {
  struct Visitor {
    Load::Game& game;
    Strings::RunStrings& strings;
    const Var::Variables& vars;
    // Refers to apply_one's own copy of the contents, which the operators below change in place.
    std::string& c;
    void operator()(const Say& p) {
      // The location is looked up before the text is resolved, so an unknown location fails before
      // a new string can be queued.
      int32_t off = say_offset(p.where);
      int n = resolve_or_fail(strings, game, p.value, "SAY");
      overwrite(c, "SAY", off, Util::i32le_bytes(n));
    }
    void operator()(const Replace& p) {
      int n = resolve_or_fail(strings, game, p.value, "REPLACE");
      c = replace_literally(c, p.text, std::to_string(n));
    }
    void operator()(const ReplaceTextually& p) {
      // A pattern that does not compile fails the patch with the engine's message.
      Util::Regex pattern(vars.substitute(p.text), false);
      c = pattern.replace_all(c, vars.substitute(p.replacement));
    }
    void operator()(const ReplaceBcsBlock& p) {
      std::string old_body = bcs_body(Util::read_whole_file(p.old_file));
      std::string new_body = bcs_body(Util::read_whole_file(p.new_file));
      // An empty old body would match nothing, so it is treated like a missing block: a warning,
      // and the contents stay unchanged. An empty new body is allowed and removes the block.
      if (old_body.empty() || c.find(old_body) == std::string::npos) {
        Util::print_console_and_log("WARNING: cannot find block matching [%s]\n",
                                    p.old_file.c_str());
        return;
      }
      c = replace_literally(c, old_body, new_body);
    }
    void operator()(const WriteInt& p) {
      int32_t off = eval_expr(vars, p.offset);
      int32_t v = eval_expr(vars, p.value);
      switch (p.width) {
        case 1:
          // A value outside one byte fails here instead of losing its upper bits in the cast to
          // char.
          if (v < 0 || v > 255) Util::fail("WRITE_BYTE value %d is not between 0 and 255", v);
          overwrite(c, "WRITE_BYTE", off, std::string(1, static_cast<char>(v)));
          break;
        case 2: overwrite(c, "WRITE_SHORT", off, Util::u16le_bytes(v)); break;
        default: overwrite(c, "WRITE_LONG", off, Util::i32le_bytes(v)); break;
      }
    }
    // std::visit needs an operator for every alternative, so the READ patches get an empty one.
    void operator()(const ReadInt&) {}
    void operator()(const WriteAscii& p) {
      overwrite(c, "WRITE_ASCII", eval_expr(vars, p.offset), p.text);
    }
    void operator()(const InsertBytes& p) {
      int32_t off = eval_expr(vars, p.offset);
      int32_t count = eval_expr(vars, p.count);
      // Checked with a count of 0 because nothing is overwritten: only the position matters, and
      // an offset equal to the size appends.
      check_range("INSERT_BYTES", off, 0, c.size());
      if (count < 0) Util::fail("INSERT_BYTES of %d bytes", count);
      if (static_cast<long long>(c.size()) + count > Util::max_file_size)
        Util::fail("INSERT_BYTES of %d bytes makes the file larger than %lld bytes", count,
                   Util::max_file_size);
      c.insert(static_cast<size_t>(off), static_cast<size_t>(count), '\0');
    }
    void operator()(const DeleteBytes& p) {
      int32_t off = eval_expr(vars, p.offset);
      int32_t count = eval_expr(vars, p.count);
      check_range("DELETE_BYTES", off, count, c.size());
      c.erase(static_cast<size_t>(off), static_cast<size_t>(count));
    }
  };
  std::visit(Visitor{game, strings, vars, contents}, patch);
  return contents;
}

}  // namespace

void read_pass(Var::Variables& variables, std::string_view contents,
               const std::vector<Tp2Patch>& patches) {
  // Each variable is set before the next patch is looked at, so a later READ can use an earlier
  // result in its offset.
  for (const Tp2Patch& p : patches)
    if (const auto* r = std::get_if<ReadInt>(&p))
      variables.set(r->variable, read_value(variables, contents, *r));
}

std::string apply_patch(Load::Game& game, Strings::RunStrings& strings,
                        const Var::Variables& variables, std::string contents,
                        const Tp2Patch& patch) {
  return apply_one(game, strings, variables, std::move(contents), patch);
}

std::string apply_patches(Load::Game& game, Strings::RunStrings& strings,
                          const Var::Variables& variables, std::string contents,
                          const std::vector<Tp2Patch>& patches) {
  for (const Tp2Patch& p : patches)
    contents = apply_one(game, strings, variables, std::move(contents), p);
  return contents;
}

// Cuts between the first line break and the one before the last 'S'. In "SC\nCR\nSC\n" these are
// at 2 and 5, which leaves "CR". An empty text gives an empty body without failing.
std::string bcs_body(const std::string& text) {
  if (text.empty()) return "";
  size_t first = text.find('\n');
  // With the last 'S' at position 0, last_s - 1 would wrap to npos and search the whole text, so
  // that case counts as having no line break before it.
  size_t last_s = text.rfind('S');
  size_t before = last_s == std::string::npos || last_s == 0
                      ? std::string::npos
                      : text.rfind('\n', last_s - 1);
  if (first == std::string::npos || before == std::string::npos) {
    Util::print_console_and_log("ERROR: not a BCS script\n");
    throw Util::Failure("not a BCS script");
  }
  size_t end = before;
  if (end > first + 1 && text[end - 1] == '\r') --end;  // a CR LF line break
  // Both searches found the same line break, as in "SC\nSC\n": there is nothing between the two
  // marks.
  if (end <= first) return "";
  return text.substr(first + 1, end - first - 1);
}

}  // namespace Tp
