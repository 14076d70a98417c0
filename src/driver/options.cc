#include "driver/options.h"

namespace Main {

Util::Output& DriverOptions::text_out() const {
  return text_output ? *text_output : Util::standard_output();
}

DriverOptions& driver_options() {
  static DriverOptions o;
  return o;
}

void reset_driver_options() { driver_options() = DriverOptions(); }

bool& pause_at_exit() {
  static bool pause = false;
  return pause;
}

}  // namespace Main
