/*
 * Builds failures and turns exceptions into message text. An Error composes its printed form when
 * constructed, so what() can return a pointer into the object. describe tries Error, then
 * bad_alloc, then the plain what() text; the functions for the current exception rethrow it to
 * learn its type.
 */
#include "foundation/failure.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "foundation/format.h"

namespace Util {

Error::Error(std::string kind, std::vector<ErrorArg> args)
    : kind_(std::move(kind)), args_(std::move(args)) {
  printed_ = kind_;
  // Without arguments the kind stands alone, as in Not_found; InvalidArgument("x") prints as
  // Invalid_argument("x").
  if (!args_.empty()) {
    printed_ += '(';
    for (size_t i = 0; i < args_.size(); ++i) {
      if (i) printed_ += ", ";
      if (const auto* s = std::get_if<std::string>(&args_[i]))
        printed_ += '"' + c_escape(*s) + '"';
      else
        printed_ += std::to_string(std::get<long long>(args_[i]));
    }
    printed_ += ')';
  }
}

std::string Error::message() const {
  for (const auto& a : args_)
    if (const auto* s = std::get_if<std::string>(&a)) return *s;
  return "";
}

std::string Error::printed() const { return printed_; }

SysError sys_error(const std::string& what, int errnum) {
  return SysError(what + ": " + std::strerror(errnum));
}

// Call this before anything else can change errno.
SysError sys_error(const std::string& what) { return sys_error(what, errno); }

void fail(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string msg = vformat(fmt, ap);
  va_end(ap);
  throw Failure(std::move(msg));
}

std::string describe(const std::exception& e) {
  if (const auto* err = dynamic_cast<const Error*>(&e)) return err->printed();
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "Out_of_memory";
  return "Failure(\"" + c_escape(e.what()) + "\")";
}

std::string describe_current() {
  try {
    // Outside a catch block there is nothing to rethrow, and this ends the program through
    // std::terminate.
    throw;
  } catch (const std::exception& e) {
    return describe(e);
  } catch (...) {
    return "Failure(\"unknown failure\")";
  }
}

std::string reason_current() {
  try {
    throw;
  } catch (const Failure& f) {
    return f.message();
  } catch (...) {
    return describe_current();
  }
}

std::string c_escape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\b': out += "\\b"; break;
      default:
        if (c < 0x20 || c >= 0x7f) {
          char buf[8];
          // The three digits are decimal, not C's octal: byte 200 becomes \200 and byte 7 becomes
          // \007.
          std::snprintf(buf, sizeof buf, "\\%03d", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

}  // namespace Util
