#pragma once

#include <string>

namespace platform {

// The folder that holds the running program, without a trailing '/'. Plug-ins,
// the random-number library and the browser-window program are taken from
// here only, never from a search path.
[[nodiscard]] std::string ProgramFolder();

// The running program's own file, links resolved; empty when the system does
// not tell. SetProgramFolderForTesting does not move it.
[[nodiscard]] std::string ProgramFile();

// Makes ProgramFolder answer `folder` (empty restores the real one), so that
// tests can lay out their own program folder.
void SetProgramFolderForTesting(std::string const& folder);

// The absolute path in the program folder of the shared library the system
// calls `name`: "X", "X.dll" and "libX.so" all become "<folder>/libX.so";
// '\\' and '/' both separate, so "plugins\\X.dll" is "<folder>/plugins/libX.so",
// and an existing file whose name differs only in case is found.
// False for an empty name, an absolute name or one that climbs out with "..".
[[nodiscard]] bool LibraryPathInProgramFolder(std::string const& name, std::string& path);

// The same for a program: "X" and "X.exe" become "<folder>/X".
[[nodiscard]] bool ProgramPathInProgramFolder(std::string const& name, std::string& path);

} // namespace platform
