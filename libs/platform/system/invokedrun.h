#pragma once

// What a process takes from the user who invoked it under another account
// (sudo, pkexec, doas, root's or any other): nothing that would choose what
// the account run as loads, runs, reads or writes. "sudo -u B" run by A gives
// A B's rights exactly as "sudo" gives A root's, so the same rules hold for
// every account; root is one case of them.
//
// Such a run may keep that user's whole environment (sudo -E, a sudoers rule
// with env_keep, doas's keepenv), and much of it chooses what the account
// loads, runs, reads and writes: SDL_DYNAMIC_API a library,
// DBUS_SESSION_BUS_ADDRESS a program (unixexec:), PATH the helpers, PULSE_*
// the sound client's cookie, socket and folders, XAUTHORITY whose display key
// the account hands out. The process keeps only what sudo's env_reset keeps,
// whatever the invocation kept: the rule does not depend on how sudo was
// configured. The current folder is that user's choice too: the programs read
// their settings and resources and write their logs relative to it, so such a
// run goes on only in a folder that only its own account or root may change,
// and otherwise ends before it opens anything.
//
// Both hold for every program that links the platform library, without a call
// of its own (the library applies them as it loads, before its folder rule),
// and the tools that link nothing of ours call KeepInvokedRunToItsOwn first
// in main. Header-only for them. Libraries that read variables in their own
// load-time code, and the loader, run before either: a kept environment stays
// the administrator's trust in it.
//
// An account's own session (a login, su, a demo or CI run) sets no marker, or
// one naming that account, and keeps its environment and its current folder.

// By its own folder: the tools that link nothing of ours include this header by another path.
#include "userfolders.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace platform {

// The fixed search path of a run that another user invoked (sudo's secure_path).
inline constexpr char kInvokedRunPath[] = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// A user id as sudo and pkexec write it: decimal, nothing else.
[[nodiscard]] inline bool ParseUserId(char const* text, uid_t& uid)
{
    if (!text || !*text || text[0] == '-')
        return false;
    char* end = nullptr;
    errno = 0;
    unsigned long long const value = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || value > 0xFFFFFFFEull)
        return false;
    uid = static_cast<uid_t>(value);
    return true;
}

// The account of the user name `name` (doas names the user, it gives no id).
[[nodiscard]] inline bool UserIdOfName(char const* name, uid_t& uid)
{
    if (!name || !*name)
        return false;
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return false;
    uid = found->pw_uid;
    return true;
}

// The name of the account run as, or its number where the password database
// has no entry.
[[nodiscard]] inline std::string AccountName()
{
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name
        && *found->pw_name)
        return found->pw_name;
    return std::to_string(geteuid());
}

// Whether another user invoked this process under the account it runs as,
// and who (`invoker`): root or not, the account's rights are not that user's
// to use. The user is the first of SUDO_UID, PKEXEC_UID and DOAS_USER (a
// name, looked up in the password database) that names a user other than
// that account, root included where the account is another. Any one counts:
// a kept environment may carry another tool's marker (doas keeps SUDO_UID=0
// where told to keep the environment), and none of them may make a run that
// another user invoked look like the account's own. False when none names
// such a user.
[[nodiscard]] inline bool InvokedByAnotherUser(uid_t& invoker)
{
    uid_t const self = geteuid();
    uid_t found = 0;
    if ((ParseUserId(std::getenv("SUDO_UID"), found) && found != self)
        || (ParseUserId(std::getenv("PKEXEC_UID"), found) && found != self)
        || (UserIdOfName(std::getenv("DOAS_USER"), found) && found != self)) {
        invoker = found;
        return true;
    }
    return false;
}

// An X authority file that `owner` may hand to a program: a regular file by
// absolute path, not reached through a link at its name, and `owner`'s own.
// Another user's file would give that user's display key to whichever display
// server the environment names.
[[nodiscard]] inline bool OwnXAuthorityFile(char const* path, uid_t owner)
{
    struct stat info { };
    return path && path[0] == '/' && lstat(path, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == owner;
}

// A time zone as sudo accepts it: a zone name or a file below the zone
// folder, printable, without blanks, without a ".." step and shorter than a
// path; anything else may name a file of the user's for the C library to parse.
[[nodiscard]] inline bool AcceptedTimeZone(std::string_view zone)
{
    if (!zone.empty() && zone.front() == ':')
        zone.remove_prefix(1);
    constexpr std::string_view kZones = "/usr/share/zoneinfo/";
    if (!zone.empty() && zone.front() == '/' && !zone.starts_with(kZones))
        return false;
    if (zone.size() >= PATH_MAX)
        return false;
    char last = '/';
    for (size_t i = 0; i < zone.size(); ++i) {
        auto const c = static_cast<unsigned char>(zone[i]);
        if (c <= ' ' || c >= 0x7F)
            return false;
        if (last == '/' && zone.substr(i, 2) == ".." && (i + 2 == zone.size() || zone[i + 2] == '/'))
            return false;
        last = zone[i];
    }
    return true;
}

// Whether the entry "NAME=value" stays in a run that `invoker`
// invoked: the display's, terminal's, time zone's and language's variables as
// sudo checks them, and the invocation's markers. HOME, USER, LOGNAME, SHELL
// and PATH are not taken over: they are the account's own (InvokedRunEnvironment).
[[nodiscard]] inline bool KeptForInvokedRun(std::string_view entry, uid_t invoker)
{
    size_t const equals = entry.find('=');
    if (equals == std::string_view::npos)
        return false;
    std::string_view const name = entry.substr(0, equals);
    std::string_view const value = entry.substr(equals + 1);
    bool const plain = value.find_first_of("/%") == std::string_view::npos;
    if (name == "DISPLAY" || name == "WAYLAND_DISPLAY" || name == "SUDO_UID" || name == "SUDO_GID"
        || name == "SUDO_USER" || name == "PKEXEC_UID" || name == "DOAS_USER")
        return true;
    if (name == "TERM" || name == "COLORTERM" || name == "LANG" || name == "LANGUAGE" || name.starts_with("LC_"))
        return plain;
    if (name == "TZ")
        return AcceptedTimeZone(value);
    if (name == "XAUTHORITY")
        return OwnXAuthorityFile(std::string(value).c_str(), invoker);
    return false;
}

// The environment of a run that `invoker` invoked, from the one it got
// (null-terminated, as `environ`): what KeptForInvokedRun keeps (the first of
// a name only), the account's own HOME, USER, LOGNAME and SHELL, the fixed
// PATH, and the account's own session bus. That last one is named, so that the bus
// library does not autolaunch: it would ask the display server, which the
// invoking user may run, for a bus address, and run what a "unixexec:"
// answer names, or start dbus-launch.
[[nodiscard]] inline std::vector<std::string> InvokedRunEnvironment(char const* const* environment, uid_t invoker)
{
    std::vector<std::string> result;
    auto const named = [&result](std::string_view name) {
        for (auto const& entry : result)
            if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=')
                return true;
        return false;
    };
    for (char const* const* entry = environment; entry && *entry; ++entry) {
        std::string_view const text(*entry);
        if (KeptForInvokedRun(text, invoker) && !named(text.substr(0, text.find('='))))
            result.emplace_back(text);
    }
    uid_t const self = geteuid();
    std::string home = "/";
    std::string name;
    std::string shell = "/bin/sh";
    std::vector<char> buffer(16384);
    passwd account {};
    passwd* found = nullptr;
    if (getpwuid_r(self, &account, buffer.data(), buffer.size(), &found) == 0 && found) {
        if (found->pw_dir && found->pw_dir[0] == '/')
            home = found->pw_dir;
        if (found->pw_name)
            name = found->pw_name;
        if (found->pw_shell && found->pw_shell[0] == '/')
            shell = found->pw_shell;
    }
    result.push_back("HOME=" + home);
    if (!name.empty()) {
        result.push_back("USER=" + name);
        result.push_back("LOGNAME=" + name);
    }
    result.push_back("SHELL=" + shell);
    result.push_back(std::string("PATH=") + kInvokedRunPath);
    result.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/" + std::to_string(self) + "/bus");
    return result;
}

// In a run that another user invoked, replaces the environment with
// InvokedRunEnvironment; does nothing otherwise. It changes the environment:
// call it only where no other thread may read it (first thing in main).
inline void KeepInvokedRunToSudosList()
{
    uid_t invoker = 0;
    if (!InvokedByAnotherUser(invoker))
        return;
    std::vector<std::string> const kept = InvokedRunEnvironment(environ, invoker);
    clearenv();
    for (auto const& entry : kept) {
        size_t const equals = entry.find('=');
        setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
    }
}

// Whether nobody but the account run as and root may change the current
// folder: one of theirs, and writable by no group or other user, so that
// whatever is read or written relative to it is their own choice. Asked of
// the folder the process holds, not of its path.
[[nodiscard]] inline bool CurrentFolderIsOwnOrRootsAlone()
{
    struct stat info { };
    return stat(".", &info) == 0 && OwnOrRootsAlone(info);
}

// In a run that another user invoked, ends the process (status 1) with a line
// on standard error naming the folder, unless the current folder is the
// account's or root's alone; does nothing otherwise. The programs take their
// settings, resources and logs from their current folder, the folder the
// caller sets to the installation: there, the account would read what that
// user laid out and write through that user's links. Nothing is done in
// another folder in its place, so that a run never works somewhere its caller
// did not choose.
inline void KeepInvokedRunOutOfOthersFolders()
{
    uid_t invoker = 0;
    if (!InvokedByAnotherUser(invoker) || CurrentFolderIsOwnOrRootsAlone())
        return;
    char folder[PATH_MAX];
    char const* const shown = getcwd(folder, sizeof folder) ? folder : "(unknown)";
    if (geteuid() == 0) {
        std::fprintf(stderr,
            "%s: the current folder %s may be changed by a user other than root. Run as root for another user, the "
            "program works only in a folder that only root may change, such as its installation folder; nothing "
            "was done.\n",
            program_invocation_short_name, shown);
    } else {
        std::string const account = AccountName();
        std::fprintf(stderr,
            "%s: the current folder %s may be changed by a user other than %s and root. Run as %s for another "
            "user, the program works only in a folder that only %s or root may change, such as its installation "
            "folder; nothing was done.\n",
            program_invocation_short_name, shown, account.c_str(), account.c_str(), account.c_str());
    }
    std::fflush(stderr);
    _exit(1);
}

// Both rules of a run that another user invoked: the current folder first, so
// that nothing is done in a user's folder, then the environment. Call it only
// where no other thread may read the environment (first thing in main).
inline void KeepInvokedRunToItsOwn()
{
    KeepInvokedRunOutOfOthersFolders();
    KeepInvokedRunToSudosList();
}

} // namespace platform
