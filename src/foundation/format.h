// Checked printf-style formatting into a std::string.
#pragma once

#include <cstdarg>
#include <string>

namespace Util {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char* fmt, va_list ap);

// Upper-case and lower-case copies (ASCII letters only, as game names are compared).
std::string upper(std::string s);
std::string lower(std::string s);
bool iequals(std::string_view a, std::string_view b);

}  // namespace Util
