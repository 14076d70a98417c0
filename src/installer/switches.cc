/*
 * Hands out one shared, mutable Switches object, created on first call.
 */
#include "installer/switches.h"

namespace Tp {
Switches& switches() {
  static Switches s;
  return s;
}
}  // namespace Tp
