// Dialogues drawn as a Graphviz graph: one node per state, one edge per transition, and
// where zorvu-graph finds the dialogues it is asked for.
#pragma once

#include <string>
#include <vector>

#include "dialogues/dlg.h"
#include "resources/tlk.h"

namespace Load {
struct Game;
}

namespace Dlg {

// The DOT text of `dialogues`, drawn in the order given:
// - node "NAME.N" for state N, labelled "N: " and the first 60 characters of its text
//   (from `strings` when given and the number is in the table, else "#N"), a second line
//   "[trigger]" when the state has a trigger;
// - one edge per transition, to "TARGET.M" or, for a transition that ends the dialogue, to
//   the dialogue's terminal node "NAME.exit"; labelled with the first 40 characters of the
//   reply text (or nothing) and the marks [trigger], [action] and [journal];
// - a dashed node, labelled with its name, for every target that is not a drawn state
//   (a state of a dialogue not drawn, or a state number the dialogue does not have).
// Texts are written as UTF-8: a text that is not valid UTF-8 is read as Windows-1252.
std::string dialogue_graph(const std::vector<Dialogue>& dialogues, const Tlk::Entries* strings);

// A dialogue asked for by name or path, read strictly (see load_dialogue_strictly).
// `argument` naming an existing file is read from disk; any other is a resource name, with
// or without ".DLG", looked up in `game` as the main program looks up a DLG argument
// (search directories, override, then the archives).  Fails with a message that names the
// argument when it is found nowhere or is damaged.
Dialogue find_dialogue(Load::Game* game, const std::string& argument);

}  // namespace Dlg
