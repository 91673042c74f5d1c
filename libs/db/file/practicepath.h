#pragma once

#include "platform/file/nativefile.h"

#include <string>

namespace db {

// Where the practice file `name` ("c2user.db", ...) lives: the per-user data
// folder into which the file layer relocates relative names, so that every
// practice process started from one folder meets on the same files; the
// current folder when relocation is off.
[[nodiscard]] std::string PracticePath(char const* name);

// Opens `path` for reading and writing, created for the owner alone when
// missing, together with the folders it needs.
[[nodiscard]] bool OpenPracticeFile(platform::NativeFile& file, std::string const& path);

} // namespace db
