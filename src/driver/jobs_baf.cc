#include "driver/jobs.h"

namespace Main {
void baf_inputs_job(DriverOptions&) {}
}  // namespace Main
