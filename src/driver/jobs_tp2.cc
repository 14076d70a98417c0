// The TP2 parse the driver lends to the installer.
#include "installer/compilers.h"
#include "installer/tp2_model.h"

namespace Main {

Tp::Tp2File parse_tp2_file(const std::string& path) { return Tp::read_tp2_file(path); }

}  // namespace Main
