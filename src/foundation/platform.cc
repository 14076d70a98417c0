// The platform layer: installed games, path spelling and file viewing.

#include "foundation/platform.h"

#include "foundation/paths.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace Platform {

namespace {

const char* const game_keys[] = {
    "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\BG2Main.Exe",
    "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\BGMain.Exe",
    "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\IDMain.Exe",
    "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Torment.Exe",
};

const char* const default_game_path = "C:\\Program Files\\Black Isle\\BGII - SoA\\";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// `s` as one word for the POSIX shell.
std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

}  // namespace

std::string registry_app_path(const std::string& key) {
#ifdef _WIN32
  char buffer[8192] = ".";
  HKEY handle;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    return ".";
  DWORD type = 0, size = sizeof buffer - 1;
  LONG r = RegQueryValueExA(handle, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer),
                            &size);
  RegCloseKey(handle);
  if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return ".";
  buffer[size < sizeof buffer ? size : sizeof buffer - 1] = '\0';
  return buffer;
#else
  (void)key;  // no registry here
  return ".";
#endif
}

std::vector<std::string> registry_game_paths() {
  std::vector<std::string> paths;
  for (const char* key : game_keys) paths.push_back(registry_app_path(key));
  paths.push_back(default_game_path);
  return paths;
}

std::string to_backslashes(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

std::string to_slashes(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// Only the word VIEW (any case) at the very start, alone or followed by a blank, is the
// viewing command; a longer word such as VIEWER is some other command and is kept.
std::string view_command(const std::string& text) {
  if (text.size() < 4) return text;
  for (size_t i = 0; i < 4; ++i)
    if ((text[i] & ~0x20) != "VIEW"[i]) return text;
  if (text.size() > 4 && !is_blank(text[4])) return text;
#ifdef _WIN32
  return "start" + text.substr(4);
#else
  // The rest names one file, written the mod's way (backslashes, any case, perhaps in
  // double quotes); it comes from a mod, so it reaches the shell as one quoted word.
  size_t b = 4, e = text.size();
  while (b < e && is_blank(text[b])) ++b;
  while (e > b && (is_blank(text[e - 1]) || text[e - 1] == '\r' || text[e - 1] == '\n')) --e;
  std::string name = text.substr(b, e - b);
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
    name = name.substr(1, name.size() - 2);
  if (name.empty()) return "xdg-open";
  name = Util::resolve_path(to_slashes(name));
  if (name[0] == '-') name = "./" + name;  // a file name, not an option
  return "xdg-open " + shell_quote(name);
#endif
}

}  // namespace Platform
