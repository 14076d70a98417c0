/*
 * Numbers chain labels from one shared counter; after a reset "!chain_1" comes next.
 */
#include "dialogues/d_actions.h"

namespace Dc {

namespace {
int chain_label_counter = 0;
}

std::string new_chain_label() {
  ++chain_label_counter;
  return "!chain_" + std::to_string(chain_label_counter);
}

void reset_chain_labels() { chain_label_counter = 0; }

}  // namespace Dc
