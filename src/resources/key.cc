#include "resources/key.h"

#include "foundation/failure.h"

namespace Key {
KeyIndex load_key(const std::string&, std::string_view) { throw Util::Failure("not implemented"); }
KeyIndex empty_key() { return {}; }
std::string extension_of_type(int) { throw Util::Failure("not implemented"); }
int type_of_extension(const std::string&) { throw Util::Failure("not implemented"); }
const ResourceRef& find_key_resource(const KeyIndex&, const std::string&, const std::string&) { throw Util::Failure("not implemented"); }
const ResourceRef* find_key_resource_opt(const KeyIndex&, const std::string&, const std::string&) { throw Util::Failure("not implemented"); }
Location locate_resource(const KeyIndex&, const std::string&, const std::string&) { throw Util::Failure("not implemented"); }
std::vector<std::string> all_resource_names(const KeyIndex&) { throw Util::Failure("not implemented"); }
std::string marshal_key(const KeyIndex&) { throw Util::Failure("not implemented"); }
void save_key(const KeyIndex&, Util::AtomicFile&) { throw Util::Failure("not implemented"); }
}  // namespace Key
