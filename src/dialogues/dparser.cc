// The parts of the D and TRA grammar that are not tables: whole files through the parse
// driver, and the canonical form of trigger and action texts.
#include "dialogues/dparser.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unordered_map>

#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/paths.h"
#include "resources/load.h"
#include "scripts/bafparser.h"
#include "scripts/bcs.h"

namespace Dparser {

Strings::StringSource literal_text(LiteralCollection* collection, Strings::LocalString text,
                                   const TextSpans& at) {
  if (collection) {
    std::vector<Strings::LocalString>& literals = collection->literals;
    auto it = std::find(literals.begin(), literals.end(), text);
    const size_t index = static_cast<size_t>(it - literals.begin());
    if (it == literals.end()) literals.push_back(text);
    if (collection->places) collection->places->push_back(LiteralPlace{index, at});
  }
  return Strings::Literal(std::move(text));
}

Strings::StringSource translation_text(const Strings::Resolver* resolving, int n) {
  if (!resolving) return Strings::tra_ref(n);
  return Strings::tlk_index(
      Strings::resolve_string(resolving->strings, resolving->game, Strings::tra_ref(n)));
}

// While literals are only being collected the file is not being compiled: a forced
// reference then leaves the string table alone.
Strings::StringSource forced_text(const Strings::Resolver* resolving, const LiteralCollection* collection,
                                  int n, const Strings::StringSource& text) {
  if (!collection) Strings::set_string(resolving, n, text);
  return Strings::tlk_index(n);
}

std::vector<Dc::DAction> read_d_file(const std::string& path, const Reading& reading) {
  return Util::parse_file_with<std::vector<Dc::DAction>>(
      path, "parsing .d files", [&reading](Util::LexBuffer& lb) { return parse_d(lb, reading); });
}

std::vector<Strings::TranslationPair> read_tra_file(const std::string& path,
                                                   const Strings::Resolver* resolving) {
  return Util::parse_file_with<std::vector<Strings::TranslationPair>>(
      path, "parsing .tra files",
      [resolving](Util::LexBuffer& lb) { return parse_tra(lb, resolving); });
}

namespace {

// Reads `text` as a trigger (or action) list in a context named after the place of its
// string token in `source_name`, and prints it back.  Any failure, and any message the
// compiler went on after (a name not in its table read as 0, arguments dropped or
// defaulted), keeps the text as written: the printed form would be another condition or
// action than the one the author wrote.
std::string normalize_now(const std::string& source_name, const Load::Game* game,
                          const Strings::Resolver* resolving, const std::string& text,
                          const TokenPosition& at, bool triggers);

// Where printed forms are learnt; null when they are not (no forms kept, or files not
// trusted to stay as they are).  `generation` is that of the files when asked.
NormalForms::Table* learnt_forms(NormalForms* forms, const Load::Game* game, bool triggers,
                                 std::optional<unsigned long long>& generation) {
  generation = Util::trusted_files_generation();
  if (!forms || !generation) return nullptr;
  NormalForms& cache = *forms;
  if (cache.game != game || cache.generation != *generation) {
    cache.texts[0].clear();
    cache.texts[1].clear();
    cache.game = game;
    cache.generation = *generation;
  }
  return &cache.texts[triggers];
}

// Whether `text` holds a game text or a translation reference, whose numbers depend on the
// strings and translations of the moment: its printed form is never learnt.
bool refers(std::string_view text) {
  for (char c : text)
    if (c == '~' || c == '@') return true;
  return false;
}

// The printed form of `text` as a std::string or as a block of code (Dlg::Code).  Only
// texts that refer to nothing are learnt, so one that is found needs no further look.
template <typename Form>
Form normalize(const std::string& source_name, const Load::Game* game,
               const Strings::Resolver* resolving, NormalForms* forms, std::string_view text,
               const TokenPosition& at, bool triggers) {
  if (!game) return Form(text);
  std::optional<unsigned long long> generation;
  NormalForms::Table* known = learnt_forms(forms, game, triggers, generation);
  if (known) {
    auto it = known->find(text);
    if (it != known->end()) {
      if constexpr (std::is_same_v<Form, Dlg::Code>)
        return it->second;
      else
        return Form(*it->second);
    }
    if (refers(text)) known = nullptr;
  }
  const unsigned long long said = Util::messages_sent();
  std::string written(text);
  std::string out = normalize_now(source_name, game, resolving, written, at, triggers);
  if (!known || Util::messages_sent() != said || Util::trusted_files_generation() != generation) {
    if constexpr (std::is_same_v<Form, Dlg::Code>)
      return Dlg::Code(out);
    else
      return out;
  }
  Dlg::Code code(out);
  known->emplace(std::move(written), code);
  if constexpr (std::is_same_v<Form, Dlg::Code>)
    return code;
  else
    return out;
}

std::string normalize_now(const std::string& source_name, const Load::Game* game,
                          const Strings::Resolver* resolving, const std::string& text,
                          const TokenPosition& at, bool triggers) {
  std::string name =
      Util::format("%s near line %d, column %d of %s", triggers ? "trigger list" : "action list",
                   at.line, at.column, source_name.c_str());
  // The embedded text continues from where its string token starts (also when the token
  // spans lines).
  Util::LexBuffer lexer(text, name);
  lexer.context.line = at.start_line;
  lexer.context.column = at.start_column;
  lexer.context.is_warning = true;
  try {
    std::string out;
    Bcs::ScriptOutput output(out);
    if (triggers)
      Bcs::print_baf(*game, output,
                     Bcs::TriggerList{Bafparser::baf_parse_triggers(lexer, game, resolving)},
                     false);
    else
      Bcs::print_baf(*game, output,
                     Bcs::ActionList{Bafparser::baf_parse_actions(lexer, game, resolving)}, false);
    return lexer.context.reports == 0 ? out : text;
  } catch (const std::exception&) {
    return text;
  }
}

}  // namespace

std::string normalize_trigger_text(const Util::LexBuffer& source, const Load::Game* game,
                                   const Strings::Resolver* resolving, NormalForms* forms, std::string text,
                                   const TokenPosition& at) {
  if (!game) return text;
  return normalize<std::string>(source.context.file_name, game, resolving, forms, text, at, true);
}

std::string normalize_action_text(const Util::LexBuffer& source, const Load::Game* game,
                                  const Strings::Resolver* resolving, NormalForms* forms, std::string text,
                                  const TokenPosition& at) {
  if (!game) return text;
  return normalize<std::string>(source.context.file_name, game, resolving, forms, text, at, false);
}

Dlg::Code normalize_trigger_code(const Util::LexBuffer& source, const Load::Game* game,
                                 const Strings::Resolver* resolving, NormalForms* forms,
                                 std::string_view text, const TokenPosition& at) {
  return normalize<Dlg::Code>(source.context.file_name, game, resolving, forms, text, at, true);
}

Dlg::Code normalize_action_code(const Util::LexBuffer& source, const Load::Game* game,
                                const Strings::Resolver* resolving, NormalForms* forms,
                                std::string_view text, const TokenPosition& at) {
  return normalize<Dlg::Code>(source.context.file_name, game, resolving, forms, text, at, false);
}

// A text that stands in no file is its own outer text, at its start.
std::string normalize_trigger_text(const Load::Game* game, NormalForms* forms,
                                   std::string text) {
  if (!game) return text;
  return normalize<std::string>("", game, nullptr, forms, text, TokenPosition{}, true);
}

std::string normalize_action_text(const Load::Game* game, NormalForms* forms,
                                  std::string text) {
  if (!game) return text;
  return normalize<std::string>("", game, nullptr, forms, text, TokenPosition{}, false);
}

}  // namespace Dparser
