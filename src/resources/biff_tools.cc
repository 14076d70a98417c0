#include "resources/biff_tools.h"

#include "foundation/failure.h"

namespace Biff {
void list_biffs(const Key::KeyIndex&, Util::Output&) { throw Util::Failure("not implemented"); }
void list_resources(const Key::KeyIndex&, Util::Output&) { throw Util::Failure("not implemented"); }
void list_biff_contents(const Key::KeyIndex&, Util::Output&, const std::list<std::string>&) { throw Util::Failure("not implemented"); }
void search_biff_resources(Load::Game&, Util::Output&, const std::list<std::string>&, const std::list<std::string>&) { throw Util::Failure("not implemented"); }
Key::KeyIndex make_biff(const Key::KeyIndex&, const std::string&, const std::vector<std::string>&) { throw Util::Failure("not implemented"); }
}  // namespace Biff
