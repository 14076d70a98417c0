// Text variables: %NAME% substituted into texts.  Names are patterns; values are
// replacement templates.
#pragma once

#include <string>
#include <vector>

#include "foundation/regexp.h"

namespace Var {

struct Binding {
  std::string name;
  Util::Regex pattern;
  std::string value;
  // Without an alternation every match of %NAME% holds its final '%', so a text without
  // one can be passed by.
  bool needs_percent;
};

// The text variables of a run, newest first.
struct Variables {
  std::vector<Binding> bindings;

  // Binds `name` (a bad pattern fails and changes nothing), replacing its old binding.
  void set(const std::string& name, const std::string& value);
  // `text` with every binding applied, newest first.
  std::string substitute(const std::string& text) const;
};

}  // namespace Var
