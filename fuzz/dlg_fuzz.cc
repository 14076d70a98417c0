// The DLG reader on arbitrary bytes, and the D printer on what it reads.  Whatever is read
// must print as D (unless a text of it has no D form) and write back, and the files
// written settle: a journal kind without a journal (bit 8 kept beside bit 6) is dropped by
// the next read, so the second write is the fixed point.
//
// States may share transitions and texts, so a few kilobytes of input can stand for a
// megabyte of dialogue, which the reader allows and which takes seconds to print four
// times and write three; such inputs teach nothing the small ones do not, so a dialogue
// larger than a few times the largest input is read and then left, keeping the target
// well above a thousand inputs a second.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dialogues/dlg.h"
#include "dialogues/dlg_to_d.h"
#include "foundation/failure.h"
#include "resources/tlk.h"

namespace {

class Discard : public Util::Output {
 public:
  void write(std::string_view bytes) override { size += bytes.size(); }
  size_t size = 0;
};

const Tlk::Entries dialog = {{0, "", 0, 0, "zero"}, {0, "SND", 0, 0, "one"}, {0, "", 0, 0, "two"}};
const Tlk::Entries female = {{0, "", 0, 0, "zero"}, {0, "", 0, 0, "uno"}};

constexpr size_t largest_printed = 16384;

// About how many bytes the dialogue takes in a DLG file, its shared texts counted each time.
size_t unshared_size(const Dlg::Dialogue& d) {
  size_t n = 0;
  for (const Dlg::DialogueState& s : d.states) {
    n += 16 + s.trigger.size();
    for (const Dlg::Transition& t : s.transitions)
      n += 32 + (t.trigger ? (*t.trigger).size() : 0) + (t.action ? (*t.action).size() : 0);
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  Dlg::DecompileNotes notes;
  Dlg::Dialogue d = Dlg::load_dialogue("fuzz", bytes, &notes);
  if (unshared_size(d) > largest_printed) return 0;

  Dlg::ActionPrinter printer = [](const std::string& text, const Dlg::StrrefCallback& strref) {
    return text + strref(static_cast<int32_t>(text.size() % 4));
  };
  Dlg::EmitSettings set;
  for (int mode = 0; mode < 4; ++mode) {
    set.comments = mode & 1;
    set.text_in_comments = mode & 2;
    Discard out, tra;
    try {
      Dlg::emit_d({set, notes}, d, "fuzz.d", {dialog, mode == 3 ? &female : nullptr}, out,
                  mode >= 2 ? &tra : nullptr, std::nullopt, printer);
    } catch (const Util::Failure& f) {
      // A trigger, action or name holding both ~ and " has no D form; nothing else may
      // stop the printer.
      if (f.message().rfind("cannot write [", 0) != 0) throw;
    }
  }

  std::string once = Dlg::marshal_dialogue(d);
  Dlg::Dialogue again = Dlg::load_dialogue("fuzz", once);
  if (again.states.size() != d.states.size()) std::abort();
  std::string twice = Dlg::marshal_dialogue(again);
  Dlg::Dialogue third = Dlg::load_dialogue("fuzz", twice);
  if (Dlg::marshal_dialogue(third) != twice) std::abort();
  return 0;
}
