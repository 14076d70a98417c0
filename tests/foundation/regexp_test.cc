#include "foundation/regexp.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "foundation/failure.h"

namespace {

using Util::Regex;

struct SearchCase {
  const char* pattern;
  bool icase;
  std::string text;
  long start, end;  // -1: no match
};

// The Emacs dialect: which operators exist, and which are plain characters.
TEST(RegexTest, SearchFollowsTheEmacsDialect) {
  const SearchCase cases[] = {
      {"a.c", false, "a\nc abc", 4, 7},         // . is not newline
      {"ab+", false, "a abbb", 2, 6},           // + and ? are operators
      {"colou?r", false, "color", 0, 5},
      {"a{2}", false, "aa a{2}", 3, 7},         // no intervals: braces are plain
      {"cat\\|dog", false, "hotdog", 3, 6},     // \| alternates
      {"\\(ab\\)*c", false, "xababc", 1, 6},    // \( \) group
      {"(a)", false, "a (a)", 2, 5},            // bare parentheses are plain
      {"a|b", false, "b a|b", 2, 5},            // bare bar is plain
      {"^b", false, "ab\nb", 3, 4},             // ^ at line starts
      {"a$", false, "ab\nab", -1, -1},
      {"b$", false, "ab\nab", 1, 2},            // $ before a newline
      {"\\bfoo\\b", false, "afoo foo", 5, 8},   // word boundaries
      {"\\w+", false, "  ab_9 ", 2, 6},
      {"[[:alpha:]]", false, "a]", 0, 2},       // no named classes: [[:alpha:] then ]
      {"[^a-c]", false, "abcd", 3, 4},
      {"\\(a\\)\\1", false, "a aa", 2, 4},      // back references
      {"ITEM", true, "an item", 3, 7},          // ASCII folding
      {"[A-C]+", true, "xxaBc", 2, 5},
      {"\xc9t\xc9", true, "\xe9t\xe9", 0, 3},  // Latin-1 folding
      {"\xd7", true, "\xf7", -1, -1},          // the multiplication sign is no letter
      {"\xde", true, "\xfe", 0, 1},
      {"\\W", true, "ab-", 2, 3},               // escapes keep their meaning under folding
      {"item", false, "ITEM", -1, -1},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.pattern);
    auto m = Regex(c.pattern, c.icase).search(c.text);
    if (c.start < 0) {
      EXPECT_FALSE(m.has_value());
    } else {
      ASSERT_TRUE(m.has_value());
      EXPECT_EQ(m->start(), c.start);
      EXPECT_EQ(m->end(), c.end);
    }
  }
}

TEST(RegexTest, WorksOnBytesWithNulsAndUnderAMultibyteLocale) {
  std::string old = std::setlocale(LC_ALL, nullptr);
  if (std::setlocale(LC_ALL, "C.UTF-8") || std::setlocale(LC_ALL, "en_US.UTF-8")) {
    // Each high byte is one character; an invalid UTF-8 byte still matches '.'.
    Regex dots("^...$", false);
    EXPECT_TRUE(dots.contains("\xe9\xc3\xa9"));
    EXPECT_TRUE(Regex("\xc3", true).contains("\xe3"));
    std::setlocale(LC_ALL, old.c_str());
  } else {
    std::printf("note: no UTF-8 locale; bytes tested under the C locale only\n");
  }

  std::string text("ab\0cd", 5);
  auto m = Regex(std::string("b\0c", 3), false).search(text);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->start(), 1);
  EXPECT_EQ(m->end(), 4);
  EXPECT_TRUE(Regex("d$", false).contains(text));
}

TEST(RegexTest, MatchAtStartsExactlyThereButNeedNotReachTheEnd) {
  Regex r("b+", false);
  EXPECT_FALSE(r.matches_start("abb"));
  ASSERT_TRUE(r.match_at("abbc", 1).has_value());
  EXPECT_EQ(r.match_at("abbc", 1)->end(), 3);
  EXPECT_TRUE(r.matches_start("bbx"));
  EXPECT_FALSE(r.match_at("bb", 3).has_value());  // past the end
  // search from an offset keeps the line context of what lies before it
  EXPECT_FALSE(Regex("^b", false).search("ab", 1).has_value());
  EXPECT_EQ(Regex("b", false).search("bab", 1)->start(), 2);
}

TEST(RegexTest, GroupsThatTakeNoPartAreMarked) {
  auto m = Regex("\\(a\\)\\|\\(b\\)", false).search("b");
  ASSERT_TRUE(m.has_value());
  ASSERT_EQ(m->groups.size(), 3u);
  EXPECT_EQ(m->groups[1], std::make_pair(-1L, -1L));
  EXPECT_EQ(m->groups[2], std::make_pair(0L, 1L));
}

TEST(RegexTest, BadPatternsFailWithTheReason) {
  for (const char* p : {"\\(ab", "[ab", "ab\\)", "a\\"}) {
    SCOPED_TRACE(p);
    try {
      Regex r(p, false);
      ADD_FAILURE() << "compiled";
    } catch (const Util::Failure& f) {
      EXPECT_NE(f.message().find("invalid regular expression"), std::string::npos) << f.message();
    }
  }
}

// The compiler copies what "+" repeats, so "+" applied to "+" again and again would take
// memory without bound: such a pattern is refused.  Many "+" one after another, or a
// few nested ones, are fine.
TEST(RegexTest, RunawayRepetitionsAreRefused) {
  const std::string many(40, '+');
  std::string nested = "a";  // \(\(...a\)+...\)+, fourteen deep
  for (int i = 0; i < 14; ++i) nested = "\\(" + nested + "\\)+";
  for (const std::string& pattern : {"x" + many, "%" + many + "x%", nested}) {
    SCOPED_TRACE(pattern);
    try {
      Regex r(pattern, false);
      ADD_FAILURE() << "compiled";
    } catch (const Util::Failure& f) {
      EXPECT_NE(f.message().find("too complex"), std::string::npos) << f.message();
    }
  }
  std::string sequence;
  for (int i = 0; i < 30; ++i) sequence += "a+";
  EXPECT_TRUE(Regex(sequence, false).contains(std::string(30, 'a')));
  EXPECT_TRUE(Regex("\\(\\(a+\\)+b\\)+", false).contains("aab"));
  EXPECT_TRUE(Regex("+a", false).contains("+a"));  // a "+" with nothing before it is a literal
  EXPECT_TRUE(Regex("[+]+x", false).contains("++x"));
}

TEST(RegexTest, ReplaceAllExpandsTemplates) {
  struct Case {
    const char* pattern;
    const char* text;
    const char* templ;
    const char* want;
  } cases[] = {
      {"\\([a-z]+\\)=\\([0-9]+\\)", "x=1, yy=22", "\\2:\\1", "1:x, 22:yy"},
      {"o", "foo", "[\\0]", "f[o][o]"},
      {"a", "banana", "\\\\", "b\\n\\n\\"},       // \\ is one backslash
      {"a", "a", "\\n\\", "\\n\\"},               // other backslashes stay
      {"\\(x\\)\\|y", "xy", "<\\1>", "<x><>"},     // a group not taking part is empty
      {"x*", "abc", "-", "-a-b-c-"},               // empty matches never loop
      {"a*", "baaac", "-", "-b--c-"},
      {"$", "ab", "!", "ab!"},
      {"^", "a\nb", "> ", "> a\n> b"},
      {"z", "abc", "-", "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(Regex(c.pattern, false).replace_all(c.text, c.templ), c.want);
  }
  EXPECT_EQ(Regex("a", false).replace_first("banana", "<\\0>"), "b<a>nana");
  EXPECT_EQ(Regex("q", false).replace_first("banana", "x"), "banana");
  EXPECT_THROW(Regex("a", false).replace_all("a", "\\1"), Util::Failure);
}

TEST(RegexTest, SplitIgnoresDelimitersAtEitherEnd) {
  using V = std::vector<std::string>;
  struct Case {
    const char* pattern;
    const char* text;
    V want;
  } cases[] = {
      {",", "a,b,,c", {"a", "b", "", "c"}},
      {",", ",a,b,", {"a", "b"}},
      {",", ",", {}},
      {",", "", {}},
      {",", "abc", {"abc"}},
      {"[ \t]+", "  one two\t three ", {"one", "two", "three"}},
      {"x*", "abc", {"a", "b", "c"}},
      {",*", "a,b", {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + c.text);
    EXPECT_EQ(Regex(c.pattern, false).split(c.text), c.want);
  }
}

TEST(RegexTest, MovedPatternsStayUsable) {
  Regex a("b", true);
  Regex b(std::move(a));
  EXPECT_TRUE(b.contains("aBc"));
  Regex c("x", false);
  c = std::move(b);
  EXPECT_TRUE(c.contains("B"));
}

TEST(RegexTest, FoldCaseIsSingleByteLatin1) {
  EXPECT_EQ(Util::fold_case('Q'), 'q');
  EXPECT_EQ(Util::fold_case('q'), 'q');
  EXPECT_EQ(Util::fold_case(0xC0), 0xE0);
  EXPECT_EQ(Util::fold_case(0xDE), 0xFE);
  EXPECT_EQ(Util::fold_case(0xD7), 0xD7);
  EXPECT_EQ(Util::fold_case(0xDF), 0xDF);
  EXPECT_EQ(Util::fold_case('@'), '@');
}

}  // namespace
