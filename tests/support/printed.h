// What the program's messages print while the object lives, read from a string instead of
// standard output: a reporter of its own is in use, with no log unless the test opens one.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "foundation/log.h"
#include "foundation/output.h"

namespace TestSupport {

class Printed {
 public:
  Printed() : reporter_(console_), scope_(reporter_) {}
  // The console output so far.
  const std::string& console() const { return console_.text; }
  // The console output since the last take (or since the object was made), forgotten here.
  std::string take() { return std::exchange(console_.text, {}); }
  Util::Reporter& reporter() { return reporter_; }

 private:
  struct Text : Util::Output {
    std::string text;
    void write(std::string_view bytes) override { text.append(bytes); }
  };
  Text console_;
  Util::Reporter reporter_;
  Util::ReporterScope scope_;
};

}  // namespace TestSupport
