// Decompiling scales with the script: BCS text of 2,000, 20,000 and 200,000 blocks is read
// and printed as BAF, and the times are compared (10x the input should take at most 11x
// the time).  The verdict compares 20,000 with 200,000 blocks: both are far larger than
// the processor's caches, whereas 2,000 blocks fit in them and run faster per block for
// that reason alone.  Tables and scripts are generated here; the best of several runs is
// reported.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "foundation/format.h"
#include "foundation/parse.h"
#include "resources/load.h"
#include "scripts/bcs.h"
#include "resources/ids.h"

namespace {

// Puts a table into the game in memory, with the header line added here so that the bodies hold
// entries alone. The variant is chosen from the table's name.
void store(Load::Game& game, const std::string& name, const std::string& body) {
  Bcs::store_ids_text(game, name, "IDS V1.0\n" + body, Ids::variant_for(name, false));
}

Load::Game make_game() {
  Load::Game game;
  game.game_dir = "bench game";
  std::string triggers, actions, objects, plain;
  for (int i = 0; i < 400; ++i) {
    // Trigger numbers run from 0x4100 to 0x428F and action numbers from 100 to 499. bcs_of picks
    // its numbers modulo 400 from the same two ranges, so each number it writes has a name here.
    triggers += Util::format("0x%04x Trigger%d(O:Object*,I:Value*EA)\n", 0x4100 + i, i);
    actions += Util::format("%d Action%d(O:Target*,S:Res*,P:Where*,I:Count*)\n", 100 + i, i);
  }
  // These two are written in decimal by bcs_of: 0x4089 is 16521 and 0x400F is 16399.
  triggers += "0x4089 OR(I:OrCount*)\n0x400F Global(S:Name*,S:Area*,I:Value*)\n";
  actions += "30 SetGlobal(S:Name*,S:Area*,I:Value*)\n";
  // Values 1 to 99 have names and 0 has none. The largest number that object() writes is 90, so
  // its nonzero fields stay within the tables.
  for (int i = 1; i < 100; ++i) {
    objects += Util::format("%d Ident%d\n", i, i);
    plain += Util::format("%d VALUE_%d\n", i, i);
  }
  store(game, "TRIGGER", triggers);
  store(game, "ACTION", actions);
  store(game, "OBJECT", objects);
  // The seven tables share one body, so a number gets the same name whichever of them it is looked
  // up in.
  for (const char* n : {"EA", "GENERAL", "RACE", "CLASS", "SPECIFIC", "GENDER", "ALIGN"})
    store(game, n, plain);
  return game;
}

// One object in BCS form, with fields that change at different periods. Seed 12 gives 12, 5, 0, 13
// and 0 in the varying places and an empty name; a seed divisible by 5 carries the name "Someone".
std::string object(int seed) {
  return Util::format("OB\n%d %d 0 %d 0 0 0 %d %d 0 0 0 \"%s\"OB\n", seed % 50, seed % 7,
                      seed % 3, seed % 90 + 1, seed % 2, seed % 5 ? "" : "Someone");
}

std::string bcs_of(int blocks) {
  std::string s = "SC\n";
  for (int b = 0; b < blocks; ++b) {
    s += "CR\nCO\n";
    // OR with a count of 2, so the two triggers of the loop below belong to it. The count and that
    // loop must change together.
    s += "TR\n16521 2 0 0 0 \"\" \"\" " + object(0) + "TR\n";
    for (int t = 0; t < 2; ++t)
      s += Util::format("TR\n%d %d 0 0 0 \"\" \"\" ", 0x4100 + (b * 3 + t) % 400, b % 60) +
           object(b + t) + "TR\n";
    s += "TR\n16399 1 1 0 0 \"GLOBALsomething\" \"\" " + object(0) + "TR\n";
    s += "CO\nRS\n";
    // Two responses, of weights 50 and 51, with two actions each. Every action carries three
    // objects, then its numbers and a resource name that changes with the block.
    for (int r = 0; r < 2; ++r) {
      s += Util::format("RE\n%d", 50 + r);
      for (int a = 0; a < 2; ++a)
        s += Util::format("AC\n%d", 100 + (b * 5 + r + a) % 400) + object(b + 1) + object(b) +
             object(0) + Util::format("%d 10 20 0 0\"RES%05d\" \"\" AC\n", a, b);
      s += "RE\n";
    }
    s += "RS\nCR\n";
  }
  return s + "SC\n";
}

struct Timing {
  double read, print;
  size_t baf_size;
};

// Reads and prints the same text `runs` times. The smallest read time and the smallest print time
// are kept separately, so they may come from different runs; this filters out disturbance by other
// processes.
Timing run(Load::Game& game, const std::string& text, int runs) {
  Timing best{1e9, 1e9, 0};
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    Util::LexBuffer lexer(text, "bench.bcs");
    Bcs::Script script = Bcs::parse_bcs(lexer);
    auto t1 = std::chrono::steady_clock::now();
    std::string baf;
    Bcs::ScriptOutput output(baf);
    // The script is moved into the printer's argument and is gone afterwards, which is why each
    // round parses the text again.
    Bcs::print_baf(game, output, Bcs::WholeScript{std::move(script)}, true);
    auto t2 = std::chrono::steady_clock::now();
    best.read = std::min(best.read, std::chrono::duration<double>(t1 - t0).count());
    best.print = std::min(best.print, std::chrono::duration<double>(t2 - t1).count());
    best.baf_size = baf.size();
  }
  return best;
}

}  // namespace

int main() {
  Load::Game game = make_game();
  std::printf("blocks   BCS bytes   BAF bytes   read (s)   print (s)   total (s)\n");
  Timing t[3];
  const int blocks[3] = {2000, 20000, 200000};
  for (int i = 0; i < 3; ++i) {
    std::string text = bcs_of(blocks[i]);
    // The largest script gets three runs in place of five, as each takes far longer.
    t[i] = run(game, text, i < 2 ? 5 : 3);
    std::printf("%6d %11zu %11zu %10.4f %11.4f %11.4f\n", blocks[i], text.size(), t[i].baf_size,
                t[i].read, t[i].print, t[i].read + t[i].print);
  }
  // Time of size b over time of size a. A null member pointer asks for read and print together,
  // any other for that one part: 0.10 s against 1.05 s gives 10.5.
  auto ratio = [&](int a, int b, double Timing::*part) {
    return part ? t[b].*part / (t[a].*part) : (t[b].read + t[b].print) / (t[a].read + t[a].print);
  };
  std::printf("time ratio for 10x the input, 2,000 -> 20,000 blocks: %.2f (read %.2f, print %.2f)\n",
              ratio(0, 1, nullptr), ratio(0, 1, &Timing::read), ratio(0, 1, &Timing::print));
  double r = ratio(1, 2, nullptr);
  std::printf("time ratio for 10x the input, 20,000 -> 200,000 blocks: %.2f (read %.2f, print %.2f)"
              " -> %s\n",
              r, ratio(1, 2, &Timing::read), ratio(1, 2, &Timing::print),
              r <= 11.0 ? "linear" : "NOT LINEAR");
  // The exit code follows this one ratio of total times; the separate read and print ratios are
  // for information.
  return r <= 11.0 ? 0 : 1;
}
