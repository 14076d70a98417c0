// Failures and their printed form.
//
// Every failure the program raises is an `Error`: a kind (`Failure`, `Not_found`,
// `Load.Missing`, ...) and its arguments.  `describe` gives the one printed form used by
// every message that embeds a failure:  Failure("text"), Not_found, Invalid_argument("x").
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <variant>
#include <vector>

namespace Util {

using ErrorArg = std::variant<std::string, long long>;

class Error : public std::exception {
 public:
  Error(std::string kind, std::vector<ErrorArg> args = {});
  const std::string& kind() const { return kind_; }
  const std::vector<ErrorArg>& args() const { return args_; }
  // The first text argument, or "" (the message of a Failure).
  std::string message() const;
  // Kind, then the arguments in parentheses: texts quoted with C escapes, numbers decimal.
  std::string printed() const;
  const char* what() const noexcept override { return printed_.c_str(); }

 private:
  std::string kind_;
  std::vector<ErrorArg> args_;
  std::string printed_;
};

// The standard kinds.  Each is its own type so that callers can catch exactly one.
struct Failure : Error {
  explicit Failure(std::string msg) : Error("Failure", {std::move(msg)}) {}
};
struct NotFound : Error {
  NotFound() : Error("Not_found") {}
};
struct InvalidArgument : Error {
  explicit InvalidArgument(std::string msg) : Error("Invalid_argument", {std::move(msg)}) {}
};
struct SysError : Error {
  explicit SysError(std::string msg) : Error("Sys_error", {std::move(msg)}) {}
};
struct EndOfFile : Error {
  EndOfFile() : Error("End_of_file") {}
};
// The failure every grammar and lexer raises after its report.
struct ParseError : Error {
  ParseError() : Error("Parsing.Parse_error") {}
};

// A system error for `what` (a path or a call name) from the current errno:
// Sys_error("what: No such file or directory").
SysError sys_error(const std::string& what);
SysError sys_error(const std::string& what, int errnum);

// printf-style Failure.
[[noreturn]] void fail(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The printed form of any exception (non-Error exceptions print as Failure("what")).
std::string describe(const std::exception& e);
std::string describe_current();  // of the exception being handled, inside a catch block
// For messages meant to be read alone: a Failure's own text, the printed form of others.
std::string reason_current();

// C escapes of a text, as used inside printed failures.
std::string c_escape(const std::string& s);

}  // namespace Util
