/*
 * Words a refused object for a log line. The owner is compared with the effective user first, so a
 * link or an open mode is mentioned only for this user's own object; otherwise the owner is named.
 */
#include "platform/ipc/refusedobject.h"

#include <cstdio>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

    std::string UserName(uint32_t uid)
    {
        auto const suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        // sysconf gives -1 when there is no fixed limit, hence the fallback size.
        std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
        passwd entry {};
        passwd* found = nullptr;
        // A uid without an entry is no error for getpwuid_r: it returns 0 and leaves `found` null.
        if (::getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found) != 0 || !found
            || !found->pw_name)
            return "?";
        return found->pw_name;
    }

} // namespace

std::string DescribeRefusal(RefusedObject const& refused)
{
    char text[64];
    if (refused.owner == static_cast<uint32_t>(::geteuid()) && refused.isLink)
        return refused.path + " is a link";
    if (refused.owner == static_cast<uint32_t>(::geteuid())) {
        std::snprintf(text, sizeof text, " is open to other users (mode %04o)", refused.mode & 07777u);
        return refused.path + text;
    }
    std::snprintf(text, sizeof text, " (uid %u)", refused.owner);
    return refused.path + " belongs to user " + UserName(refused.owner) + text;
}

} // namespace platform
