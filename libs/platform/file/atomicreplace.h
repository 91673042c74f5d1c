#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Replaces the whole content of the small file `path` so that a crash or a
// kill at any moment leaves either the old content or the new one, never a
// mix: the bytes go to a new file in the same folder, are synced, renamed
// over `path`, and the folder is synced, all before the call returns. The
// new file is the owner's alone (0600). Readers that still hold the old file
// open keep seeing the old content. False with errno set on failure, when
// `path` is left as it was.
bool ReplaceFileAtomically(std::string const& path, void const* data, size_t size);
// The same for `path` taken exactly as given (no ResolvePath): a name that
// differs only in case from an existing file is a file of its own.
bool ReplaceFileAtomicallyAsGiven(std::string const& path, void const* data, size_t size);

// Syncs the folder that holds `path`, so that a file just made there keeps
// its name after a crash. False with errno set on failure.
bool SyncFolderOf(std::string const& path);

} // namespace platform
