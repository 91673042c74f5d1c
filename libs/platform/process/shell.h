#pragma once

#include <string>

namespace platform {

// Hands `url` to the desktop's opener ("xdg-open" from PATH) as its single
// argument and does not wait for it. The caller decides which URLs are fit to
// open; false (errno set) when the opener cannot be started. In a run that
// another user invoked (sudo, pkexec, doas, as root or any other account) no
// opener starts, with EPERM: it would run with the account's rights for that
// user.
[[nodiscard]] bool OpenUrl(std::string const& url);

// Why OpenUrl failed with `error`, for a log line.
[[nodiscard]] std::string OpenUrlFailure(int error);

// The XDG applications folder of the current user
// (${XDG_DATA_HOME:-$HOME/.local/share}/applications) and the one shared by
// all users (the first entry of ${XDG_DATA_DIRS:-/usr/local/share:/usr/share}
// followed by /applications). False when the environment names no home. As
// root, the user folder is root's own (platform/system/userfolders.h).
[[nodiscard]] bool UserApplicationsFolder(std::string& folder);
[[nodiscard]] bool SystemApplicationsFolder(std::string& folder);

} // namespace platform
