#include "driver/jobs.h"

namespace Main {
void bcs_inputs_job(DriverOptions&) {}
}  // namespace Main
