// Helpers for reading the game's 2DA tables, used by the table actions, kits and music.
#pragma once

#include <string>
#include <vector>

namespace Load {
struct Game;
}

namespace Table_2da {

// The pieces of `text` between runs of blanks and tabs, empty pieces dropped.
std::vector<std::string> split_words(const std::string& text);

// One more than the first word after the last line break that is followed by a digit.
// Fails after "ERROR: cannot find line numbers in %s\n".
int next_row_number(Load::Game& game, const std::string& file);

// The number of words of the sixth non-empty line, minus one.  Fails after
// "ERROR: cannot find col numbers in %s\n".
int column_count(Load::Game& game, const std::string& file);

}  // namespace Table_2da
