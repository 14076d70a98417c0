// Finding and queueing strings through the text index of a 100,000-entry table: 10,000
// new strings queued and appended, and 10,000 existing ones found, against 1,000 of each
// (linear work shows as ten times the time, not a hundred).
#include <cstdio>

#include "bench_support.h"
#include "resources/load.h"
#include "strings/strings.h"

using namespace BenchSupport;

namespace {

Load::Game table(size_t n) {
  Load::Game g;
  g.dialog.resize(n);
  for (size_t i = 0; i < n; ++i) g.dialog[i].text = words(40 + i % 80, uint32_t(i));
  Tlk::rebuild_text_index(g);
  return g;
}

struct Figures {
  double queue_s, append_s, find_s;
};

Figures run(size_t count) {
  Load::Game g = table(100000);
  Strings::RunStrings strings;  // each size's own
  strings.next_number = int(g.dialog.size());
  double t0 = now();
  for (size_t i = 0; i < count; ++i)
    Strings::resolve_string(strings, g, Strings::local_string(words(60, uint32_t(1000000 + i))));
  double queue_s = now() - t0;
  t0 = now();
  Tlk::append_tlk_strings(g, Strings::new_string_texts(strings));
  double append_s = now() - t0;
  t0 = now();
  for (size_t i = 0; i < count; ++i)
    Strings::resolve_string(strings, g,
                            Strings::local_string(g.dialog[(i * 7) % g.dialog.size()].text.str()));
  double find_s = now() - t0;
  return {queue_s, append_s, find_s};
}

}  // namespace

int main() {
  Figures small = run(1000), big = run(10000);
  std::printf("100,000-entry table      1,000 strings   10,000 strings   ratio\n");
  std::printf("queue new strings        %8.2f ms     %8.2f ms     %.1f\n", small.queue_s * 1e3,
              big.queue_s * 1e3, big.queue_s / small.queue_s);
  std::printf("append to the table      %8.2f ms     %8.2f ms\n", small.append_s * 1e3,
              big.append_s * 1e3);
  std::printf("find existing strings    %8.2f ms     %8.2f ms     %.1f\n", small.find_s * 1e3,
              big.find_s * 1e3, big.find_s / small.find_s);
  return 0;
}
