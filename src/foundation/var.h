// Text variables: %NAME% substituted into texts.  Names are patterns; values are
// replacement templates.
#pragma once

#include <string>
#include <vector>

#include "foundation/in_use.h"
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
};

// Texts set and substituted while the object lives use `variables`.
using VariablesScope = Util::InUse<Variables>;

// The variables in use: the innermost VariablesScope's, else one set outside any.
Variables& current_variables();

void set_text_variable(const std::string& name, const std::string& value);
std::string substitute_text_variables(const std::string& text);

}  // namespace Var
