#pragma once

#include "tools/patchrunner/folderhandle.h"

#include <cstdint>
#include <functional>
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
// the next run). A staged file that cannot be read, or is no regular file,
// counts as done.
[[nodiscard]] bool ReplacePendingFile(FolderHandle const& folder, std::string const& staged, std::string const& target);

// Whether the user `self` (an effective uid) may replace files in `folder`:
// root only in a folder that nobody else may change, as a user who may write
// it could otherwise turn root's renames against files elsewhere; any other
// user wherever the system lets it.
[[nodiscard]] bool MayReplaceIn(FolderHandle const& folder, uint32_t self);

// What ReplacePendingFiles did not do: the target names whose replacement
// failed, and how many staged files it left alone in a folder where `self`
// may not replace files (MayReplaceIn).
struct PendingReplacement {
    std::vector<std::string> failed;
    size_t refused { 0 };
};

// Replaces every staged file in the folder `subfolder` ("." for the folder
// itself) of the installation, acting as the user `self` (geteuid()).
[[nodiscard]] PendingReplacement ReplacePendingFiles(
    FolderHandle const& installation, std::string const& subfolder, uint32_t self);

// Moves the tree `source` into `destination`, dropping a trailing '_' of file
// names and leaving entries named with "messages" where they are. A file named
// exactly `ownName` is left in place and ends the walk at once with
// OwnNameStaged: the updater must hand over to its copy before it is replaced.
// Root (`self` 0) walks only into folders on both sides that nobody else may
// change: what is staged in another waits for a run that may bring it in.
enum class MoveBackResult { Done, OwnNameStaged };
[[nodiscard]] MoveBackResult MoveBackStagedFiles(
    FolderHandle const& source, FolderHandle const& destination, std::string const& ownName, uint32_t self);

// Deletes everything inside `folder` except entries kept in staging.
void DeleteTreeContents(FolderHandle const& folder);

// Runs `hook` in ReplacePendingFile after the staged file was looked at and
// before its mode is changed (an empty hook for none).
void SetBeforeModeChangeForTesting(std::function<void()> hook);

} // namespace patchrunner
