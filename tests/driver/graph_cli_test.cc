// zorvu-graph run as a user runs it: dialogues found as the main program finds them, the
// graph on standard output or in files, SVG through Graphviz, and what it refuses.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "dialogues/dlg_files.h"
#include "resources/game_files.h"
#include "support/cli.h"

namespace {

using TestSupport::contains;
using TestSupport::RunResult;
using TestSupport::TempDir;

// NEAR: state 0 says string 1 (with a trigger) and leads, by reply string 2, to FARTALK's
// state 0, or ends.
std::string near_dlg() {
  TestDlg::RawDlg r;
  r.states = {{1, 0, 2, 0}};
  r.trans = {{1, 2, 0, 0, 0, "fartalk", 0}, {8 | 4}};
  r.strig = {"True()"};
  r.actions = {"NoAction()"};
  return TestDlg::dlg_file(r);
}

// FARTALK: two states saying string 3, the second reached from the first.
std::string far_dlg() {
  TestDlg::RawDlg r;
  r.states = {{3, 0, 1}, {3, 1, 1}};
  r.trans = {{0, 0, 0, 0, 0, "FARTALK", 1}, {8}};
  return TestDlg::dlg_file(r);
}

// A game with FARTALK in an archive and NEAR in override/ (in lower case).
void write_game(const TempDir& d) {
  d.write("game/chitin.key", TestGame::key_file({"data\\talk.bif"},
                                                {{"FARTALK", 1011, TestGame::locator(0, 0)}}));
  d.write("game/data/talk.bif", TestGame::plain_biff({far_dlg()}));
  d.write("game/dialog.tlk", TestGame::tlk_file({{"zero"}, {"Who goes there?"}, {"A friend."}, {"Far away."}}));
  d.write("game/override/near.dlg", near_dlg());
  d.write("bin/.keep", "");
}

RunResult graph(const std::vector<std::string>& args, const std::string& cwd,
                std::optional<std::string> path = std::nullopt) {
  TestSupport::RunOptions o;
  o.binary = ZORVU_GRAPH_BIN;
  o.cwd = cwd;
  if (path) o.env["PATH"] = *path;
  return TestSupport::run_zorvu(args, o);
}

const std::string both =
    "digraph \"dialogues\" {\n"
        "  \"NEAR.0\" [label=\"0: Who goes there?\\n[trigger]\", shape=box, style=bold];\n"
    "  \"NEAR.exit\" [label=\"NEAR exit\", shape=ellipse];\n"
    "  \"FARTALK.0\" [label=\"0: Far away.\", shape=box];\n"
    "  \"FARTALK.1\" [label=\"1: Far away.\", shape=box];\n"
    "  \"FARTALK.exit\" [label=\"FARTALK exit\", shape=ellipse];\n"
    "  \"NEAR.0\" -> \"FARTALK.0\" [label=\"A friend.\"];\n"
    "  \"NEAR.0\" -> \"NEAR.exit\" [label=\"[action]\"];\n"
    "  \"FARTALK.0\" -> \"FARTALK.1\" [label=\"\"];\n"
    "  \"FARTALK.1\" -> \"FARTALK.exit\" [label=\"\"];\n"
    "}\n";

// Names in the game (override/ first, then the archives), with or without the extension,
// in the game directory or through --game; a path is read as it is, with the game's texts.
TEST(GraphCli, FindsDialoguesAsTheMainProgramDoes) {
  TempDir d;
  write_game(d);
  d.write("loose/NEAR.DLG", near_dlg());
  struct Case {
    std::vector<std::string> args;
    std::string cwd;
  } cases[] = {
      {{"near", "FARTALK.DLG"}, d / "game"},
      {{"--game", d / "game", "NEAR.dlg", "fartalk"}, d.path()},
      {{"--game", "game", d / "loose/NEAR.DLG", "fartalk"}, d.path()},
  };
  for (const Case& c : cases) {
    RunResult r = graph(c.args, c.cwd);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, both);
    EXPECT_EQ(r.err, "");
  }
  // Without a game, a file is drawn with its texts as numbers, and its target as a
  // dashed node.
  RunResult r = graph({"loose/NEAR.DLG"}, d.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "\"NEAR.0\" [label=\"0: #1\\n[trigger]\", shape=box, style=bold];\n")) << r.out;
  EXPECT_TRUE(contains(r.out, "\"FARTALK.0\" [label=\"FARTALK.0\", shape=box, style=dashed];\n")) << r.out;
}

TEST(GraphCli, OutAndSvg) {
  TempDir d;
  write_game(d);
  const std::string game = d / "game";

  RunResult r = graph({"--out", d / "g.dot", "near", "fartalk"}, game);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(d.read("g.dot"), both);

  // Without Graphviz: a clear message, and nothing written at all.
  r = graph({"--svg", d / "g.svg", "--out", d / "none.dot", "near"}, game, d / "bin");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(contains(r.err, "Graphviz is not installed")) << r.err;
  EXPECT_FALSE(d.exists("g.svg"));
  EXPECT_FALSE(d.exists("none.dot"));

  if (::access("/usr/bin/dot", X_OK) != 0) GTEST_SKIP() << "Graphviz is not installed";
  r = graph({"--svg", d / "g.svg", "near", "fartalk"}, game);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, both);
  std::string svg = d.read("g.svg");
  EXPECT_TRUE(contains(svg, "<svg")) << svg;
  EXPECT_TRUE(contains(svg, "Who goes there?")) << svg;
}

TEST(GraphCli, RefusesWhatItCannotDraw) {
  TempDir d;
  write_game(d);
  std::string damaged = near_dlg();
  TestDlg::patch32(damaged, 52 + 4, 1000);  // transitions past the end
  d.write("game/override/broken.dlg", damaged);
  d.write("game/override/short.dlg", "DLG V1.0 too short");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  } cases[] = {
      {{"near", "broken"}, 1, "zorvu-graph: ERROR: [broken] is a damaged DLG file: problem loading state 0: Invalid_argument(\"index out of bounds\")\n"},
      {{"short.dlg"}, 1, "zorvu-graph: ERROR: [short.dlg] is a damaged DLG file: not a valid DLG file (too small)\n"},
      {{"dialog.tlk"}, 1, "zorvu-graph: ERROR: [dialog.tlk] is a damaged DLG file: not a DLG V1.0 file\n"},
      {{"missing"}, 1, "zorvu-graph: ERROR: [missing] not found: resource [missing.DLG] not found\n"},
      {{"--game", d / "nothing", "near"}, 1, "zorvu-graph: ERROR: cannot load the game in [" + d / "nothing" + "]: Unable to find CHITIN.KEY: run me in your main BGII directory\n"},
      {{}, 2, "zorvu-graph: no dialogue given.\nusage: zorvu-graph"},
      {{"--bogus", "near"}, 2, "zorvu-graph: unknown option `--bogus'.\nusage: zorvu-graph"},
      {{"near", "--out"}, 2, "zorvu-graph: option `--out' needs an argument.\nusage: zorvu-graph"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"--out", d / "g.dot"});
    if (c.status == 2) args = c.args;
    RunResult r = graph(args, d / "game");
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_EQ(r.err.substr(0, c.message.size()), c.message);
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(d.exists("g.dot")) << c.message;
  }
  // Outside a game a name has nowhere to be found.
  RunResult r = graph({"near"}, d.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(contains(r.err, "[near] not found: no such file, and no game")) << r.err;

  r = graph({"--help"}, d.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("usage: zorvu-graph [--game DIR] [--out FILE] [--svg FILE] DIALOGUE...\n", 0), 0u) << r.out;
}

}  // namespace
