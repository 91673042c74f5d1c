/*
 * Checks, updates and creates program launchers, and reports the start menu folders.
 * xCreteOrUpdate_ShortCut turns the link into a file path, tries to load the entry there and lets
 * the mode decide whether to answer, rewrite or create; both writing paths end in Rewrite, which
 * saves the entry. The two folder getters share CopyFolder, which guards the caller's fixed-size
 * buffer.
 */
#include "groundwork/process/shortcut.h"

#include "groundwork/log/log.h"
#include "platform/file/desktopentry.h"
#include "platform/process/shell.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

ox::log::Log const log("system.shortcut");

// Size of the buffer callers hand to the folder getters, terminator included.
constexpr size_t kPathBuffer = 260;

// `tail` must be given in lower case, because only the characters of `text` are folded.
bool EndsWithNoCase(std::string const& text, std::string const& tail)
{
    if (text.size() < tail.size())
        return false;
    for (size_t i = 0; i < tail.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - tail.size() + i])) != tail[i])
            return false;
    return true;
}

// "Games\Chess.lnk" becomes "Games/Chess.desktop". A link ending in ".Desktop" keeps its spelling,
// since endings are matched without regard to case.
std::string LauncherPath(char const* link)
{
    std::string path(link);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (EndsWithNoCase(path, ".lnk"))
        path.resize(path.size() - 4);
    if (!EndsWithNoCase(path, ".desktop"))
        path += ".desktop";
    return path;
}

// Needs a path from LauncherPath: the subtraction relies on the ending being there and would wrap
// around for a shorter name. "Games/Chess.desktop" gives "Chess".
std::string LauncherName(std::string const& path)
{
    size_t const slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.substr(0, name.size() - std::strlen(".desktop"));
}

std::string ErrorCode(int error)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%08X", static_cast<unsigned>(error));
    return text;
}

// Sets only the target and the start folder; whatever else the entry holds comes from the Load or
// Create before it. `folder` must already use forward slashes, or the test for a closing separator
// misses a backslash.
eShortReturnFlags Rewrite(platform::DesktopEntry& entry, std::string const& path, char const* link,
    std::string const& folder, char const* program)
{
    std::string target = folder;
    if (target.empty() || target.back() != '/')
        target += '/';
    target += program;
    entry.SetExecProgram(target);
    entry.SetValue("Path", folder);
    if (!entry.Save(path)) {
        log.Error("Can't do Save in class IPersistFile On Shortcut %s Error(%s)", link, ErrorCode(errno).c_str());
        return eShortReturnFailed;
    }
    return eShortReturnDone;
}

int CopyFolder(bool found, std::string const& folder, char* path, char const* function)
{
    // A null buffer fails without a log line, unlike the two cases below.
    if (!path)
        return 0;
    if (!found)
        return log.Error("%s: No home folder: HOME", function);
    // A folder of 259 characters still fits with its terminator; one of 260 is refused and leaves
    // the buffer untouched.
    if (folder.size() >= kPathBuffer)
        return log.Error("%s: Folder too long: %s", function, folder.c_str());
    std::memcpy(path, folder.c_str(), folder.size() + 1);
    return 1;
}

} // namespace

eShortReturnFlags xCreteOrUpdate_ShortCut(
    char const* link, char const* folder, char const* program, eShortCutFlags mode)
{
    if (!link || !*link || !folder || !program || !*program) {
        log.Error("xCreteOrUpdate_ShortCut: Missing link, folder or program: %s", link ? link : "(null)");
        return eShortReturnFailed;
    }
    std::string const path = LauncherPath(link);
    std::string folderPath(folder);
    std::replace(folderPath.begin(), folderPath.end(), '\\', '/');
    platform::DesktopEntry entry;
    if (entry.Load(path)) {
        std::string const target = entry.ExecProgram();
        if (target.empty())
            return eShortReturnDone;
        // The folder takes no part in this test: a target "/old/viewer" counts as starting
        // "viewer" even when `folder` is "/new".
        bool const startsProgram = target.find(program) != std::string::npos;
        if (mode == eShortCutCheck)
            return startsProgram ? eShortReturnFound : eShortReturnDone;
        if (startsProgram)
            return eShortReturnDone;
        return Rewrite(entry, path, link, folderPath, program);
    }
    // Any failed Load lands here, and only the creating mode goes on from it.
    if (mode != eShortCutCreateOrUpdate) {
        log.Error("Can't do Load in class IPersistFile On Shortcut %s Error(%s)", link, ErrorCode(errno).c_str());
        return eShortReturnFailed;
    }
    // The launcher's displayed name comes from its file name; Rewrite then adds target and folder
    // and writes the file.
    entry.Create(LauncherName(path));
    return Rewrite(entry, path, link, folderPath, program);
}

int xGetStartMenuForUser(char* path)
{
    std::string folder;
    bool const found = platform::UserApplicationsFolder(folder);
    return CopyFolder(found, folder, path, "xGetStartMenuForUser");
}

int xGetStartMenuForAllUsers(char* path)
{
    std::string folder;
    bool const found = platform::SystemApplicationsFolder(folder);
    return CopyFolder(found, folder, path, "xGetStartMenuForAllUsers");
}
