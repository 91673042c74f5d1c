#pragma once

#include <cstdint>
#include <string>

namespace platform {

// A name in a place that every local user can write to (the shared-memory
// namespace, the temporary folder) which an open refused because what stood
// there was not this user's own private object: another user may have taken
// the name first. The open fails either way; this says what was found, so
// that the caller's log line can name it.
struct RefusedObject {
    // Empty when nothing was refused.
    std::string path;
    uint32_t owner { 0 };
    // The permission bits.
    uint32_t mode { 0 };
    // A link stood at the name (never followed there).
    bool isLink { false };
};

// "<path> belongs to user <name> (uid <n>)", or for an object of this user's
// "<path> is open to other users (mode 0644)" or "<path> is a link".
[[nodiscard]] std::string DescribeRefusal(RefusedObject const& refused);

} // namespace platform
