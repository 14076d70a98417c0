// The D compiler on arbitrary D text, against a game whose override directory holds two
// small dialogues (X and Y) to patch.  Whatever compiles must leave only state numbers as
// targets and only string numbers as texts, so every dialogue of the batch must write as
// a DLG file and read back with the same number of states.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "fuzz_game.h"
#include "dialogues/d_actions.h"
#include "dialogues/d_compiler.h"
#include "dialogues/dlg.h"
#include "dialogues/dparser.h"
#include "foundation/failure.h"
#include "foundation/output.h"
#include "foundation/parse.h"
#include "resources/load.h"
#include "resources/tlk.h"
#include "scripts/bcs.h"
#include "resources/ids.h"
#include "strings/strings.h"

namespace {

// Parses one text as D, compiles it, then writes and reloads each resulting dialogue to compare
// state counts. The game, compiler and strings are new for every input, while the X and Y files
// are written once per process and shared through the override directory. A Util::Error from
// parsing or compiling just ends the input, but once compilation has succeeded any failure stops
// the run.
const char* const tables[][2] = {
    {"TRIGGER", "TRIGGER\n0x400A True()\n0x400F Global(S:Name*,S:Area*,I:Value*)\n"},
    {"ACTION", "ACTION\n30 SetGlobal(S:Name*,S:Area*,I:Value*)\n"},
    {"OBJECT", "OBJECT\n1 Myself\n"},
};

const char* const game_dir = "dc-fuzz-game";
// At file scope because the exit handler takes no arguments. It is constructed before setup
// registers that handler, so it is still alive when the handler runs.
std::string override_dir;

// The states form a ring, each with a second way out that ends the dialogue. With three states, 0
// leads to 1, 1 to 2 and 2 back to 0. State i speaks string i, so the count must stay within the
// three texts fresh_game loads.
Dlg::Dialogue small_dialogue(const std::string& name, int states) {
  Dlg::Dialogue d;
  d.name = name;
  for (int i = 0; i < states; ++i) {
    Dlg::Transition t = Dlg::make_transition(Dlg::ToState{name, (i + 1) % states});
    t.trigger = "True()";
    Dlg::Transition end = Dlg::make_transition(Dlg::Exit{});
    end.action = "SetGlobal(\"a\",\"GLOBAL\",1)";
    d.states.push_back(Dlg::make_state(Strings::tlk_index(i), "", {t, end}));
  }
  return d;
}

// The files go first, since rmdir removes only an empty directory. A dialogue added in setup needs
// its name here too.
void remove_game_files() {
  for (const char* name : {"X", "Y"}) ::unlink((override_dir + "/" + name + ".DLG").c_str());
  ::rmdir(override_dir.c_str());
}

bool setup() {
  FuzzGame::silence();
  char dir[] = "/tmp/dc-fuzz-XXXXXX";
  // Writes the generated name into dir itself, so the copy to override_dir has to follow it.
  if (!::mkdtemp(dir)) std::abort();
  override_dir = dir;
  std::atexit(remove_game_files);
  for (auto [name, states] : {std::pair{"X", 3}, std::pair{"Y", 2}}) {
    Dlg::Dialogue d = small_dialogue(name, states);
    Util::write_file_atomically(override_dir + "/" + name + ".DLG", Dlg::marshal_dialogue(d));
  }
  return true;
}

Load::Game& fresh_game() {
  Load::Game g;
  g.game_dir = game_dir;
  g.dialog_path = "dialog.tlk";
  g.override_dirs = {override_dir};
  for (const char* text : {"zero", "one", "two"})
    g.dialog.push_back(Tlk::TlkEntry{0, "", 0, 0, text});
  static std::optional<Load::Game> held;
  // Taken before the emplace below destroys the game that holds them.
  FuzzGame::take_ids_tables(held, g);
  if (g.ids_tables.empty())
    for (const auto& t : tables)
      Bcs::store_ids_text(g, t[0], t[1], Ids::variant_for(t[0], false));
  Load::Game& game = held.emplace(std::move(g));
  Tlk::rebuild_text_index(game);
  return game;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = setup();
  if (!ready) return 0;
  Strings::RunStrings strings;  // the input's own
  Load::Game& game = fresh_game();
  Dc::Compiler compiler;
  // One past the last loaded string, the texts being numbered 0 to 2.
  strings.next_number = 3;
  Strings::add_translations(strings,
                            {{1, Strings::local_string("one")}, {2, Strings::tlk_index(2)}});
  std::string text(reinterpret_cast<const char*>(data), size);
  bool compiled = false;
  try {
    std::vector<Dc::DAction> actions = Util::parse_text_with<std::vector<Dc::DAction>>(
        "fuzz.d", text, "parsing .d files",
        [&](Util::LexBuffer& lb) { return Dparser::parse_d(lb, compiler.reading(&game, nullptr)); });
    compiler.compile(game, strings, std::move(actions));
    // Reached only when neither step threw, so a half-compiled batch is never checked.
    compiled = true;
  } catch (const Util::Error&) {
  }
  if (compiled) {
    for (Dlg::Dialogue* d : compiler.dialogues()) {
      std::string bytes;
      try {
        bytes = Dlg::marshal_dialogue(*d);
      } catch (const Util::Error&) {
        std::abort();  // a complete dialogue always writes
      }
      // Outside the try, so an exception from reading back also ends the run instead of passing as
      // a rejected input.
      if (Dlg::load_dialogue(d->name, bytes).states.size() != d->states.size()) std::abort();
    }
  }
  return 0;
}
