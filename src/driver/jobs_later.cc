// Jobs of subsystems that are not part of the program yet: each does nothing.
#include "driver/jobs.h"

namespace Main {

void d_inputs_job(DriverOptions&) {}
bool d_actions_queued() { return false; }
void process_d_actions_job(DriverOptions&) {}

}  // namespace Main

// Lent operations of the compilers still to come.
#include "driver/lent.h"
#include "foundation/failure.h"

namespace Main {

void parse_d_file(const std::string& path) {
  Util::fail("cannot parse [%s]: D files are not supported yet", path.c_str());
}
void process_d_actions(Load::Game&, const std::string&) {}

}  // namespace Main

// The D compiler's reset, used by the installer between components.
namespace Dc {
void reset_d_compiler() {}
}  // namespace Dc
