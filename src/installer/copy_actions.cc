// The copy family of TP2 actions: COPY (from the mod, from the game, by pattern) and
// COPY_RANDOM, with the copy conditions and the patches applied on the way.
#include <random>

#include "foundation/failure.h"
#include "foundation/files.h"
#include "foundation/log.h"
#include "installer/action_support.h"
#include "installer/tp_patch.h"
#include "resources/load.h"

namespace Tp {

namespace {

// Turns a copy action into written game files: contents are loaded into memory, go through the
// read pass and the patches, and reach disk through write_game_file. A plain copy can be vetoed by
// its conditions between those two passes, while the random copy shuffles which contents land
// under which name. Both work on ctx.variables, so what one file leaves there is seen by the next.
// An exception ends the action at once, and files already written are left for the engine to roll
// back.
bool random_bit(std::mt19937& random) { return (random() & 1u) != 0; }

// Patches a file's contents, naming the action in the failure report.
std::string patched(ActionContext& ctx, const std::string& contents,
                    const std::vector<Tp2Patch>& patches, const std::string& source,
                    const std::string& dest, const char* action) {
  try {
    return apply_patches(ctx.game, ctx.strings, ctx.variables, contents, patches);
  } catch (const std::exception& e) {
    Util::print_console_and_log("ERROR: [%s] -> [%s] Patching Failed (%s) (%s)\n",
                                source.c_str(), dest.c_str(), action,
                                Util::describe(e).c_str());
    // Rethrown unchanged, so the failure still ends the action and no unpatched contents are
    // written.
    throw;
  }
}

// A stable merge sort whose every comparison is one random bit.
void random_merge_sort(std::mt19937& random, std::vector<size_t>& v) {
  // Ends the recursion; an empty or single-element list draws nothing from the generator.
  if (v.size() < 2) return;
  std::vector<size_t> left(v.begin(), v.begin() + v.size() / 2);
  std::vector<size_t> right(v.begin() + v.size() / 2, v.end());
  // The left half draws its bits before the right. Swapping these calls would change the order a
  // given seed produces.
  random_merge_sort(random, left);
  random_merge_sort(random, right);
  // Merges the halves by coin toss: 1 takes from the right, 0 from the left. With {0} and {1, 2},
  // the bits 1, 0 take 1, then 0, and the leftover 2 follows without a draw, giving {1, 0, 2}.
  size_t i = 0, j = 0, k = 0;
  while (i < left.size() && j < right.size()) v[k++] = random_bit(random) ? right[j++] : left[i++];
  while (i < left.size()) v[k++] = left[i++];
  while (j < right.size()) v[k++] = right[j++];
}

}  // namespace

// Every condition must hold: the first that does not ends the check, so later ones are neither
// evaluated nor logged, and an empty list passes. The labels affect only the messages, except that
// l.target also decides which outcomes are logged: a copy reports refusals only.
bool conditions_hold(const Var::Variables& variables, const std::string& contents,
                     const std::vector<CopyCondition>& conditions, const CondLabels& l) {
  const char* a = l.first.c_str();
  const char* b = l.second.c_str();
  for (const CopyCondition& c : conditions) {
    // The text is matched literally and case-sensitively, anywhere in the contents.
    if (const auto* ic = std::get_if<IfContains>(&c)) {
      const char* t = ic->text.c_str();
      bool holds = contents.find(ic->text) != std::string::npos;
      switch (l.target) {
        case Target::Copy:
          if (!holds)
            Util::print_log_only("Not copying [%s] to [%s] because it does NOT contain [%s]\n",
                                 a, b, t);
          break;
        case Target::Append:
          if (holds)
            Util::print_log_only("May append [%.10s...] to [%s] because it DOES contain [%s]\n",
                                 a, b, t);
          else
            Util::print_log_only(
                "Not appending [%.10s...] to [%s] because it does NOT contain [%s]\n", a, b, t);
          break;
        case Target::AppendCol:
          if (holds)
            Util::print_log_only("May append cols to [%s] because it DOES contain [%s]\n", a,
                                 t);
          else
            Util::print_log_only(
                "Not appending cols to [%s] because it does NOT contain [%s]\n", a, t);
          break;
      }
      if (!holds) return false;
    } else if (const auto* un = std::get_if<Unless>(&c)) {
      const char* t = un->text.c_str();
      bool holds = contents.find(un->text) == std::string::npos;
      switch (l.target) {
        case Target::Copy:
          if (!holds)
            Util::print_log_only("Not copying [%s] to [%s] because it DOES contain [%s]\n", a,
                                 b, t);
          break;
        case Target::Append:
          if (holds)
            Util::print_log_only(
                "May append [%.10s...] to [%s] because it does NOT contain [%s]\n", a, b, t);
          else
            Util::print_log_only(
                "Not appending [%.10s...] to [%s] because it DOES contains [%s]\n", a, b, t);
          break;
        case Target::AppendCol:
          if (holds)
            Util::print_log_only("May append cols to [%s] because it does NOT contain [%s]\n",
                                 a, t);
          else
            Util::print_log_only("Not appending cols to [%s] because it DOES contains [%s]\n",
                                 a, t);
          break;
      }
      if (!holds) return false;
    } else if (const auto* sz = std::get_if<IfSizeIs>(&c)) {
      // Only copies carry a size message; appends stop silently.
      bool holds = static_cast<long long>(contents.size()) == sz->size;
      if (!holds && l.target == Target::Copy)
        Util::print_log_only("Not copying [%s] to [%s] because size is %d, NOT %d\n", a, b,
                             static_cast<int>(contents.size()), sz->size);
      if (!holds) return false;
    } else {
      // Looks at the variables, not at the contents. Any nonzero value holds, so -1 passes as well
      // as 1.
      long v = eval_expr(variables, std::get<IfEval>(c).expr);
      bool holds = v != 0;
      switch (l.target) {
        case Target::Copy:
          if (!holds)
            Util::print_log_only("Not copying [%s] to [%s] because condition evaluates to %ld\n",
                                 a, b, v);
          break;
        case Target::Append:
          if (holds)
            Util::print_log_only(
                "May appending [%.10s] to [%s] because condition evaluates to %ld\n", a, b, v);
          else
            Util::print_log_only(
                "Not appending [%.10s] to [%s] because condition evaluates to %ld\n", a, b, v);
          break;
        case Target::AppendCol:
          if (holds)
            Util::print_log_only("May append cols to [%s] because condition evaluates to %ld\n",
                                 a, v);
          else
            Util::print_log_only(
                "Not appending cols to [%s] because condition evaluates to %ld\n", a, v);
          break;
      }
      if (!holds) return false;
    }
  }
  return true;
}

void run_copy(ActionContext& ctx, const Copy& a) {
  // Counts the pairs as listed, before expansion: a pattern matching twenty files still counts as
  // one.
  Util::print_console_and_log("Copying %d file(s) ...\n", static_cast<int>(a.pairs.size()));
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto& [src, dst] : a.pairs) {
    if (!a.regexp) {
      pairs.emplace_back(src, dst);
      continue;
    }
    // All patterns are expanded before the first write, so files this action creates cannot join
    // its own matches.
    std::vector<std::string> names = matching_resources(ctx.game, src);
    // A pattern without matches stays as its own source, so the loop below tries to load it by
    // that name instead of silently dropping the pair.
    if (names.empty()) pairs.emplace_back(src, dst);
    for (const std::string& n : names) pairs.emplace_back(n, dst + "/" + n);
  }
  for (const auto& [src, dst] : pairs) {
    std::string contents = a.existing ? load_game_file(ctx.game, src) : Util::read_whole_file(src);
    // Comes before the conditions because their expressions read the same variables. A pair that
    // is then skipped has still been through this pass.
    read_pass(ctx.variables, contents, a.patches);
    if (!conditions_hold(ctx.variables, contents, a.conditions, {Target::Copy, src, dst}))
      continue;
    contents = patched(ctx, contents, a.patches, src, dst, "COPY");
    // A directory as destination keeps the source's file name: "mod/a.itm" copied to "override"
    // becomes "override/a.itm".
    std::string out = Util::path_is_directory(dst) ? dst + "/" + Util::base_name(src) : dst;
    write_game_file(ctx, out, contents);
    Util::print_log_only("Copied [%s] to [%s]\n", src.c_str(), out.c_str());
  }
}

// The listed files swap contents among themselves: each loaded original is used exactly once.
void run_copy_random(ActionContext& ctx, const CopyRandom& a) {
  Util::print_console_and_log("Randomizing %d file(s) ...\n", static_cast<int>(a.files.size()));
  std::vector<std::string> contents;
  std::vector<std::string> dests;
  // Sources and destinations may be the same override files, so every original is loaded before
  // anything is written; otherwise an early write could replace contents still to be handed out.
  // Checking destinations here also stops a refused one before the first write.
  for (const std::string& f : a.files) {
    dests.push_back("override/" + f);
    check_destination(ctx, dests.back());
    contents.push_back(load_game_file(ctx.game, f));
  }
  std::vector<size_t> order(a.files.size());
  // Starts as the identity, so the shuffle only permutes indexes and the contents stay in place.
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  random_merge_sort(ctx.random, order);
  for (size_t i = 0; i < order.size(); ++i) {
    // Slot i receives file order[i]. For files A, B, C and order {2, 0, 1}, A gets C's contents, B
    // gets A's and C gets B's.
    const std::string& src = a.files[order[i]];
    std::string bytes = contents[order[i]];
    read_pass(ctx.variables, bytes, a.patches);
    // Patches follow the contents, not the name they are written under, and the failure report
    // names both.
    bytes = patched(ctx, bytes, a.patches, src, dests[i], "COPY_RANDOM");
    write_game_file(ctx, dests[i], bytes);
    Util::print_log_only("Copied [%s] to [%s]\n", src.c_str(), dests[i].c_str());
  }
}


}  // namespace Tp
