#pragma once

#include <string>

// Where an archive entry is written when an archive is unpacked into
// `folder` (null or empty: the current directory). Archives arrive by
// download, so the entry name must stay a relative path below the folder:
// false for an empty name, a name that starts with a separator or a drive
// letter, a ".." component, and a name whose path, once existing folders
// and links are followed, leaves the folder.
[[nodiscard]] bool MakeExtractPath(char const* folder, std::string const& name, std::string& path);
