// The grammar alone, which the direct reader of BAF (baf_direct.cc) hands over to: the
// entries of bafparser.h through the grammar only, and one block.
#pragma once

#include <functional>
#include <vector>

#include "scripts/bafparser.h"

namespace Bafparser {

Bcs::Script grammar_script(Util::LexBuffer& lb, const Load::Game* game,
                           const Strings::Resolver* resolving,
                           const std::function<void(const Bcs::ConditionResponse&)>* each_block);
// The one block that starts where `lb` stands; `lb` is left at its END, nothing after it
// read.
Bcs::ConditionResponse grammar_block(Util::LexBuffer& lb, const Load::Game* game,
                                     const Strings::Resolver* resolving);
std::vector<Bcs::Trigger> grammar_triggers(Util::LexBuffer& lb, const Load::Game* game,
                                           const Strings::Resolver* resolving);
std::vector<Bcs::Action> grammar_actions(Util::LexBuffer& lb, const Load::Game* game,
                                         const Strings::Resolver* resolving);

}  // namespace Bafparser
