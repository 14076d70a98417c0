// The TP2 and install-log grammars on arbitrary text.  The first byte chooses the entry,
// and for TP2 files whether the patches of every COPY are then run on a small buffer (so
// that offsets, counts and expressions from the input meet the checked writes).  Whatever
// parses must leave no parse context behind and keep ALLOW_MISSING names in upper case.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_game.h"
#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/parse.h"
#include "foundation/var.h"
#include "installer/tp2_model.h"
#include "installer/tp_patch.h"
#include "resources/load.h"
#include "resources/tlk.h"
#include "strings/strings.h"

namespace {

bool setup() {
  FuzzGame::silence();
  return true;
}

Load::Game& fresh_game() {
  Load::Game g;
  g.dialog_path = "dialog.tlk";
  for (const char* text : {"zero", "one", "two"}) g.dialog.push_back(Tlk::TlkEntry{0, "", 0, 0, text});
  static std::optional<Load::Game> held;
  Load::Game& game = held.emplace(std::move(g));
  Tlk::rebuild_text_index(game);
  return game;
}

void run_patches(Load::Game& game, Strings::RunStrings& strings, Var::Variables& variables,
                 const std::vector<Tp::Tp2Action>& actions) {
  for (const Tp::Tp2Action& a : actions) {
    if (const auto* c = std::get_if<Tp::Copy>(&a.v)) {
      std::vector<Tp::Tp2Patch> patches;
      for (const Tp::Tp2Patch& p : c->patches)  // these read files named by the input
        if (!std::holds_alternative<Tp::ReplaceBcsBlock>(p)) patches.push_back(p);
      std::string contents(64, 'x');
      try {
        Tp::read_pass(variables, contents, patches);
        std::string out = Tp::apply_patches(game, strings, variables, contents, patches);
        if (out.size() > static_cast<size_t>(Util::max_file_size)) std::abort();
      } catch (const Util::Error&) {
      }
    } else if (const auto* i = std::get_if<Tp::ActionIf>(&a.v)) {
      run_patches(game, strings, variables, i->then_actions);
      run_patches(game, strings, variables, i->else_actions);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = setup();
  if (!ready || size == 0) return 0;
  bool log = data[0] & 1;
  bool patch = data[0] & 2;
  Strings::RunStrings strings;  // the input's own
  Var::Variables variables;
  Load::Game& game = fresh_game();
  strings.next_number = 3;
  const Strings::Resolver resolving{game, strings};
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    if (log) {
      Util::parse_text_with<std::vector<Tp::InstallLogEntry>>("Zorvu.log", text,
                                                              "parsing .log files",
                                                              Tp::parse_install_log);
    } else {
      Tp::Tp2File f =
          Util::parse_text_with<Tp::Tp2File>("fuzz.tp2", text, "parsing .tp2 files",
                                             [&resolving](Util::LexBuffer& lb) {
                                               return Tp::parse_tp2(lb, &resolving);
                                             });
      for (const std::string& name : f.allow_missing)
        for (char ch : name)
          if (ch >= 'a' && ch <= 'z') std::abort();
      if (patch)
        for (const Tp::Tp2Component& c : f.components) run_patches(game, strings, variables, c.actions);
    }
  } catch (const Util::Error&) {
  }
  return 0;
}
