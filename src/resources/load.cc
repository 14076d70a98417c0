#include "resources/load.h"

#include "foundation/failure.h"

namespace Load {
Game load_game() { throw Util::Failure("not implemented"); }
Game empty_game() { throw Util::Failure("not implemented"); }
static std::unique_ptr<Game>& current() { static std::unique_ptr<Game> g; return g; }
Game& set_current_game(Game game) { current() = std::make_unique<Game>(std::move(game)); return *current(); }
Game* current_game() { return current().get(); }
void clear_current_game() { current().reset(); }
Game& current_game_for_parser() { throw Util::Failure("not implemented"); }
LoadedResource load_resource(Game&, bool, const std::string&, const std::string&) { throw Util::Failure("not implemented"); }
LoadedResource load_resource_quietly(Game&, bool, const std::string&, const std::string&) { throw Util::Failure("not implemented"); }
std::string copy_resource(Game&, const std::string&, const std::string&, Util::Output&) { throw Util::Failure("not implemented"); }
Biff::BiffArchive& archive_for(Game&, const std::string&) { throw Util::Failure("not implemented"); }
bool is_allowed_missing(const std::string&) { throw Util::Failure("not implemented"); }
bool is_explicit_path(const std::string&) { throw Util::Failure("not implemented"); }
}  // namespace Load
