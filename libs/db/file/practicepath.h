#pragma once

#include <string>

namespace db {

// Where the practice file `name` ("c2user.db", ...) lives: the per-user data
// folder into which the file layer relocates relative names, so that every
// practice process started from one folder meets on the same files; the
// current folder when relocation is off. The folder is created on the way.
[[nodiscard]] std::string PracticePath(char const* name);

} // namespace db
