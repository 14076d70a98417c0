// What depends on the operating system: installed games, path spelling, file viewing.
#pragma once

#include <string>
#include <vector>

namespace Platform {

// The default value of an App Paths registry key; "." when absent.  Off Windows there is
// no registry and the answer is always ".".
std::string registry_app_path(const std::string& key);
// The four registry results (BG2Main, BGMain, IDMain, Torment) and the built-in default.
std::vector<std::string> registry_game_paths();
std::string to_backslashes(std::string path);
// The opposite, for opening on this system a path written with backslashes.
std::string to_slashes(std::string path);
// "VIEW x" becomes the platform's file-opening command for x.
std::string view_command(const std::string& text);

}  // namespace Platform
