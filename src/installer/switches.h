// Installer switches set from the command line.
#pragma once

namespace Tp {

struct Switches {
  bool always_yes = false;        // --yes
  bool always_uninstall = false;  // --uninstall
};


}  // namespace Tp
