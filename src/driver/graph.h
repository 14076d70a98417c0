// zorvu-graph: dialogues, given as DLG files or found in the game, written as one Graphviz
// graph (DOT text), and rendered as SVG by Graphviz's dot when it is installed.
#pragma once

#include <string>
#include <vector>

namespace Graph {

struct Option {
  std::string key;       // "--game"
  std::string argument;  // "DIR", or "" for an option without one
  std::string help;
};

// The options, in the order the usage lists them.
const std::vector<Option>& option_table();
std::string usage();

// Exit statuses.
inline constexpr int status_ok = 0;
inline constexpr int status_failed = 1;  // a dialogue not found or damaged, dot missing, ...
inline constexpr int status_usage = 2;   // a bad command line

// One run.  The DOT text goes to `dot_fd` (unless --out names a file); messages go to
// standard error.  Returns the exit status.
int run(const std::vector<std::string>& args, int dot_fd);

}  // namespace Graph
