// Text variables: each binding is the pattern %NAME% (NAME read as a regular expression)
// and a replacement template; substitution applies the bindings newest first.

#include "foundation/var.h"

#include <algorithm>
#include <vector>

#include "foundation/regexp.h"

namespace Var {

void Variables::set(const std::string& name, const std::string& value) {
  // Compile first: a bad name fails and leaves the table as it was.
  Util::Regex pattern("%" + name + "%", false);
  auto& list = bindings;
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const Binding& b) { return b.name == name; }),
             list.end());
  bool needs_percent = name.find("\\|") == std::string::npos;
  list.insert(list.begin(), Binding{name, std::move(pattern), value, needs_percent});
}

std::string Variables::substitute(const std::string& text) const {
  std::string out = text;
  for (const Binding& b : bindings)
    if (!b.needs_percent || out.find('%') != std::string::npos)
      out = b.pattern.replace_all(out, b.value);
  return out;
}


}  // namespace Var
