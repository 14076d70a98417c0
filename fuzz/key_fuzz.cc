// KEY reader on arbitrary bytes: loading, every lookup path, and writing back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "resources/key.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  try {
    Key::KeyIndex key = Key::load_key("fuzz.key", bytes);
    for (const Key::ResourceRef& r : key.resources) {
      Key::find_key_resource_opt(key, r.name.str(), Key::extension_of_type(r.type_code));
      // The inner try keeps a failed lookup from ending the loop. Each resource is looked up as
      // "itm" whatever its own type, so a throw must still leave the later resources and the
      // write-back to run.
      try {
        Key::locate_resource(key, r.name.str(), "itm");
      } catch (...) {
      }
    }
    Key::all_resource_names(key);
    Key::load_key("again.key", Key::marshal_key(key));
  } catch (...) {
  }
  return 0;
}
