/*
 * Resolves the text destination at each call, falling back to standard output.
 */
#include "driver/options.h"

namespace Main {

Util::Output& DriverOptions::text_out() const {
  return text_output ? *text_output : Util::standard_output();
}

}  // namespace Main
