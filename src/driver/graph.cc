/*
 * Turns command-line arguments into one DOT graph and, on request, an SVG made by a child process.
 * The run goes in a fixed order: arguments are parsed into a Settings, dot is located, the game is
 * loaded, the dialogues are looked up and drawn, the SVG is rendered, and only then is output
 * written. Helpers report trouble by throwing, and run turns that into a message on standard error
 * and an exit status. Bad command lines leave earlier, through usage_error, before the game or a
 * dialogue is touched.
 */
#include "driver/graph.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>

#include "dialogues/dlg_graph.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/format.h"
#include "foundation/output.h"
#include "resources/load.h"
#include "resources/load_settings.h"

namespace Graph {

namespace {

// An unset `out` sends the DOT text to the descriptor given to run; an unset `svg` means dot is
// neither searched for nor started.
struct Settings {
  std::optional<std::string> game_dir;
  std::optional<std::string> out;
  std::optional<std::string> svg;
  std::vector<std::string> dialogues;
};

void message(const std::string& text) {
  std::string line = "zorvu-graph: " + text + "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

// A single write may accept only part of the bytes, so the loop goes on from `done` until all are
// taken. An interrupted call is retried. On false, part of the text may already be out, and errno
// is left for the caller's message.
bool write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The executable `name` on PATH, if there is one.
std::optional<std::string> find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The `<=` lets an empty last entry count. With "/a:" the first pass tries /a/dot and sets start
  // to 3, the string's size; the second pass sees an empty entry and tries ./dot.
  while (start <= dirs.size()) {
    size_t colon = dirs.find(':', start);
    if (colon == std::string::npos) colon = dirs.size();
    std::string dir = dirs.substr(start, colon - start);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = colon + 1;
  }
  return std::nullopt;
}

// `dot` run as "dot -Tsvg" on `graph`; its standard error stays ours.  Fails when dot
// cannot be started or does not succeed.
std::string render_svg(const std::string& dot, const std::string& graph) {
  // `in` carries the graph to the child's standard input, `out` brings the SVG back from its
  // standard output.
  int in[2], out[2];
  if (::pipe(in) != 0) throw Util::sys_error("pipe");
  if (::pipe(out) != 0) {
    ::close(in[0]);
    ::close(in[1]);
    throw Util::sys_error("pipe");
  }
  pid_t pid = ::fork();
  if (pid < 0) throw Util::sys_error("fork");
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    ::close(in[0]);
    ::close(in[1]);
    ::close(out[0]);
    ::close(out[1]);
    char* argv[] = {const_cast<char*>("dot"), const_cast<char*>("-Tsvg"), nullptr};
    ::execv(dot.c_str(), argv);
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  // dot reads the whole graph before it writes anything, so writing it all first is safe.
  write_all(in[1], graph);
  ::close(in[1]);
  std::string svg;
  char buf[65536];
  // Reading ends when every write end of `out` is closed, which is why the parent gave up its own
  // copy after the fork.
  for (;;) {
    ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    svg.append(buf, static_cast<size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A failed execv also ends up here, as exit status 127.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw Util::Failure(Util::format("%s -Tsvg failed (%s %d)", dot.c_str(),
                                     WIFEXITED(status) ? "exit status" : "signal",
                                     WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status)));
  return svg;
}

// The game: the one in --game, else one in the current directory when it has a
// CHITIN.KEY, else none (texts are then shown by number).
std::optional<Load::Game> load_game(const Settings& s) {
  // An empty chitin.key counts as no game. With --game this test is skipped, so a directory that
  // cannot be loaded is an error, not a run without texts.
  if (!s.game_dir && Util::size_of_file("./chitin.key") <= 0) return std::nullopt;
  std::string dir = s.game_dir.value_or(".");
  Load::Settings loading;
  loading.game_dir_candidates = {dir};
  try {
    return Load::load_game(loading);
  } catch (...) {
    throw Util::Failure(Util::format("cannot load the game in [%s]: %s", dir.c_str(),
                                     Util::reason_current().c_str()));
  }
}

int usage_error(const std::string& text) {
  message(text);
  std::fputs(usage().c_str(), stderr);
  return status_usage;
}

}  // namespace

const std::vector<Option>& option_table() {
  static const std::vector<Option> table = {
      {"--game", "DIR", "look dialogues up in the game in DIR (default: the current directory)"},
      {"--out", "FILE", "write the graph to FILE instead of standard output"},
      {"--svg", "FILE", "also render the graph as SVG into FILE with Graphviz's dot"},
      {"--help", "", "print this help and exit"},
  };
  return table;
}

std::string usage() {
  std::string u = "usage: zorvu-graph [--game DIR] [--out FILE] [--svg FILE] DIALOGUE...\n"
                  "Writes the dialogues (DLG files, or resource names found in the game) as\n"
                  "one Graphviz graph.\n\n";
  for (const Option& o : option_table()) {
    // Key and argument share one padded column: "--game DIR" takes 10 of its 12 characters.
    std::string left = o.key + (o.argument.empty() ? "" : " " + o.argument);
    u += Util::format("  %-12s %s\n", left.c_str(), o.help.c_str());
  }
  return u;
}

int run(const std::vector<std::string>& args, int dot_fd) {
  Settings s;
  bool only_names = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" and an empty argument are taken as dialogue names, as is everything after "--".
    if (only_names || a.empty() || a[0] != '-' || a == "-") {
      s.dialogues.push_back(a);
      continue;
    }
    if (a == "--") {
      only_names = true;
      continue;
    }
    if (a == "--help" || a == "-h") {
      return write_all(dot_fd, usage()) ? status_ok : status_failed;
    }
    // The next argument is taken as the value whatever it looks like, so "--out --svg" names a
    // file "--svg". A repeated option keeps its last value.
    std::optional<std::string>* target = a == "--game" ? &s.game_dir
                                         : a == "--out" ? &s.out
                                         : a == "--svg" ? &s.svg
                                                        : nullptr;
    if (!target) return usage_error("unknown option `" + a + "'.");
    if (i + 1 >= args.size()) return usage_error("option `" + a + "' needs an argument.");
    *target = args[++i];
  }
  if (s.dialogues.empty()) return usage_error("no dialogue given.");

  try {
    std::optional<std::string> dot;
    if (s.svg) {
      dot = find_on_path("dot");
      if (!dot) {
        message("cannot write [" + *s.svg +
                "]: Graphviz is not installed (no `dot' on PATH); install the graphviz package."
                " Nothing was written.");
        return status_failed;
      }
    }
    std::optional<Load::Game> game = load_game(s);
    std::vector<Dlg::Dialogue> dialogues;
    std::set<std::string> names;
    for (const std::string& a : s.dialogues) {
      Dlg::Dialogue d = Dlg::find_dialogue(game ? &*game : nullptr, a);
      // Duplicates are judged by the name of the dialogue found, not by the argument's spelling.
      // The first stays, and the warning does not change the exit status.
      if (!names.insert(d.name).second) {
        message("WARNING: [" + a + "]: a dialogue named " + d.name + " is drawn already");
        continue;
      }
      dialogues.push_back(std::move(d));
    }
    std::string graph = Dlg::dialogue_graph(dialogues, game ? &game->dialog : nullptr);

    std::string svg;
    // Rendering comes before either output is written, so a failing dot leaves no graph behind.
    if (s.svg) svg = render_svg(*dot, graph);
    if (s.out) {
      Util::write_file_atomically(*s.out, graph);
    } else if (!write_all(dot_fd, graph)) {
      message(std::string("cannot write the graph: ") + std::strerror(errno));
      return status_failed;
    }
    if (s.svg) Util::write_file_atomically(*s.svg, svg);
  } catch (...) {
    message("ERROR: " + Util::reason_current());
    return status_failed;
  }
  return status_ok;
}

}  // namespace Graph
