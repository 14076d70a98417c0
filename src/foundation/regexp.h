// The program's one regular-expression dialect: GNU regex with the Emacs syntax, on bytes,
// with an optional case-insensitive translate table (A-Z and Latin-1 0xC0-0xDE but 0xD7).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Util {

struct RegexMatch {
  // Group spans; group 0 is the whole match.  -1 marks a group that did not take part.
  std::vector<std::pair<long, long>> groups;
  long start() const { return groups[0].first; }
  long end() const { return groups[0].second; }
};

class Regex {
 public:
  // Fails with Failure("...") describing the syntax error.
  Regex(std::string_view pattern, bool case_insensitive);
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;

  // The first match at or after `from`.
  std::optional<RegexMatch> search(std::string_view text, size_t from = 0) const;
  bool contains(std::string_view text) const { return search(text).has_value(); }
  // A match beginning exactly at `at` (it need not reach the end).
  std::optional<RegexMatch> match_at(std::string_view text, size_t at = 0) const;
  bool matches_start(std::string_view text) const { return match_at(text).has_value(); }
  // Replaces every match by `templ`, where \0..\9 stand for groups and \\ for a backslash.
  std::string replace_all(std::string_view text, std::string_view templ) const;
  std::string replace_first(std::string_view text, std::string_view templ) const;
  // Splits at every match; a delimiter at the very start or end yields no empty piece.
  std::vector<std::string> split(std::string_view text) const;
  // Expands a replacement template against a match of `text`.
  static std::string expand(std::string_view text, const RegexMatch& m, std::string_view templ);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Single-byte case folding used by case-insensitive patterns.
unsigned char fold_case(unsigned char c);

}  // namespace Util
