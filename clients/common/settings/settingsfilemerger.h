#pragma once

#include <string>

namespace common {

// Merges a default settings text into the user's: a chunk of the defaults
// that the user's text lacks (its name found nowhere in it) is appended
// whole; of a chunk the user has, every keyword (a run of letters starting a
// default line) that does not occur in the user's chunk before its closing
// brace is inserted there as a blank and the default's line. A chunk ends at
// its first "}"; a search that finds nothing ends the merge of that chunk.
// Both texts are plain (unscrambled).
[[nodiscard]] std::string MergeSettingsText(std::string user, std::string const& defaults);

// Reads both files (either may be scrambled), merges them and replaces the
// user's file whole in plain, followed by 14 blanks when it was scrambled.
// False when a file cannot be read or the user's file cannot be written.
bool SettingsFileMerger(std::string const& fileName, std::string const& defaultFileName);

} // namespace common
