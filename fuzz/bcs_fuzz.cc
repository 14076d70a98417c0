// BCS text of any shape: read it, and when it reads, write it in both object forms and
// print it as BAF against a small game.  A script written in a form reads back to the
// same text.  The direct reader reads only what the grammar reads, and reads it the same;
// text the writer made it always reads.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "foundation/failure.h"
#include "foundation/parse.h"
#include "fuzz_game.h"
#include "resources/load.h"
#include "scripts/bcs.h"
#include "resources/ids.h"

namespace {

Bcs::Script read(const std::string& text) {
  Util::LexBuffer lexer(text, "FUZZ");
  return Bcs::parse_bcs_with_grammar(lexer);
}

std::string written(bool has_subrace, const Bcs::Script& script) {
  std::string out;
  Bcs::ScriptOutput output(out);
  Bcs::print_bcs(has_subrace, output, script);
  return out;
}

Load::Game& fuzz_game() {
  static Load::Game game = [] {
    Load::Game g;
    g.game_dir = "fuzz game";
    const char* tables[][2] = {
        {"TRIGGER", "1 True()\n2 See(O:Object*)\n0x4089 OR(I:Num*)\n"
                    "0x400F Global(S:Name*,S:Area*,I:Value*)\n"},
        {"ACTION", "3 Attack(O:Target*)\n7 Create(S:Res*,P:Where*,I:Face*DIR)\n"
                   "30 SetGlobal(S:Name*,S:Area*,I:Value*)\n"},
        {"OBJECT", "1 Myself\n"}, {"EA", "255 ENEMY\n"}, {"DIR", "0 S\n"},
        {"GENERAL", ""}, {"RACE", ""}, {"CLASS", ""}, {"SPECIFIC", ""},
        {"GENDER", ""}, {"ALIGN", ""}};
    for (auto& t : tables)
      Bcs::store_ids_text(g, t[0], std::string("IDS\n") + t[1],
                          Ids::Variant::Signatures);
    return g;
  }();
  return game;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzGame::silence();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::optional<Bcs::Script> direct = Bcs::read_well_formed_bcs(text);
  Bcs::Script script;
  try {
    script = read(text);
  } catch (const Util::Error&) {
    if (direct) __builtin_trap();
    return 0;
  }
  if (direct && !(*direct == script)) __builtin_trap();
  // Texts holding a double quote do not read back; everything else does.
  auto quoted = [](const std::string& s) { return s.find('"') != std::string::npos; };
  bool quotes_inside = false;
  for (const auto& cr : script.blocks) {
    for (const auto& t : cr.triggers)
      quotes_inside |= quoted(t.string1) || quoted(t.string2) || quoted(t.object.name);
    for (const auto& r : cr.responses)
      for (const auto& a : r.actions)
        quotes_inside |= quoted(a.string1) || quoted(a.string2) || quoted(a.actor.name) ||
                         quoted(a.object1.name) || quoted(a.object2.name);
  }
  for (bool has_subrace : {false, true}) {
    std::string once = written(has_subrace, script);
    if (quotes_inside) continue;
    if (!Bcs::read_well_formed_bcs(once)) __builtin_trap();
    try {
      if (written(has_subrace, read(once)) != once) __builtin_trap();
    } catch (const Util::Error&) {
      __builtin_trap();
    }
  }
  std::string baf;
  Bcs::ScriptOutput output(baf);
  try {
    Bcs::print_baf(fuzz_game(), output, Bcs::WholeScript{script}, false);
  } catch (const Util::Error&) {
  }
  return 0;
}
