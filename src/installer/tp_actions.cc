// The TP2 action runner.
#include "installer/tp_actions.h"

#include "foundation/failure.h"

namespace Tp {

void run_action(ActionContext&, const Tp2Action&) { Util::fail("TP2 actions are not supported yet"); }
bool eval_condition(Load::Game&, const Tp2Condition&) { Util::fail("TP2 conditions are not supported yet"); }
void seed_random(uint32_t) {}
bool is_safe_destination(const std::string&) { return false; }

}  // namespace Tp

namespace Tptable {

std::vector<std::string> split_words(const std::string&) { return {}; }
int next_row_number(Load::Game&, const std::string&) { Util::fail("not supported yet"); }
int column_count(Load::Game&, const std::string&) { Util::fail("not supported yet"); }

}  // namespace Tptable
