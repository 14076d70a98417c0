// The TP2 parse the driver lends to the installer.
#include "driver/lent.h"
#include "installer/tp2.h"

namespace Main {

Tp::Tp2File parse_tp2_file(const std::string& path) { return Tp::read_tp2_file(path); }

}  // namespace Main
