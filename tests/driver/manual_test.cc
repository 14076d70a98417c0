// The manual pages and the bash completion, in step with the programs' option tables: every
// option documented with its argument, completed by the kind of that argument, and the
// pages free of groff warnings.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "driver/arg.h"
#include "driver/graph.h"
#include "driver/options.h"
#include "driver/run.h"
#include "support/cli.h"

namespace {

const std::string source_dir = ZORVU_SOURCE_DIR;

// Blank lines are kept, but the newline that ends the text does not add an empty last line.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Drops the backslash and keeps the hyphen, so "\-\-game" becomes "--game". Each pass removes one
// backslash, so the loop ends.
std::string unescape(std::string s) {
  for (size_t at; (at = s.find("\\-")) != std::string::npos;) s.erase(at, 1);
  return s;
}

// An option as the page shows it. The argument is empty for an option that takes none, and the
// description is its source lines joined by blanks, with any markup left in.
struct ManOption {
  std::string key, argument, description;
};

// The entries of the OPTIONS section: ".TP", then ".B KEY" or ".BI KEY " ARGUMENT"", then
// the description up to the next entry, subsection or section.
std::vector<ManOption> man_options(const std::string& page) {
  std::vector<std::string> lines = lines_of(TestSupport::read_file(page));
  std::vector<ManOption> out;
  bool in_options = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    // Any section heading sets the flag again, so the one after OPTIONS turns it off. Subsections
    // begin with ".SS" and leave it as it is.
    if (l.rfind(".SH", 0) == 0) in_options = l == ".SH OPTIONS";
    if (!in_options || l != ".TP" || i + 1 >= lines.size()) continue;
    std::smatch m;
    // For the line .BI \-\-game " DIR" the groups are "BI", "\-\-game" and "DIR"; the blank that
    // keeps key and argument apart on the page is left out of the third.
    static const std::regex entry(R"(^\.(B|BI) (\S+)(?: \"\s*([^\"]*)\")?$)");
    if (!std::regex_match(lines[i + 1], m, entry)) {
      ADD_FAILURE() << page << ": an entry that names no option: " << lines[i + 1];
      continue;
    }
    ManOption o{unescape(m[2]), unescape(m[3]), ""};
    // ".BI" must come with an argument and ".B" without one, so the two sides being equal is the
    // mismatch. The entry is still kept, so the comparison of keys does not fail a second time for
    // the same line.
    if ((m[1] == "BI") == o.argument.empty()) ADD_FAILURE() << page << ": " << lines[i + 1];
    for (size_t k = i + 2; k < lines.size() && lines[k] != ".TP" && lines[k].rfind(".S", 0) != 0; ++k)
      o.description += lines[k] + " ";
    out.push_back(o);
  }
  return out;
}

struct Completion {
  std::set<std::string> options;
  std::map<std::string, std::string> arms;  // option -> what its case arm does
};

// The option list "_NAME_options=..." and the `case $prev` arms of the function after it.
Completion completion(const std::string& name) {
  std::string script = TestSupport::read_file(source_dir + "/completion/zorvu.bash");
  std::string marker = "_" + name + "_options=\"";
  size_t at = script.find(marker);
  EXPECT_NE(at, std::string::npos) << marker;
  Completion c;
  // A fatal assertion cannot be used in a function that returns a value, so the failure is
  // recorded above and an empty result is returned.
  if (at == std::string::npos) return c;
  // The list runs to the next double quote and may span several lines, since words are split at
  // any white space.
  size_t end = script.find('"', at + marker.size());
  std::istringstream words(script.substr(at + marker.size(), end - at - marker.size()));
  for (std::string w; words >> w;) c.options.insert(w);
  // The search for arms stops where this program's function closes, so the arms of another
  // program's function later in the script are not mixed in.
  size_t function_end = script.find("\n} &&", end);
  std::vector<std::string> lines = lines_of(script.substr(end, function_end - end));
  // Matches a line holding only the label of an arm, such as "--out|--svg)". Arms whose label does
  // not begin with "--" are passed over.
  static const std::regex arm(R"(^\s+(--[^)]*)\)\s*$)");
  for (size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    if (!std::regex_match(lines[i], m, arm)) continue;
    std::string body;
    // The body runs up to and including the line with ";;".
    for (size_t k = i + 1; k < lines.size(); ++k) {
      body += lines[k] + "\n";
      if (lines[k].find(";;") != std::string::npos) break;
    }
    // The bars become blanks, so "--out|--svg" gives two keys that share one body.
    std::istringstream keys(std::regex_replace(std::string(m[1]), std::regex(R"(\|)"), " "));
    for (std::string k; keys >> k;) {
      // The shell runs the first arm that matches, so a second arm for the same option would have
      // no effect.
      EXPECT_FALSE(c.arms.count(k)) << name << ": " << k << " in two arms";
      c.arms[k] = body;
    }
  }
  return c;
}

// What the completion should offer after an option, by the argument the page gives it.
void expect_fitting_arm(const std::string& program, const ManOption& o, const Completion& c) {
  auto arm = c.arms.find(o.key);
  if (o.argument.empty()) {
    EXPECT_EQ(arm, c.arms.end()) << program << ": " << o.key << " takes no argument";
    return;
  }
  // The fatal form leaves this helper before the iterator is used below; the caller's loop goes on
  // to the next option.
  ASSERT_NE(arm, c.arms.end()) << program << ": no completion for the argument of " << o.key;
  // An arm that offers directories also contains "_filedir", so both flags are true for it. That
  // is why a file argument must have the second flag without the first.
  bool dirs = arm->second.find("_filedir -d") != std::string::npos;
  bool files = arm->second.find("_filedir") != std::string::npos;
  if (o.argument == "DIR") EXPECT_TRUE(dirs) << program << " " << o.key;
  else if (o.argument == "FILE" || o.argument == "PATH" || o.argument == "RESOURCE")
    EXPECT_TRUE(files && !dirs) << program << " " << o.key;
  else EXPECT_FALSE(files) << program << " " << o.key << " " << o.argument;
}

TEST(Manual, ZorvuPageAndCompletionFollowTheOptionTable) {
  Main::Run run;
  const Arg::OptionTable table = Arg::option_table(run);
  std::vector<ManOption> page = man_options(source_dir + "/man/zorvu.1");
  Completion comp = completion("zorvu");

  std::vector<std::string> keys, documented;
  for (const Arg::OptionEntry& e : table)
    if (!e.key.empty()) keys.push_back(e.key);
  // Added last, so the page must describe --help after all the options of the table.
  keys.push_back("--help");  // the listing's own
  for (const ManOption& o : page) documented.push_back(o.key);
  EXPECT_EQ(documented, keys) << "the page's options, in the table's order";
  // As sets: the completion may list its options in any order, while the page may not.
  EXPECT_EQ(comp.options, std::set<std::string>(keys.begin(), keys.end()));

  // The pointers refer to entries of the table above, which must outlive this map and stay
  // unchanged.
  std::map<std::string, const Arg::OptionEntry*> by_key;
  for (const Arg::OptionEntry& e : table) by_key[e.key] = &e;
  for (const ManOption& o : page) {
    EXPECT_GT(o.description.size(), 10u) << o.key << " says what it does";
    expect_fitting_arm("zorvu", o, comp);
    auto it = by_key.find(o.key);
    // --help has no entry in the table, so only its description and its completion are checked.
    if (it == by_key.end()) continue;
    switch (it->second->kind) {
      case Arg::Kind::int_arg: EXPECT_EQ(o.argument, "N") << o.key; break;
      case Arg::Kind::float_arg:
      case Arg::Kind::string_arg: EXPECT_NE(o.argument, "") << o.key; break;
      case Arg::Kind::rest_args:
        // The argument must end in "...". For "FILE..." the last three of 7 characters start at 4;
        // the minimum keeps the start from going below zero when the argument is shorter than
        // three.
        EXPECT_EQ(o.argument.substr(o.argument.size() - std::min<size_t>(3, o.argument.size())), "...") << o.key;
        break;
      default: EXPECT_EQ(o.argument, "") << o.key << " takes no argument";
    }
  }
}

TEST(Manual, GraphPageAndCompletionFollowTheOptionTable) {
  std::vector<ManOption> page = man_options(source_dir + "/man/zorvu-graph.1");
  Completion comp = completion("zorvu_graph");
  // Fatal, because the loop uses one index for both lists.
  ASSERT_EQ(page.size(), Graph::option_table().size());
  for (size_t i = 0; i < page.size(); ++i) {
    const Graph::Option& o = Graph::option_table()[i];
    EXPECT_EQ(page[i].key, o.key);
    EXPECT_EQ(page[i].argument, o.argument) << o.key;
    EXPECT_GT(page[i].description.size(), 10u) << o.key;
    EXPECT_TRUE(comp.options.count(o.key)) << o.key;
    expect_fitting_arm("zorvu-graph", page[i], comp);
  }
  // Every key of the page was found in the completion above, so with distinct keys equal counts
  // mean that the completion offers nothing more.
  EXPECT_EQ(comp.options.size(), page.size());
  // The usage shows the same table.
  for (const Graph::Option& o : Graph::option_table())
    EXPECT_NE(Graph::usage().find("  " + o.key + (o.argument.empty() ? "" : " " + o.argument)),
              std::string::npos)
        << o.key;
}

TEST(Manual, PagesRenderWithoutWarnings) {
  if (std::system("command -v groff >/dev/null 2>&1") != 0) GTEST_SKIP() << "groff is not installed";
  for (const char* page : {"zorvu.1", "zorvu-graph.1"}) {
    // -ww turns on every warning and -z drops the formatted page, so with standard error joined
    // in, whatever comes through the pipe is a complaint.
    std::string command = "groff -ww -man -Tutf8 -z " + source_dir + "/man/" + page + " 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    // Reads to the end before closing, so that groff can finish writing and its exit status is its
    // own.
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    int status = ::pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << page;
    EXPECT_EQ(out, "") << page;
  }
}

}  // namespace
