// What depends on the operating system: installed games, path spelling, file viewing,
// how the heap is laid out.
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

// Called once, first thing in the process: lets the allocator keep the process's working
// memory in large pages.  A run builds its models in tens of megabytes of small blocks;
// faulting that in 4 KB at a time costs as much as the work itself.  The heap is grown
// once by a reserve that is only address space until touched, and that reserve is marked
// for transparent huge pages; freed memory stays with the process for reuse.  Where the
// system offers none of this (other allocators, huge pages switched off) nothing changes.
void prefer_large_pages();

}  // namespace Platform
