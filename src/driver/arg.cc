/*
 * Turns the command line into the settings of a run. option_table ties each option key to a field
 * of the run or to a callback, and parse_command_line walks the arguments from left to right,
 * applying the matching entry at once and handing other arguments to a callback;
 * classify_file_argument can sort such arguments into input lists by extension. The entries point
 * into the Run they were built from, so it must outlive the table. Usage errors print the option
 * list and leave through end_program, which does not return, and later code relies on that.
 */
#include "driver/arg.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "dialogues/emit_settings.h"
#include "driver/run.h"
#include "foundation/backup.h"
#include "foundation/durable.h"
#include "foundation/files.h"
#include "foundation/format.h"
#include "foundation/integers.h"
#include "foundation/log.h"
#include "foundation/output.h"
#include "installer/switches.h"
#include "resources/load_settings.h"

namespace Arg {

namespace {

OptionEntry entry(std::string key, Kind kind, std::string help) {
  OptionEntry e;
  e.key = std::move(key);
  e.kind = kind;
  e.help = std::move(help);
  return e;
}

// The callback runs as soon as the key is met, and takes no argument from the command line.
OptionEntry unit(std::string key, std::string help, std::function<void()> f) {
  OptionEntry e = entry(std::move(key), Kind::unit_action, std::move(help));
  e.on_unit = std::move(f);
  return e;
}

// Keeps the address of `target`, so the bool must stay in place as long as the entry is used. The
// kind alone decides whether meeting the key stores true or false.
OptionEntry flag(std::string key, Kind kind, std::string help, bool& target) {
  OptionEntry e = entry(std::move(key), kind, std::move(help));
  e.flag = &target;
  return e;
}
OptionEntry set(std::string key, std::string help, bool& target) {
  return flag(std::move(key), Kind::set_flag, std::move(help), target);
}
OptionEntry clear(std::string key, std::string help, bool& target) {
  return flag(std::move(key), Kind::clear_flag, std::move(help), target);
}

// The callback gets one argument at a time. With the default kind it runs once per use of the key;
// `rest` passes Kind::rest_args to have it run for each argument that is left.
OptionEntry text(std::string key, std::string help, std::function<void(const std::string&)> f,
                 Kind kind = Kind::string_arg) {
  OptionEntry e = entry(std::move(key), kind, std::move(help));
  e.on_text = std::move(f);
  return e;
}
OptionEntry rest(std::string key, std::string help, std::function<void(const std::string&)> f) {
  return text(std::move(key), std::move(help), std::move(f), Kind::rest_args);
}

OptionEntry integer(std::string key, std::string help, std::function<void(long long)> f) {
  OptionEntry e = entry(std::move(key), Kind::int_arg, std::move(help));
  e.on_int = std::move(f);
  return e;
}

// The plain pointer is taken before the move, because `out` is empty afterwards. The list keeps
// the earlier outputs too, but text_output names the last one opened: after --textout A --textapp
// B, it is B.
void open_text_output(Main::DriverOptions& o, const std::string& name, bool append) {
  auto out = Util::StreamOutput::open(name, append);
  o.text_output = out.get();
  o.opened_text_outputs.push_back(std::move(out));
}

std::string program_name_or_unknown(const std::string& program) {
  return program.empty() ? "(?)" : program;
}

}  // namespace

// Ends with the heading of the first group of options, so the first entries of the table have to
// belong to that group.
std::string usage_banner() {
  return Util::format(
      "\t\tZorvu (version %s: \"%s\")\n\nusage: Zorvu [options] BAF,BCS,D,DLG,TRA,TP,TP2-files\n\n"
      "General Input Options:\n",
      Util::version_number, Util::version_nickname);
}

// The callbacks capture references into `run`, and the flag entries hold addresses of its fields,
// so they stay valid after this returns for as long as `run` does. Building the table changes no
// setting; that happens when an entry is applied.
OptionTable option_table(Main::Run& run) {
  auto& o = run.options;
  auto& load = run.load_settings;
  auto& emit = run.emit_settings;
  auto& tp = o.install_switches;
  // Entry order is the order of the printed list. A group's heading is carried by the help text of
  // the entry before it, or by an entry with an empty key, so moving or adding an entry can shift
  // a heading. Lists filled with push_front end up in reverse: --string 1 --string 2 gives 2, 1.
  return {
      text("--game", "X\tset main game directory to X",
           [&](const std::string& x) {
             // The newest directory goes first: --game A --game B leaves B, A, and then the
             // candidates that were there before.
             load.game_dir_candidates.insert(load.game_dir_candidates.begin(), x);
           }),
      set("--nogame", "\tdo not load any default game files", o.no_game),
      text("--search", "X\tlook in X for input files (cumulative)",
           [&](const std::string& x) { load.search_dirs.push_back(x); }),
      text("--tlkin", "X\tuse X as DIALOG.TLK",
           [&](const std::string& x) { load.tlk_path_override = x; }),
      text("--ftlkin", "X\tuse X as DIALOGF.TLK",
           [&](const std::string& x) { load.ftlk_path_override = x; }),
      text("--tlkmerge", "X\tmerge X into loaded DIALOG.TLK",
           [&](const std::string& x) { o.tlk_merge_files.push_back(x); }),
      set("--yes", "\tanswer all TP2 questions with 'Yes'", tp.always_yes),
      set("--uninstall",
          "\tanswer all TP2 questions with 'Uninstall'\n\nGeneral Output Options:\n",
          tp.always_uninstall),
      text("--out", "X\temit all output files in directory X",
           [&](const std::string& x) { o.out_dir = x; }),
      text("--backup", "X\tbackup files to directory X before overwriting",
           [&](const std::string& x) { run.backups.backup_directory = x; }),
      text("--tlkout", "X\temit X as new DIALOG.TLK",
           [&](const std::string& x) { o.tlk_out = x; }),
      text("--ftlkout", "X\temit X as new DIALOGF.TLK\n\nD Options:\n",
           [&](const std::string& x) { o.ftlk_out = x; }),
      text("--transin", "X\tuse translation file X (cumulative)",
           [&](const std::string& x) { o.tra_inputs.push_back(x); }),
      set("--testtrans", "\ttest all translations files", o.test_trans),
      clear("--noheader", "\tdo not emit .D header comments", o.d_header_comments),
      clear("--nofrom", "\tdo not emit .D \"// from:\" comments", emit.from_comments),
      clear("--nocom", "\tdo not emit ANY .D / .BAF comments", emit.comments),
      set("--text", "\temit string text with refs in comments", emit.text_in_comments),
      text("--dout", "X\tname of output .D file to emit (cumulative)",
           [&](const std::string& x) { o.d_outputs.push_back(x); }),
      text("--traify", "X\tconvert .D file X to use TRAs (use with --dout)",
           [&](const std::string& x) { o.traify_input = x; }),
      integer("--traify#", "X\tstart --traify .TRA file at @X",
              [&](long long x) { o.traify_start = x; }),
      text("--forceify", "X\tconvert .D file X to use forced strrefs (use with --dout)",
           [&](const std::string& x) { o.forceify_input = x; }),
      set("--transref", "\temit string reference numbers in TRA files", emit.tra_string_numbers),
      set("--trans", "\temit coupled .D and .TRA files\n\nTLK String Options:\n", o.emit_tra),
      set("--traify-tlk",
          "\temit a .TRA file for the given .TLK file (see --textout, --min, --strfind)",
          o.traify_tlk),
      text("--make-tlk", "X\tmake a .TLK file from .TRA file X (cumulative, see -tlkout)",
           [&](const std::string& x) { o.make_tlk_inputs.push_front(x); }),
      integer("--string", "X\tdisplay string reference #X (cumulative)",
              [&](long long x) { o.string_refs.push_front(x); }),
      text("--strfind", "X\tdisplay strings that contain X (cumulative, regexp allowed)",
           [&](const std::string& x) { o.strfind_patterns.push_front(x); }),
      text("--strapp", "X\tappend string X to DIALOG.TLK (cumulative)\n\nBIFF Options:\n",
           [&](const std::string& x) { o.strapp_texts.push_front(x); }),
      text("--textout", "X\tput text output in file X",
           [&](const std::string& x) { open_text_output(o, x, false); }),
      text("--textapp", "X\tappend text output to end of file X",
           [&](const std::string& x) { open_text_output(o, x, true); }),
      set("--list-biffs", "\tenumerate all BIFF files in CHITIN.KEY", o.list_biffs),
      set("--list-files", "\tenumerate all resource files in CHITIN.KEY", o.list_files),
      text("--biff", "X\tenumerate contents of BIFF file X (cumulative)",
           [&](const std::string& x) { o.biff_files.push_front(Util::upper(x)); }),
      text("--biff-type", "X\texamine all BIFF resources of extension X ... (cumulative)",
           [&](const std::string& x) { o.biff_types.push_front(x); }),
      text("--biff-str", "X\t... and list those containing X (cumulative, regexp allowed)",
           [&](const std::string& x) { o.biff_strings.push_front(x); }),
      integer("--biff-name", "X\tassume matching items have a strref name at offset X",
              [&](long long x) { load.biff_name_offset = x; }),
      text("--biff-get", "X\textract resource X from game BIFFs (cumulative, regexp allowed)",
           [&](const std::string& x) { o.biff_get_patterns.push_front(x); }),
      rest("--biff-get-rest",
           "X, Y, ...\textract resources X, Y, ... from game BIFFs (regexp allowed)",
           [&](const std::string& x) { o.biff_get_patterns.push_front(x); }),
      text("--make-biff", "X\tmake data\\X.bif from all files in folder X, update CHITIN.KEY",
           [&](const std::string& x) { o.make_biff_dir = x; }),
      unit("", "\nARE/ITM/SPL/CRE Options:\n", [] {}),
      text("--automate", "X\tautomatically make a TP2 file for ARE/ITM/SPL/CRE files in X",
           [&](const std::string& x) { o.automate_dirs.push_front(x); }),
      integer("--automate-min", "X\tminimum strref # for --automate (default is SoA)",
              [&](long long x) { o.automate_min = x; }),
      text("--list-eff", "X\tlist effects in resource X",
           [&](const std::string& x) { o.list_eff_inputs.push_front(x); }),
      unit("", "\nComparison Options:\n", [] {}),
      text("--cmp-from", "X\temit WRITE_BYTEs to turn this file ...",
           [&](const std::string& x) { o.cmp_from = x; }),
      text("--cmp-to", "X\t... into this one", [&](const std::string& x) { o.cmp_to = x; }),
      text("--dcmp-from", "X\temit REPLACEs to turn this DLG file ...",
           [&](const std::string& x) { o.dcmp_from = x; }),
      text("--dcmp-to", "X\t... into this one", [&](const std::string& x) { o.dcmp_to = x; }),
      text("--tcmp-from", "X\tcompare this TRA file (or directory of TRA files)...",
           [&](const std::string& x) { o.tcmp_from = x; }),
      text("--tcmp-to", "X\t... with this one (or this directory)",
           [&](const std::string& x) { o.tcmp_to = x; }),
      text("--tlkcmp-from", "X\temit STRING_SETs to convert this TLK file ...",
           [&](const std::string& x) { o.tlkcmp_from = x; }),
      text("--tlkcmp-to", "X\t... into this one",
           [&](const std::string& x) { o.tlkcmp_to = x; }),
      integer("--min", "X\tlower range for some commands (like --tlkcmp)",
              [&](long long x) { o.range_min = x; }),
      integer("--max", "X\tupper range for some commands (like --string)",
              [&](long long x) { o.range_max = x; }),
      unit("", "\nLog Options:\n", [] {}),
      text("--log", "X\tlog output and details to X",
           [](const std::string& x) { Util::open_log_file(x); }),
      unit("--autolog", "\tlog output and details to ZSETUP.DEBUG\n\nHelp Options:\n",
           [] { Util::open_log_file("ZSETUP.DEBUG"); }),
  };
}

// Ends the process with `status` and does not return. std::exit does not unwind the stack, so
// local objects of the callers are not destroyed; whatever must be closed or flushed has to be
// dealt with before it.
void end_program(int status) {
  Util::close_temporary_register();
  std::fflush(nullptr);
  std::exit(status);
}

// Writes the list to stderr, gathering it in `listing` and sending it out at each pause and at the
// end. It reads standard input while paging, so it can take lines that a later prompt would
// otherwise get.
void print_usage(const OptionTable& table, const std::string& banner) {
  std::string listing = banner + "\n";
  const char* term = std::getenv("TERM");
  // Pausing is left out just when TERM is exactly "xterm"; an unset TERM, or a value such as
  // "xterm-256color", still pauses.
  bool pages = !(term && std::string(term) == "xterm");
  int counter = 0;
  bool has_short_help = false, has_long_help = false;
  for (const auto& e : table) {
    ++counter;
    // The pause comes before the eleventh entry is added, and that entry does not count towards
    // the next page. The first page therefore holds 10 entries and each full one after it 11 (11
    // to 21, then 22 to 32).
    if (counter > 10 && pages) {
      listing += "\n\t\tPress Enter For More Options\n";
      std::fputs(listing.c_str(), stderr);
      listing.clear();
      std::fflush(nullptr);
      std::string ignored;
      // At end of input the listing goes on without waiting. Clearing the stream state lets later
      // reads try again instead of failing at once.
      if (!std::getline(std::cin, ignored)) std::cin.clear();
      counter = 0;
    }
    listing += "  " + e.key + " " + e.help + "\n";
    has_short_help |= e.key == "-help";
    has_long_help |= e.key == "--help";
  }
  // A table may define its own help options, which are then listed in their place; otherwise these
  // lines describe the handling built into parse_command_line.
  if (!has_short_help) listing += "  -help\t\tdisplay this list of options\n";
  if (!has_long_help) listing += "  --help\tdisplay this list of options\n";
  std::fputs(listing.c_str(), stderr);
  std::fflush(stderr);
}

// Sorts one argument by its extension, whatever its case, and keeps the name as written. D and DLG
// files are put at the front of their lists, so a.d b.d is stored as b.d, a.d, while the other
// lists keep command-line order. A TLK file sets the same field as --tlkin, so the later of the
// two wins. An extension not listed here ends the program with status 1.
void classify_file_argument(Main::DriverOptions& o, Load::Settings& load,
                            const OptionTable& table, const std::string& banner,
                            const std::string& text) {
  auto [base, ext] = Util::split_extension(text);
  std::string e = Util::upper(ext);
  if (e == "BAF") o.baf_inputs.push_back(text);
  else if (e == "BCS" || e == "BS") o.bcs_inputs.push_back(text);
  else if (e == "D") o.d_inputs.push_front(text);
  else if (e == "DLG") o.dlg_inputs.emplace_front(base, ext);
  else if (e == "EFF" || e == "ITM" || e == "SPL") o.list_eff_inputs.push_back(text);
  else if (e == "TLK") load.tlk_path_override = text;
  else if (e == "TP" || e == "TP2") o.tp2_inputs.push_back(text);
  else if (e == "TRA") o.tra_inputs.push_back(text);
  else {
    Util::print_console_and_log("Unknown argument: [%s]\n\n", text.c_str());
    print_usage(table, banner);
    end_program(1);
  }
}

// Applies each option as it is met, so those before a faulty argument have already taken effect
// when the error is reported. Every entry must have the callback or flag address that its kind
// calls for. Keys must match whole: --out=X is looked up as it stands and does not match --out.
void parse_command_line(const std::string& program, const std::vector<std::string>& args,
                        const OptionTable& table,
                        const std::function<void(const std::string&)>& anonymous,
                        const std::string& banner) {
  const std::string prog = program_name_or_unknown(program);
  // Does not return, since end_program exits with status 2. The code below depends on this: after
  // a call it goes on to use `entry`, the next argument or the parsed number without another test.
  auto scanner_error = [&](const std::string& message) {
    std::fputs(message.c_str(), stderr);
    print_usage(table, banner);
    end_program(2);
  };
  size_t pos = 0;
  while (pos < args.size()) {
    const std::string& arg = args[pos++];
    // Empty arguments go to `anonymous` as well, so the lookup never sees an empty key and the
    // heading entries in the table cannot be matched. A lone "-" does go to the lookup.
    if (arg.empty() || arg[0] != '-') {
      anonymous(arg);
      continue;
    }
    const OptionEntry* entry = nullptr;
    // The first entry with the key wins if there are several.
    for (const auto& e : table)
      if (e.key == arg) {
        entry = &e;
        break;
      }
    if (!entry) {
      // Reached just when the table has no entry of that name, so a table can replace the built-in
      // help. Asking for help is no error: the status is 0.
      if (arg == "-help" || arg == "--help") {
        print_usage(table, banner);
        end_program(0);
      }
      scanner_error(Util::format("%s: unknown option `%s'.\n", prog.c_str(), arg.c_str()));
    }
    // Covers the option callbacks but not `anonymous` above, whose exceptions go straight to the
    // caller.
    try {
      switch (entry->kind) {
        case Kind::unit_action: entry->on_unit(); break;
        case Kind::set_flag: *entry->flag = true; break;
        case Kind::clear_flag: *entry->flag = false; break;
        case Kind::string_arg:
        case Kind::int_arg:
        case Kind::float_arg: {
          // The next argument is taken as the value even if it looks like an option, which lets
          // --min -5 work; likewise --out --yes names a directory "--yes".
          if (pos >= args.size())
            scanner_error(
                Util::format("%s: option `%s' needs an argument.\n", prog.c_str(), arg.c_str()));
          const std::string& value = args[pos++];
          if (entry->kind == Kind::string_arg) {
            entry->on_text(value);
          } else if (entry->kind == Kind::int_arg) {
            auto v = Util::parse_integer(value);
            if (!v)
              scanner_error(Util::format("%s: wrong argument `%s'; option `%s' expects %s.\n",
                                         prog.c_str(), value.c_str(), arg.c_str(),
                                         "an integer"));
            entry->on_int(*v);
          } else {
            char* end = nullptr;
            // strtod sets errno on a range error but does not reset it on success, so an old
            // ERANGE would make a good number be refused.
            errno = 0;
            double d = std::strtod(value.c_str(), &end);
            // `end` must reach the terminator, so "1.5x" is refused. An empty value needs its own
            // test, because there `end` is at the terminator from the start.
            if (value.empty() || *end != '\0' || errno == ERANGE)
              scanner_error(Util::format("%s: wrong argument `%s'; option `%s' expects %s.\n",
                                         prog.c_str(), value.c_str(), arg.c_str(),
                                         "a float"));
            entry->on_float(d);
          }
          break;
        }
        // Takes everything that is left, including arguments starting with '-', so no option after
        // this one is recognised. With nothing left the callback is not run and no error is given.
        case Kind::rest_args:
          while (pos < args.size()) entry->on_text(args[pos++]);
          break;
      }
    } catch (const Bad& bad) {
      // A callback can refuse its argument by throwing Bad; its message is then reported like the
      // other usage errors, with status 2.
      scanner_error(Util::format("%s: %s.\n", prog.c_str(), bad.message().c_str()));
    }
  }
}

namespace {

// Makes `s` a single word for a POSIX shell. Nothing is special inside single quotes except the
// quote itself, so each one closes the quoting, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'. An empty string gives '', which is still a word.
std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

}  // namespace

// Shows the options, reads one line of arguments and runs the program again with them, then ends
// with the status of that run; it does not return. The program name is quoted, but the line is
// left to the shell, which splits it into words and handles any quotes typed in it.
void enter_arguments_prompt(const std::string& program, const OptionTable& table,
                            const std::string& banner) {
  print_usage(table, banner);
  std::fflush(nullptr);
  Util::print_console_and_log("\nEnter arguments: ");
  std::string line;
  // A failed read counts as an empty line and so ends with status 1.
  if (!std::getline(std::cin, line)) line.clear();
  // Drops the carriage return of a CRLF line end. This comes before the test for an empty line, so
  // that a line holding just "\r" counts as empty.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) end_program(1);
  // What is still buffered here must come out before the output of the new process.
  std::fflush(nullptr);
  int status = std::system((shell_quote(program) + " " + line).c_str());
  // -1 means that no child status could be had, so it is tested before the macros that take a wait
  // status apart.
  if (status == -1) end_program(1);
  if (WIFEXITED(status)) end_program(WEXITSTATUS(status));
  // Follows the shell convention for death by a signal: signal 9 gives 137.
  if (WIFSIGNALED(status)) end_program(128 + WTERMSIG(status));
  end_program(1);
}

}  // namespace Arg
