// Text variables: %NAME% substituted into texts.  Names are patterns; values are
// replacement templates.
#pragma once

#include <string>

namespace Var {

void set_text_variable(const std::string& name, const std::string& value);
std::string substitute_text_variables(const std::string& text);
void reset_text_variables();

}  // namespace Var
