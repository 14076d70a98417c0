// Text variables: each binding is the pattern %NAME% (NAME read as a regular expression)
// and a replacement template; substitution applies the bindings newest first.

#include "foundation/var.h"

#include <algorithm>
#include <vector>

#include "foundation/regexp.h"

namespace Var {

// The variables of the innermost VariablesScope, in plain sight of the whole program.
Variables* g_variables = nullptr;

VariablesScope::VariablesScope(Variables& variables) : saved_(g_variables) {
  g_variables = &variables;
}
VariablesScope::~VariablesScope() { g_variables = saved_; }

Variables& current_variables() {
  if (g_variables) return *g_variables;
  static Variables outside;
  return outside;
}

namespace {

std::vector<Binding>& bindings() { return current_variables().bindings; }

}  // namespace

void set_text_variable(const std::string& name, const std::string& value) {
  // Compile first: a bad name fails and leaves the table as it was.
  Util::Regex pattern("%" + name + "%", false);
  auto& list = bindings();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const Binding& b) { return b.name == name; }),
             list.end());
  bool needs_percent = name.find("\\|") == std::string::npos;
  list.insert(list.begin(), Binding{name, std::move(pattern), value, needs_percent});
}

std::string substitute_text_variables(const std::string& text) {
  std::string out = text;
  for (const Binding& b : bindings())
    if (!b.needs_percent || out.find('%') != std::string::npos)
      out = b.pattern.replace_all(out, b.value);
  return out;
}


}  // namespace Var
