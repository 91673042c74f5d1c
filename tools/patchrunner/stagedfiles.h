#pragma once

#include "tools/patchrunner/folderhandle.h"

#include <string>
#include <string_view>
#include <vector>

namespace patchrunner {

// Whether `name` is a staged file: its target's name followed by '_', where
// the target has an extension of three characters, no extension, or ends in
// ".so" (programs and libraries on this platform). "a.jpeg_" is not one.
[[nodiscard]] bool IsStagedName(std::string_view name);

// Whether the staging folder keeps this entry: the main program's stored
// messages live in entries named so.
[[nodiscard]] bool IsKeptInStaging(std::string_view name);

// Puts the staged file in place of `target` inside `folder` in one rename, so
// that the old file stays whole when that fails (and the staged file waits for
// the next run). A staged file that cannot be read counts as done.
[[nodiscard]] bool ReplacePendingFile(FolderHandle const& folder, std::string const& staged, std::string const& target);

// Replaces every staged file in the folder `subfolder` ("." for the folder
// itself) of the installation; the target names whose replacement failed.
[[nodiscard]] std::vector<std::string> ReplacePendingFiles(
    FolderHandle const& installation, std::string const& subfolder);

// Moves the tree `source` into `destination`, dropping a trailing '_' of file
// names and leaving entries named with "messages" where they are. A file named
// exactly `ownName` is left in place and ends the walk at once with
// OwnNameStaged: the updater must hand over to its copy before it is replaced.
enum class MoveBackResult { Done, OwnNameStaged };
[[nodiscard]] MoveBackResult MoveBackStagedFiles(
    FolderHandle const& source, FolderHandle const& destination, std::string const& ownName);

// Deletes everything inside `folder` except entries kept in staging.
void DeleteTreeContents(FolderHandle const& folder);

} // namespace patchrunner
