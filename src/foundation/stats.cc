/*
 * Measures processor time spent in named, nested categories and prints it as a table. A Section
 * finds or adds its node under the innermost open one and pushes it on the reporter's stack;
 * done() adds the elapsed time and pops it, while destruction without done() only pops. Sections
 * must therefore close in the reverse order of their opening.
 */
#include "foundation/stats.h"

#include <ctime>
#include <vector>

#include "foundation/format.h"
#include "foundation/log.h"

namespace Stats {

namespace {

std::vector<TimingNode*>& timing_stack() { return Util::reporter().timings.open; }

void print_node(Util::Output& out, const TimingNode& n, int depth) {
  std::string label = std::string(2 * depth, ' ') + n.name;
  out.printf("%-30s          %6.3f s\n", label.c_str(), n.seconds);
  for (const auto& c : n.children) print_node(out, *c, depth + 1);
}

void order_children(TimingNode& n) {
  n.children.sort([](const auto& a, const auto& b) { return a->seconds > b->seconds; });
  for (auto& c : n.children) order_children(*c);
}

}  // namespace


double process_cpu_seconds() {
  struct timespec ts;
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return 0.0;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

Section::Section(const std::string& name) {
  TimingNode* current = timing_stack().back();
  node_ = nullptr;
  for (auto& c : current->children)
    if (c->name == name) {
      node_ = c.get();
      break;
    }
  if (!node_) {
    current->children.push_front(std::make_unique<TimingNode>());
    node_ = current->children.front().get();
    node_->name = name;
  }
  timing_stack().push_back(node_);
  start_ = process_cpu_seconds();
}

double Section::elapsed() const { return process_cpu_seconds() - start_; }

void Section::done(int count) {
  if (!open_) return;
  // Six seconds with a count of 3 add 2.0; a count of zero or less divides by 1.
  node_->seconds += elapsed() / (count > 0 ? count : 1);
  open_ = false;
  if (timing_stack().size() > 1) timing_stack().pop_back();
}

Section::~Section() {
  if (open_ && timing_stack().size() > 1) timing_stack().pop_back();
}

void print_timings(Timings& timings, Util::Output& out, const std::string& title) {
  TimingNode& root = timings.root;
  root.seconds = 0.0;
  // Only the direct children are summed, because deeper categories ran inside these and would be
  // counted twice.
  for (const auto& c : root.children) root.seconds += c->seconds;
  order_children(root);
  out.write(title);
  print_node(out, root, 0);
}

}  // namespace Stats
