// The regular-expression dialect: GNU regex (re_compile_pattern / re_search / re_match)
// with the Emacs syntax, always on single bytes.
//
// The engine takes its idea of characters from the LC_CTYPE of the calling thread, so
// compiling and searching happen under the "C" locale: a UTF-8 user locale must not turn
// high bytes into multibyte characters.  Texts may hold NUL bytes; only the calls that take
// a length are used.

#include "foundation/regexp.h"

#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <regex.h>

#include "foundation/failure.h"
#include "foundation/format.h"

namespace Util {

unsigned char fold_case(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  return c;
}

namespace {

// The translate table shared by every case-insensitive pattern.  It is never handed to
// regfree (see ~Impl).
unsigned char* fold_table() {
  static unsigned char table[256];
  static bool ready = false;
  if (!ready) {
    for (int c = 0; c < 256; ++c) table[c] = fold_case(static_cast<unsigned char>(c));
    ready = true;
  }
  return table;
}

// Runs the enclosed code with the thread's LC_CTYPE set to "C".
class ByteLocale {
 public:
  ByteLocale() {
    static locale_t c_locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    if (c_locale != locale_t(0)) old_ = uselocale(c_locale);
  }
  ~ByteLocale() {
    if (old_ != locale_t(0)) uselocale(old_);
  }
  ByteLocale(const ByteLocale&) = delete;
  ByteLocale& operator=(const ByteLocale&) = delete;

 private:
  locale_t old_ = locale_t(0);
};

regoff_t checked_length(std::string_view text) {
  if (text.size() > static_cast<size_t>(INT_MAX) / 2)
    throw Failure(format("text of %zu bytes is too long for a regular expression", text.size()));
  return static_cast<regoff_t>(text.size());
}

}  // namespace

struct Regex::Impl {
  re_pattern_buffer buf;
  size_t groups = 1;  // re_nsub + 1

  Impl() { std::memset(&buf, 0, sizeof buf); }
  ~Impl() {
    buf.translate = nullptr;  // ours, static
    regfree(&buf);            // frees the compiled pattern and the fastmap
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  // Runs re_search (search == true, from `pos` to the end) or re_match (at `pos`).
  std::optional<RegexMatch> run(std::string_view text, size_t pos, bool search) {
    regoff_t len = checked_length(text);
    if (pos > text.size()) return std::nullopt;
    std::vector<regoff_t> starts(groups, -1), ends(groups, -1);
    re_registers regs;
    regs.num_regs = static_cast<__re_size_t>(groups);
    regs.start = starts.data();
    regs.end = ends.data();
    buf.regs_allocated = REGS_FIXED;
    regoff_t p = static_cast<regoff_t>(pos);
    regoff_t r;
    {
      ByteLocale c_locale;
      r = search ? re_search(&buf, text.data(), len, p, len - p, &regs)
                 : re_match(&buf, text.data(), len, p, &regs);
    }
    if (r == -1) return std::nullopt;
    if (r < -1) throw Failure("regular expression matching failed (pattern too complex)");
    RegexMatch m;
    m.groups.reserve(groups);
    for (size_t i = 0; i < groups; ++i) {
      if (starts[i] < 0 || ends[i] < 0)
        m.groups.emplace_back(-1, -1);
      else
        m.groups.emplace_back(starts[i], ends[i]);
    }
    return m;
  }
};

namespace {

// How deeply "+" repetitions apply to one another in `pattern` ("a++" and "\\(a+\\)+" are
// 2).  The compiler copies the repeated part for every "+", so its size grows as two to
// this power.
int plus_nesting(std::string_view pattern) {
  std::vector<int> groups{0};  // the deepest item so far in each open group
  int item = -1;               // the depth of the last item; -1 where none can be repeated
  int deepest = 0;
  auto close_item = [&] {
    if (item > groups.back()) groups.back() = item;
  };
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '\\' && i + 1 < pattern.size()) {
      char n = pattern[++i];
      close_item();
      if (n == '(') {
        groups.push_back(0);
        item = -1;
      } else if (n == ')' && groups.size() > 1) {
        item = groups.back();
        groups.pop_back();
      } else if (n == '|') {
        item = -1;
      } else {
        item = 0;
      }
    } else if ((c == '*' || c == '+' || c == '?') && item >= 0) {
      if (c == '+') ++item;
    } else if (c == '[') {
      close_item();
      size_t j = i + 1;
      if (j < pattern.size() && pattern[j] == '^') ++j;
      if (j < pattern.size() && pattern[j] == ']') ++j;
      while (j < pattern.size() && pattern[j] != ']') ++j;
      i = j;
      item = 0;
    } else {
      close_item();
      item = 0;
    }
    if (item > deepest) deepest = item;
  }
  return deepest;
}

constexpr int max_plus_nesting = 12;

}  // namespace

Regex::Regex(std::string_view pattern, bool case_insensitive) : impl_(std::make_unique<Impl>()) {
  if (plus_nesting(pattern) > max_plus_nesting)
    throw Failure("regular expression too complex: [" + std::string(pattern) + "]");
  re_pattern_buffer& buf = impl_->buf;
  buf.fastmap = static_cast<char*>(std::malloc(256));
  if (!buf.fastmap) throw Failure("out of memory compiling a regular expression");
  buf.translate = case_insensitive ? fold_table() : nullptr;
  const char* error;
  {
    ByteLocale c_locale;
    reg_syntax_t old_syntax = re_syntax_options;
    re_syntax_options = RE_SYNTAX_EMACS;
    error = re_compile_pattern(pattern.data(), pattern.size(), &buf);
    re_syntax_options = old_syntax;
  }
  if (error) {
    std::string p(pattern);
    throw Failure(format("invalid regular expression \"%s\": %s", c_escape(p).c_str(), error));
  }
  impl_->groups = buf.re_nsub + 1;
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

std::optional<RegexMatch> Regex::search(std::string_view text, size_t from) const {
  return impl_->run(text, from, true);
}

std::optional<RegexMatch> Regex::match_at(std::string_view text, size_t at) const {
  return impl_->run(text, at, false);
}

std::string Regex::expand(std::string_view text, const RegexMatch& m, std::string_view templ) {
  std::string out;
  out.reserve(templ.size());
  for (size_t i = 0; i < templ.size(); ++i) {
    char c = templ[i];
    if (c != '\\' || i + 1 == templ.size()) {
      out += c;
      continue;
    }
    char next = templ[i + 1];
    if (next == '\\') {
      out += '\\';
      ++i;
    } else if (next >= '0' && next <= '9') {
      size_t g = static_cast<size_t>(next - '0');
      if (g >= m.groups.size())
        throw Failure(format("replacement text refers to group \\%zu, but the pattern has %zu",
                             g, m.groups.size() - 1));
      auto [b, e] = m.groups[g];
      if (b >= 0 && e >= b && static_cast<size_t>(e) <= text.size())
        out.append(text.substr(static_cast<size_t>(b), static_cast<size_t>(e - b)));
      ++i;
    } else {
      out += c;  // any other backslash stands for itself
    }
  }
  return out;
}

// Every match, left to right.  After an empty match the next search starts one byte
// further, so a pattern that matches the empty text cannot loop.
std::string Regex::replace_all(std::string_view text, std::string_view templ) const {
  std::string out;
  size_t copied = 0;  // text before this is in `out`
  size_t pos = 0;     // where the next search starts
  while (pos <= text.size()) {
    auto m = search(text, pos);
    if (!m) break;
    size_t b = static_cast<size_t>(m->start()), e = static_cast<size_t>(m->end());
    out.append(text.substr(copied, b - copied));
    out += expand(text, *m, templ);
    copied = e;
    pos = e == b ? e + 1 : e;
  }
  if (copied < text.size()) out.append(text.substr(copied));
  return out;
}

std::string Regex::replace_first(std::string_view text, std::string_view templ) const {
  auto m = search(text);
  if (!m) return std::string(text);
  std::string out(text.substr(0, static_cast<size_t>(m->start())));
  out += expand(text, *m, templ);
  out.append(text.substr(static_cast<size_t>(m->end())));
  return out;
}

std::vector<std::string> Regex::split(std::string_view text) const {
  std::vector<std::string> pieces;
  size_t piece = 0;  // start of the current piece
  size_t pos = 0;    // where the next search starts
  while (pos <= text.size()) {
    auto m = search(text, pos);
    if (!m) break;
    size_t b = static_cast<size_t>(m->start()), e = static_cast<size_t>(m->end());
    if (b == e && b == piece) {  // an empty delimiter cannot end an empty piece
      pos = b + 1;
      continue;
    }
    if (b == e && b == text.size()) break;  // an empty delimiter at the end
    if (b > 0) pieces.emplace_back(text.substr(piece, b - piece));  // none before a leading one
    piece = e;
    pos = e;
  }
  if (piece < text.size()) pieces.emplace_back(text.substr(piece));
  return pieces;
}

}  // namespace Util
