// Parsing D: time against size (it should grow linearly), with and without a game, so that
// the trigger and action texts are read as scripts and printed back or kept as written.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "dialogues/d_actions.h"
#include "dialogues/dparser.h"
#include "foundation/parse.h"
#include "resources/load.h"
#include "scripts/bcs.h"
#include "resources/ids.h"
#include "strings/strings.h"
#include "support/ids_tables.h"

namespace {

using IdsTables::tables;

// About 12 lines: a state of two texts with three transitions, and every few states a
// chain and an extension.
void append_block(std::string& s, int n) {
  std::string k = std::to_string(n);
  s += "IF WEIGHT #" + k + " ~Global(\"v" + std::to_string(n % 31) + "\",\"GLOBAL\"," + k +
       ")~ THEN BEGIN s" + k + "\n";
  s += "  SAY ~Greetings, traveller number " + k + ".~ [SND" + std::to_string(n % 7) +
       "] = @" + std::to_string(n % 50 + 1) + "\n";
  s += "  IF ~NumTimesTalkedTo(0)~ THEN REPLY ~Hello.~ DO ~SetGlobal(\"t\",\"GLOBAL\",1)~ GOTO s" +
       std::to_string(n + 1) + "\n";
  s += "  IF ~~ THEN REPLY #" + k + " JOURNAL ~Met someone.~ EXTERN ~OTHER~ 3\n";
  s += "  IF ~See(Player1)~ THEN EXIT\n";
  s += "END\n";
}

std::string d_file(int lines) {
  std::string s = "BEGIN ~BENCH~\n";
  int n = 0;
  while (static_cast<int>(s.size()) / 40 < lines) append_block(s, n++);
  s += "CHAIN IF ~True()~ THEN ~BENCH~ c1 ~a~ = ~b~ == ~OTHER~ ~c~ EXIT\n";
  return s;
}

size_t count_lines(const std::string& s) {
  size_t n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

}  // namespace

int main() {
  Load::Game game;
  game.game_dir = "d-bench-game";
  game.dialog_path = "dialog.tlk";
  for (const auto& t : tables)
    Bcs::store_ids_text(game, t[0], t[1], Ids::variant_for(t[0], false));
  std::vector<Strings::TranslationPair> translations;
  for (int i = 1; i <= 50; ++i)
    translations.emplace_back(i, Strings::local_string("tra " + std::to_string(i)));
  Strings::RunStrings strings;
  Strings::add_translations(strings, translations);
  const Strings::Resolver resolving{game, strings};

  Dparser::NormalForms forms;  // learnt over every size, as one run would
  for (bool with_game : {true, false}) {
    std::printf("%s\n", with_game ? "with a game (texts read as scripts, @N resolved)"
                                  : "without a game");
    std::printf("%10s %12s %14s\n", "lines", "seconds", "us per line");
    for (int lines : {12500, 25000, 50000, 100000, 200000}) {
      std::string text = d_file(lines);
      size_t n = count_lines(text);
      auto start = std::chrono::steady_clock::now();
      std::vector<Dc::DAction> actions = Util::parse_text_with<std::vector<Dc::DAction>>(
          "bench.d", text, "parsing .d files", [&](Util::LexBuffer& lb) {
            Dc::ChainLabels labels;
            Load::Game* against = with_game ? &game : nullptr;
            return Dparser::parse_d(lb, {against, labels, &forms, nullptr,
                                         with_game ? &resolving : nullptr});
          });
      double t = BenchSupport::seconds_since(start);
      size_t states = std::get<Dc::BeginDialogue>(actions.front()).dialogue.states.size();
      std::fprintf(stderr, "%zu states\n", states);
      std::printf("%10zu %12.4f %14.3f\n", n, t, t * 1e6 / n);
    }
  }
  return 0;
}
