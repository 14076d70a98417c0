// The settings a run's command line fills (and setup mode presets), read by the driver.
#pragma once

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/output.h"
#include "installer/switches.h"

namespace Main {

// Lists described as "newest first" receive each new element at their front (std::list,
// push_front); lists "in order" receive it at their end.
struct DriverOptions {
  bool no_game = false;
  Tp::Switches install_switches;                  // --yes, --uninstall
  std::vector<std::string> tlk_merge_files;       // in order
  std::string out_dir = ".";
  std::optional<std::string> tlk_out;
  std::optional<std::string> ftlk_out;
  std::vector<std::string> tra_inputs;            // in order
  bool test_trans = false;
  bool d_header_comments = true;
  std::vector<std::string> d_outputs;             // in order
  std::optional<std::string> traify_input;
  long long traify_start = 0;
  std::optional<std::string> forceify_input;
  bool emit_tra = false;
  bool traify_tlk = false;
  std::list<std::string> make_tlk_inputs;         // newest first
  std::list<long long> string_refs;               // newest first
  std::list<std::string> strfind_patterns;        // newest first
  std::list<std::string> strapp_texts;            // newest first
  // Where text output goes: standard output unless --textout/--textapp opened a file.
  // Files opened by earlier options stay open (and receive nothing more).
  Util::Output* text_output = nullptr;
  std::vector<std::unique_ptr<Util::StreamOutput>> opened_text_outputs;
  bool list_biffs = false;
  bool list_files = false;
  std::list<std::string> biff_files;              // newest first, upper-cased
  std::list<std::string> biff_types;              // newest first
  std::list<std::string> biff_strings;            // newest first
  std::list<std::string> biff_get_patterns;       // newest first
  std::optional<std::string> make_biff_dir;
  std::list<std::string> automate_dirs;           // newest first
  long long automate_min = 62169;
  std::list<std::string> list_eff_inputs;         // --list-eff at the front, arguments at the end
  std::optional<std::string> cmp_from, cmp_to;
  std::optional<std::string> dcmp_from, dcmp_to;
  std::optional<std::string> tcmp_from, tcmp_to;
  std::optional<std::string> tlkcmp_from, tlkcmp_to;
  std::optional<long long> range_min, range_max;
  std::list<std::string> d_inputs;                // newest first
  std::list<std::pair<std::string, std::string>> dlg_inputs;  // (base, extension), newest first
  std::vector<std::string> baf_inputs;            // in order
  std::vector<std::string> bcs_inputs;            // in order
  std::vector<std::string> tp2_inputs;            // in order

  Util::Output& text_out() const;
};

}  // namespace Main
