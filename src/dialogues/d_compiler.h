// The D compiler: a batch of D actions carried out against the game's dialogues.  New
// dialogues are created, the dialogues the actions patch are loaded, every action is
// applied to them in memory, COPY_TRANS is expanded, chains and interjections become
// states, and at the end every symbolic label becomes a state number and every text a
// string number.  The caller then saves the dialogues of the batch.
//
// Actions from several D files may be queued and compiled as one batch; they see each
// other's dialogues.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "dialogues/d_actions.h"
#include "dialogues/dparser.h"
#include "dialogues/dlg.h"

namespace Load {
struct Game;
}

namespace Dc {

class Compiler {
 public:
  Compiler() = default;
  // A batch whose generated labels go on from `labels` (another batch's count).
  explicit Compiler(ChainLabels labels) : labels_(labels) {}

  // ---- the batch --------------------------------------------------------------------
  // Actions parsed and waiting to be compiled, in the order queued.
  std::vector<DAction>& queue() { return queue_; }
  void queue_actions(std::vector<DAction> actions);

  // The dialogues created or loaded by the batch, in the order they entered it.
  std::vector<Dlg::Dialogue*> dialogues() const;
  // The batch's dialogue of that name (any case), or null.
  std::shared_ptr<Dlg::Dialogue> find(const std::string& name) const;
  Dlg::Dialogue* dialogue(const std::string& name) const { return find(name).get(); }
  void add(std::shared_ptr<Dlg::Dialogue> dialogue);

  // Empties the queue and the batch's dialogues.  The generated-label count, the
  // translations and the new strings are kept.
  void clear();
  // Moves the batch's dialogues to the end of `into`; the batch is then empty of them.
  void take_dialogues(std::vector<std::shared_ptr<Dlg::Dialogue>>& into);

  // The labels the batch generates, while its D files are read and while it compiles.
  ChainLabels& labels() { return labels_; }
  // What the batch's D files are read with: `game`, its labels, the canonical forms its
  // files have taught so far, and the game their strings are resolved against (if any).
  Dparser::Reading reading(const Load::Game* game, const Strings::Resolver* resolving) {
    return {game, labels_, &forms_, nullptr, resolving};
  }

  // ---- compiling --------------------------------------------------------------------
  // Runs the actions in order against `game`, new texts queued in `strings`.  On success
  // every dialogue of the batch is complete (only state numbers as targets, only string
  // numbers as texts); any failure aborts the whole batch, after its messages.
  void compile(Load::Game& game, Strings::RunStrings& strings, std::vector<DAction> actions);

  // The batch's dialogue of that name, else a copy read from the game (not added to the
  // batch).  A dialogue the game does not have fails as the resource lookup reports it.
  std::shared_ptr<const Dlg::Dialogue> lookup_dialogue(Load::Game& game, const std::string& name);
  // The batch's dialogue of that name, read from the game and added first if needed.
  Dlg::Dialogue& ensure_dialogue(Load::Game& game, const std::string& name);

  // The state number that `label` names in `dialogue`: a label of the batch's dialogue,
  // or, for a dialogue outside the batch, the label read as an integer.  Reports and fails
  // with "cannot resolve label" when there is none (or more than one).
  int resolve_label(const std::string& dialogue, const std::string& label) const;

 private:
  std::vector<DAction> queue_;
  ChainLabels labels_;
  Dparser::NormalForms forms_;
  std::vector<std::shared_ptr<Dlg::Dialogue>> dialogues_;  // in the order they entered
  std::unordered_map<std::string, size_t> by_name_ = std::unordered_map<std::string, size_t>(31);
};

}  // namespace Dc
