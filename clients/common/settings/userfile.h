#pragma once

#include <string>

namespace common {

// Writes `text` as the whole new content of the user's copy of the relative
// file `name`: in the per-user data folder (the installation's folder only
// when relocation is off), its folders made as needed, in one atomic step,
// so that a crash leaves the old content or the new one, never a part.
// With `scrambled` the bytes are scrambled and end with the scrambled-file
// marker. False when the file cannot be written.
bool WriteUserFile(std::string const& name, std::string text, bool scrambled);

} // namespace common
