// A direct reader of well-formed BAF: a descent over the lexer's tokens that takes the
// grammar's sentences, but for game texts (~text~, @N), with no parser stack and no values
// moved through one.
//
// A block (or a whole trigger or action list) is read before anything of it is compiled.
// Compiling it then makes the grammar's reductions in the grammar's order, each with the
// lexer put back where the grammar's stands when it reduces (a trigger or a call at its
// ")", an ActionOverride at the token after its call), so that every message names the
// same place.  A block the reader does not take, for whatever reason, is read again from
// its start by the grammar, which compiles it or says what is wrong; as nothing of the
// block has been compiled, nothing is said twice.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/failure.h"
#include "scripts/baf_compiler.h"
#include "scripts/baf_direct.h"
#include "scripts/baflexer.h"

namespace Bafparser {

namespace {

using Baflexer::Tok;

// Where the lexer stands, as far as reports show it.
struct Place {
  size_t pos = 0, lexeme_start = 0, lexeme_end = 0;
  int line = 1, column = 0, token_width = 0;
};

Place place_of(const Util::LexBuffer& lb) {
  return {lb.pos, lb.lexeme_start, lb.lexeme_end, lb.context.line, lb.context.column,
          lb.context.token_width};
}

void go_to(Util::LexBuffer& lb, const Place& p) {
  lb.pos = p.pos;
  lb.lexeme_start = p.lexeme_start;
  lb.lexeme_end = p.lexeme_end;
  lb.context.line = p.line;
  lb.context.column = p.column;
  lb.context.token_width = p.token_width;
}

// One reduction that compiles: a trigger, an action, or an ActionOverride giving the
// action before it its actor.
struct Step {
  enum Kind : uint8_t { Trigger, Action, Override };
  Kind kind = Trigger;
  bool negated = false;
  std::string name;
  std::vector<BafArg> args;  // an ActionOverride's: its actor
  Place at;                  // where the grammar stands when it reduces
};

// Calls nested deeper than this (A(B(C(...)))) are left to the grammar, whose stack is
// not the machine's.
constexpr int max_nesting = 64;

class Reader {
 public:
  explicit Reader(Util::LexBuffer& lb) : lb_(lb) {}

  // Lexes the next token; false where the lexer would fail or report.
  bool advance() {
    const std::string& t = lb_.text;
    for (;;) {
      const size_t p = lb_.pos;
      // A comment never closed is reported as the lexer reads it: the grammar must.
      if (p + 1 < t.size() && t[p] == '/' && t[p + 1] == '*' &&
          Util::block_comment_end(t, p) == std::string_view::npos)
        return false;
      if (!Util::skip_separator(lb_)) break;
    }
    try {
      tok_ = Baflexer::next_token(lb_);
    } catch (const Util::Error&) {
      return false;
    }
    return true;
  }

  bool at_end() const { return tok_.kind == Tok::Eof; }

  // The block at the current token up to its END, which stays the current token.
  bool block() {
    used_ = 0;
    responses_.clear();
    if (tok_.kind != Tok::If || !advance()) return false;
    while (tok_.kind != Tok::Then)
      if (!trigger()) return false;
    trigger_steps_ = used_;
    if (!advance()) return false;
    while (tok_.kind == Tok::Response) {
      if (!advance() || tok_.kind != Tok::Hash || !advance() || tok_.kind != Tok::Integer)
        return false;
      responses_.emplace_back(tok_.number, used_);
      if (!advance()) return false;
      while (tok_.kind != Tok::Response && tok_.kind != Tok::End)
        if (!action()) return false;
    }
    if (tok_.kind != Tok::End) return false;
    end_ = place_of(lb_);
    return true;
  }

  // A trigger list (or an action list) up to the end of the text.
  bool list(bool of_triggers) {
    used_ = 0;
    while (tok_.kind != Tok::Eof)
      if (!(of_triggers ? trigger() : action())) return false;
    end_ = place_of(lb_);
    return true;
  }

  // What was read, compiled.
  void compile_block(const Load::Game* game, Bcs::ConditionResponse& out) {
    out.triggers.clear();
    out.responses.clear();
    compile_triggers(game, 0, trigger_steps_, out.triggers);
    for (size_t r = 0; r < responses_.size(); ++r) {
      Bcs::Response& response = out.responses.emplace_back();
      response.weight = responses_[r].first;
      compile_actions(game, responses_[r].second,
                      r + 1 < responses_.size() ? responses_[r + 1].second : used_,
                      response.actions);
    }
    go_to(lb_, end_);
  }
  std::vector<Bcs::Trigger> compiled_triggers(const Load::Game* game) {
    std::vector<Bcs::Trigger> out;
    compile_triggers(game, 0, used_, out);
    go_to(lb_, end_);
    return out;
  }
  std::vector<Bcs::Action> compiled_actions(const Load::Game* game) {
    std::vector<Bcs::Action> out;
    compile_actions(game, 0, used_, out);
    go_to(lb_, end_);
    return out;
  }

 private:
  Step& next_step(Step::Kind kind) {
    if (used_ == steps_.size()) steps_.emplace_back();
    Step& s = steps_[used_++];
    s.kind = kind;
    s.negated = false;
    s.args.clear();
    return s;
  }

  // [!]name(args)
  bool trigger() {
    const bool negated = tok_.kind == Tok::Not;
    if (negated && !advance()) return false;
    if (tok_.kind != Tok::Symbol) return false;
    Step& s = next_step(Step::Trigger);
    s.negated = negated;
    s.name = std::move(tok_.text);
    if (!advance() || tok_.kind != Tok::LParen || !advance() || !arguments(s.args))
      return false;
    s.at = place_of(lb_);
    return advance();
  }

  // name(args), or ActionOverride(actor, name(args)) with its ")" optional.
  bool action() {
    if (tok_.kind == Tok::Symbol) return call();
    if (tok_.kind != Tok::ActionOverride) return false;
    BafArg actor;
    if (!advance() || tok_.kind != Tok::LParen || !advance() || !argument(actor) ||
        tok_.kind != Tok::Comma || !advance() || tok_.kind != Tok::Symbol || !call())
      return false;
    Step& o = next_step(Step::Override);
    o.args.push_back(std::move(actor));
    o.at = place_of(lb_);
    return tok_.kind == Tok::RParen ? advance() : true;
  }

  bool call() {
    Step& s = next_step(Step::Action);
    s.name = std::move(tok_.text);
    if (!advance() || tok_.kind != Tok::LParen || !advance() || !arguments(s.args))
      return false;
    s.at = place_of(lb_);
    return advance();
  }

  // The arguments after "(" up to the ")", which stays the current token.
  bool arguments(std::vector<BafArg>& args) {
    if (tok_.kind == Tok::RParen) return true;
    for (;;) {
      if (!argument(args.emplace_back())) return false;
      if (tok_.kind == Tok::RParen) return true;
      if (tok_.kind != Tok::Comma || !advance()) return false;
    }
  }

  // A plain argument, or names joined by "|".
  bool argument(BafArg& out) {
    if (tok_.kind != Tok::Symbol) return plain_argument(out, 0);
    std::string name = std::move(tok_.text);
    if (!advance()) return false;
    if (tok_.kind != Tok::Pipe) return after_symbol(std::move(name), out, 0);
    NameUnion u;
    u.names.push_back(std::move(name));
    while (tok_.kind == Tok::Pipe) {
      if (!advance() || tok_.kind != Tok::Symbol) return false;
      u.names.push_back(std::move(tok_.text));
      if (!advance()) return false;
    }
    out = std::move(u);
    return true;
  }

  bool plain_argument(BafArg& out, int depth) {
    switch (tok_.kind) {
      case Tok::Symbol: {
        std::string name = std::move(tok_.text);
        return advance() && after_symbol(std::move(name), out, depth);
      }
      case Tok::Integer:
        out = Number{tok_.number};
        return advance();
      case Tok::String:
        out = Text{std::move(tok_.text)};
        return advance();
      case Tok::LBracket:
        return specifiers(out);
      default:
        return false;  // game texts are resolved as the grammar reads them
    }
  }

  // A name, or a name applied to one argument: name(), name(arg).
  bool after_symbol(std::string name, BafArg& out, int depth) {
    if (tok_.kind != Tok::LParen) {
      out = Symbol{std::move(name)};
      return true;
    }
    if (depth >= max_nesting || !advance()) return false;
    BafArg inner;
    if (tok_.kind == Tok::RParen) {
      inner = Symbol{"Myself"};
    } else if (!plain_argument(inner, depth + 1) || tok_.kind != Tok::RParen) {
      return false;
    }
    out = make_call(std::move(name), std::move(inner));
    return advance();
  }

  // [a.b.c]
  bool specifiers(BafArg& out) {
    Specifiers sp;
    if (!advance()) return false;
    if (tok_.kind != Tok::RBracket) {
      for (;;) {
        switch (tok_.kind) {
          case Tok::Integer: sp.items.emplace_back(SpecifierNumber{tok_.number}); break;
          case Tok::Anyone: sp.items.emplace_back(SpecifierNumber{0}); break;
          case Tok::Symbol: sp.items.emplace_back(SpecifierName{std::move(tok_.text)}); break;
          default: return false;
        }
        if (!advance()) return false;
        if (tok_.kind == Tok::RBracket) break;
        if (tok_.kind != Tok::Period || !advance()) return false;
      }
    }
    out = std::move(sp);
    return advance();
  }

  void compile_triggers(const Load::Game* game, size_t from, size_t to,
                        std::vector<Bcs::Trigger>& out) {
    out.reserve(to - from);
    for (size_t i = from; i < to; ++i) {
      const Step& s = steps_[i];
      go_to(lb_, s.at);
      out.push_back(compile_trigger(lb_, game_to_compile_against(lb_, game), s.negated, s.name, s.args));
    }
  }

  void compile_actions(const Load::Game* game, size_t from, size_t to,
                       std::vector<Bcs::Action>& out) {
    for (size_t i = from; i < to; ++i) {
      const Step& s = steps_[i];
      go_to(lb_, s.at);
      const Load::Game& g = game_to_compile_against(lb_, game);
      if (s.kind == Step::Override)
        out.back() = apply_action_override(lb_, g, s.args[0], std::move(out.back()));
      else
        out.push_back(compile_action(lb_, g, s.name, s.args));
    }
  }

  Util::LexBuffer& lb_;
  Baflexer::Token tok_;
  std::vector<Step> steps_;  // kept with their room from block to block
  size_t used_ = 0;
  size_t trigger_steps_ = 0;
  std::vector<std::pair<int32_t, size_t>> responses_;  // weight, first step
  Place end_;  // the block's END, or the end of the text
};

// Hands each block to `take`, which may keep it (move it away).
template <typename Take>
void read_blocks(Util::LexBuffer& lb, const Load::Game* game, const Strings::Resolver* resolving,
                 Take&& take) {
  Reader reader(lb);
  Bcs::ConditionResponse block;
  for (;;) {
    const Place start = place_of(lb);
    const bool lexed = reader.advance();
    if (lexed && reader.at_end()) return;
    if (lexed && reader.block()) {
      reader.compile_block(game, block);
    } else {
      go_to(lb, start);
      block = grammar_block(lb, game, resolving);
    }
    take(block);
  }
}

}  // namespace

Bcs::Script baf_parse_script(Util::LexBuffer& lb, const Load::Game* game,
                             const Strings::Resolver* resolving, Reading reading) {
  if (reading == Reading::GrammarOnly) return grammar_script(lb, game, resolving, nullptr);
  Bcs::Script script;
  read_blocks(lb, game, resolving,
              [&](Bcs::ConditionResponse& cr) { script.blocks.push_back(std::move(cr)); });
  return script;
}

void baf_compile_blocks(Util::LexBuffer& lb, const Load::Game* game,
                        const Strings::Resolver* resolving,
                        const std::function<void(const Bcs::ConditionResponse&)>& each_block,
                        Reading reading) {
  if (reading == Reading::GrammarOnly) {
    grammar_script(lb, game, resolving, &each_block);
    return;
  }
  read_blocks(lb, game, resolving, [&](const Bcs::ConditionResponse& cr) { each_block(cr); });
}

std::vector<Bcs::Trigger> baf_parse_triggers(Util::LexBuffer& lb, const Load::Game* game,
                                             const Strings::Resolver* resolving,
                                             Reading reading) {
  if (reading == Reading::Direct) {
    const Place start = place_of(lb);
    Reader reader(lb);
    if (reader.advance() && reader.list(true)) return reader.compiled_triggers(game);
    go_to(lb, start);
  }
  return grammar_triggers(lb, game, resolving);
}

std::vector<Bcs::Action> baf_parse_actions(Util::LexBuffer& lb, const Load::Game* game,
                                           const Strings::Resolver* resolving,
                                           Reading reading) {
  if (reading == Reading::Direct) {
    const Place start = place_of(lb);
    Reader reader(lb);
    if (reader.advance() && reader.list(false)) return reader.compiled_actions(game);
    go_to(lb, start);
  }
  return grammar_actions(lb, game, resolving);
}

}  // namespace Bafparser
