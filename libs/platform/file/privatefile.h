#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace platform {

// Files that other local users must not read, and files read or written in
// folders where something may have been planted in their place (a link, a
// FIFO). Paths go through ResolvePath unless said otherwise; failures leave
// the reason in errno.

// The entry at `path` is a symbolic link (the link itself is looked at, not
// what it points to).
[[nodiscard]] bool IsLink(std::string const& path);

// Creates one folder closed to other users (0700), as CreateFolder of
// filesystem.h does otherwise. True also when a folder already stands at the
// name; its mode is left as it is.
bool CreatePrivateFolder(std::string const& path);

// Opens `path` as fopen does with the writing `mode` ("w", "a", with or
// without "b" or "+"), except that a file it creates is the owner's alone
// (0600), and an existing file of this user that the name itself holds (not
// a link) is made so as well: for files such as logs. No link is followed on
// the way, the name's own included, unless it stands in a folder that only
// the process's own account or root may change, where only they can have
// placed it (ELOOP otherwise): another user who may change a folder on the
// way must not lead the account's log into another of its files. The
// account's own link in its own folder (to a terminal, say) is followed.
// Null on failure.
[[nodiscard]] std::FILE* OpenPrivateFile(std::string const& path, char const* mode);

// Reads the regular file `path`, taken as given (no ResolvePath), into
// `buffer`: up to `capacity` bytes, `size` tells how many. A link at the name
// is not followed, and nothing but a regular file is read, so a FIFO or a
// device planted among data files fails at once (EINVAL) instead of
// blocking.
bool ReadRegularFile(std::string const& path, void* buffer, size_t capacity, size_t& size);

} // namespace platform
