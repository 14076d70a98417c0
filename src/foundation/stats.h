// Timings: operations run inside named categories that nest; the tree is reported in the
// log at the end of a run.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/output.h"

namespace Stats {

struct TimingNode {
  std::string name;
  double seconds = 0.0;
  std::list<std::unique_ptr<TimingNode>> children;  // newest first until printed
};

// The timing tree of one run: its root, named TOTAL, and the categories open now,
// innermost last.  The reporter of the run holds it (Util::Reporter::timings): sections
// are timed into the reporter's in use, and the log gets the table at the end.
struct Timings {
  Timings() = default;
  Timings(const Timings&) = delete;
  Timings& operator=(const Timings&) = delete;
  TimingNode root{"TOTAL", 0.0, {}};
  std::vector<TimingNode*> open{&root};
};

// Opens the category `name` under the innermost open one of the reporter in use.
class Section {
 public:
  explicit Section(const std::string& name);
  ~Section();  // closes without accounting when the operation failed
  void done(int count = 1);  // accounts the elapsed time divided by `count`
  double elapsed() const;
  Section(const Section&) = delete;
  Section& operator=(const Section&) = delete;

 private:
  TimingNode* node_;
  double start_;
  bool open_ = true;
};

template <typename F>
auto time_section_repeated(double limit, const std::string& name, F&& operation) {
  Section s(name);
  if constexpr (std::is_void_v<decltype(operation())>) {
    int count = 1;
    operation();
    while (s.elapsed() < limit) { ++count; operation(); }
    s.done(count);
  } else {
    int count = 1;
    auto result = operation();
    while (s.elapsed() < limit) { ++count; result = operation(); }
    s.done(count);
    return result;
  }
}

template <typename F>
auto time_section(const std::string& name, F&& operation) {
  return time_section_repeated(0.0, name, std::forward<F>(operation));
}

// Writes the tree of `timings`, each node's children by decreasing time.
void print_timings(Timings& timings, Util::Output& out, const std::string& title);
double process_cpu_seconds();

}  // namespace Stats
