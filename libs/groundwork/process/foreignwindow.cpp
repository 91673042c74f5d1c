/*
 * Finds, raises, minimises and messages windows by name through the platform's window directory.
 * Each call first passes the same check of name and folder, then reduces the directory's status to
 * 1 or 0, where only Done counts as success.
 */
#include "groundwork/process/foreignwindow.h"

#include "groundwork/log/log.h"
#include "platform/window/windowdirectory.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace {

ox::log::Log const log("system.process");

namespace directory = platform::windowdirectory;

// Answers that say no window: a missing name, or a folder that is not
// safely this user's (which is worth a line).
bool Usable(char const* caller, char const* name)
{
    if (!name || !*name)
        return false;
    std::string folder;
    if (!directory::FolderPath(folder))
        return log.Error("%s: Window folder refused: %s (%s)", caller, folder.c_str(), std::strerror(errno));
    return true;
}

} // namespace

int xFindWindow(char const* name)
{
    return Usable("xFindWindow", name) && directory::Find(name) == directory::Status::Done ? 1 : 0;
}

int xSetForegroundWindow(char const* name)
{
    return Usable("xSetForegroundWindow", name) && directory::Raise(name) == directory::Status::Done ? 1 : 0;
}

int xSetWindowMiniMized(char const* name)
{
    return Usable("xSetWindowMiniMized", name) && directory::Minimize(name) == directory::Status::Done ? 1 : 0;
}

int xSendMessageToApplication(char const* name, uint32_t message, int32_t wParam, int32_t lParam, intptr_t* reply)
{
    // Cleared before the checks, so that after a failure the caller reads 0 and not an old value.
    if (reply)
        *reply = 0;
    if (!Usable("xSendMessageToApplication", name))
        return 0;
    intptr_t answer = 0;
    // wParam passes through uint32_t to be zero-extended, while lParam keeps its sign: with 64-bit
    // pointers a wParam of -1 arrives as 0xFFFFFFFF and an lParam of -1 as -1.
    directory::Status const status = directory::Send(
        name, message, static_cast<uintptr_t>(static_cast<uint32_t>(wParam)), static_cast<intptr_t>(lParam), answer);
    if (status == directory::Status::Refused)
        return log.Error("xSendMessageToApplication: Message not accepted by the window: %s (%u)", name, message);
    if (status != directory::Status::Done)
        return 0;
    if (reply)
        *reply = answer;
    return 1;
}
