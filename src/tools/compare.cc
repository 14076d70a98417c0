#include "tools/compare.h"

#include <algorithm>

#include "foundation/util.h"

namespace Compare {

namespace {

// The byte as shown in a patch's comment: a control character would end the comment's
// line (or hide in it), so it shows as a dot.
char shown(unsigned char c) { return c < 0x20 || c == 0x7f ? '.' : static_cast<char>(c); }

}  // namespace

void compare_files(const std::string& from, const std::string& to, Util::Output& output) {
  const std::string a = Util::read_whole_file(from);
  const std::string b = Util::read_whole_file(to);
  if (a.size() != b.size()) {
    Util::print_console_and_log("[%s] is %d bytes while [%s] is %d bytes\n", from.c_str(),
                                int(a.size()), to.c_str(), int(b.size()));
    return;
  }
  std::string text = Util::format("\t// patches to turn [%s] into [%s]\n", from.c_str(), to.c_str());
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    unsigned char c = static_cast<unsigned char>(b[i]);
    text += Util::format("\tWRITE_BYTE %d %d // 0x%x == '%c'\n", int(i), int(c), unsigned(c),
                         shown(c));
  }
  output.write(text);
  output.flush();
}

void compare_tlk_entries(const std::string& from, const Tlk::Entries& a, const std::string& to,
                         const Tlk::Entries& b, std::optional<long long> first,
                         std::optional<long long> last, Util::Output& output) {
  if (a.size() != b.size())
    Util::print_console_and_log("WARNING: %s has %d entries, %s has %d entries\n", from.c_str(),
                                int(a.size()), to.c_str(), int(b.size()));
  const long long common = static_cast<long long>(std::min(a.size(), b.size()));
  const long long lo = std::max(first.value_or(0), 0LL);
  const long long hi = std::min(last.value_or(common - 1), common - 1);
  std::vector<long long> changed;
  for (long long i = lo; i <= hi; ++i)
    if (a[i].text != b[i].text) changed.push_back(i);

  std::string tp2 = "// TP2 File\n";
  for (long long i : changed) tp2 += Util::format("\tSTRING_SET %lld @%lld\n", i, i + 1000000);
  output.write(tp2);
  output.flush();
  std::string tra = "\n// TRA File\n";
  for (long long i : changed)
    tra += "@" + std::to_string(i + 1000000) + " = ~" + b[i].text + "~ [" + b[i].sound_name + "]\n";
  output.write(tra);
  output.flush();
}

void compare_tlks(const std::string& from, const std::string& to, std::optional<long long> first,
                  std::optional<long long> last, Util::Output& output) {
  Tlk::Entries a = Tlk::load_tlk_file(from, from);
  Tlk::Entries b = Tlk::load_tlk_file(to, to);
  compare_tlk_entries(from, a, to, b, first, last, output);
}

}  // namespace Compare
