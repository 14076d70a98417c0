// Compiling BAF: time against size (it should grow linearly), and a large script printed
// as BAF and compiled back.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "foundation/parse.h"
#include "resources/load.h"
#include "scripts/bafparser.h"
#include "scripts/bcs.h"
#include "resources/ids.h"
#include "strings/strings.h"
#include "support/ids_tables.h"

namespace {

using IdsTables::tables;

// One block of 11 lines, varied by n.
void append_block(std::string& s, int n) {
  // OR(2) takes in the two triggers that follow it, the negated See and Class. A change to the
  // number of lines here must also change the 11 that main divides by.
  s += "IF\n  True()\n  OR(2)\n    !See(NearestEnemyOf(Myself))\n";
  s += "    Class([ENEMY.HUMANOID.ELF],FIGHTER)\n";
  // The variable names come round again after 97 blocks while the value keeps growing: block 100
  // tests var3 against 100.
  s += "  Global(\"var" + std::to_string(n % 97) + "\",\"GLOBAL\"," + std::to_string(n) + ")\n";
  s += "THEN\n  RESPONSE #100\n";
  s += "    ActionOverride(Player1,Attack(LastAttackerOf(Myself)))\n";
  s += "    CreateCreature(\"OGRE" + std::to_string(n % 13) + "\",[" + std::to_string(n) +
       ".20],0) // comment\n";
  s += "END\n";
}

// Compiles one text into a script. `resolving` is built from the game and the local `strings` and
// is handed to the parser by address, so both must live until parse_text_with returns.
Bcs::Script compile(Load::Game& game, const std::string& text) {
  Strings::RunStrings strings;  // each compile's own
  const Strings::Resolver resolving{game, strings};
  return Util::parse_text_with<Bcs::Script>(
      "bench.baf", text, "parsing .baf files", [&game, &resolving](Util::LexBuffer& lb) {
        return Bafparser::baf_parse_script(lb, &game, &resolving);
      });
}

}  // namespace

int main() {
  Load::Game game;
  // No such directory is made: the loop below puts the IDS tables straight into the game object,
  // under the names the compiler looks up.
  game.game_dir = "baf-bench-game";
  game.dialog_path = "dialog.tlk";
  for (const auto& t : tables)
    Bcs::store_ids_text(game, t[0], t[1], Ids::variant_for(t[0], false));

  std::printf("%10s %10s %12s %14s\n", "lines", "blocks", "seconds", "us per line");
  for (int lines : {6250, 12500, 25000, 50000, 100000}) {
    std::string text;
    // Whole blocks are added until the target is reached, so the text may be slightly longer: 6250
    // lines become 569 blocks, 6259 lines. The time per line is divided by this real count.
    int blocks = 0;
    while (blocks * 11 < lines) append_block(text, blocks++);
    auto start = std::chrono::steady_clock::now();
    Bcs::Script s = compile(game, text);
    double t = BenchSupport::seconds_since(start);
    // Goes to standard error, which keeps the table on standard output intact. It also shows that
    // the compiled script was used.
    std::fprintf(stderr, "%zu blocks compiled\n", s.blocks.size());
    std::printf("%10d %10d %12.4f %14.3f\n", blocks * 11, blocks, t, t * 1e6 / (blocks * 11));
  }

  // Decompile then compile a script of 20,000 blocks.
  std::string text;
  // 20,000 blocks of 11 lines make 220,000 lines. This first compile is not timed; it supplies the
  // BCS text that the steps below start from.
  for (int n = 0; n < 20000; ++n) append_block(text, n);
  Bcs::Script script = compile(game, text);
  std::string bcs;
  Bcs::ScriptOutput bcs_out(bcs);
  Bcs::print_bcs(game, bcs_out, script);

  auto start = std::chrono::steady_clock::now();
  Bcs::Script read = Bcs::read_bcs_text("bench.bcs", bcs);
  double t_read = BenchSupport::seconds_since(start);
  start = std::chrono::steady_clock::now();
  std::string baf;
  Bcs::ScriptOutput baf_out(baf);
  Bcs::print_baf(game, baf_out, Bcs::WholeScript{read}, false);
  double t_print = BenchSupport::seconds_since(start);
  start = std::chrono::steady_clock::now();
  // The text compiled here is what print_baf produced, not the generated one, so the time covers
  // BAF in the printer's own layout.
  Bcs::Script again = compile(game, baf);
  double t_compile = BenchSupport::seconds_since(start);
  std::string bcs_again;
  Bcs::ScriptOutput again_out(bcs_again);
  Bcs::print_bcs(game, again_out, again);
  // The round trip is BCS to script to BAF to script to BCS. Equal bytes at both ends show that
  // printing and compiling lost nothing that BCS holds; a difference makes the benchmark fail.
  std::printf("\n20000 blocks: read BCS %.4f s, print BAF %.4f s, compile BAF %.4f s; %s\n", t_read,
              t_print, t_compile, bcs_again == bcs ? "same bytes" : "BYTES DIFFER");
  return bcs_again == bcs ? 0 : 1;
}
