#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace raiseguard {

// The user a started program runs as, looked up before the start so that the
// child only makes system calls.
struct DropTarget {
    uid_t uid { 0 };
    gid_t gid { 0 };
    std::vector<gid_t> groups;
    std::string name;
    std::string home;
    std::string shell;
    // "/run/user/<uid>" when that is a folder of the user's own; else empty.
    std::string runtimeFolder;
};

// The environment of a program started as `user` from root's environment
// `environment` (null-terminated, as `environ`): only PATH, LANG, LC_*, DISPLAY,
// WAYLAND_DISPLAY, XDG_SESSION_TYPE, XDG_CURRENT_DESKTOP and XAUTHORITY (only
// when it names a regular file of `user`'s own, by absolute path and not
// through a link) are taken over (PATH a plain default when missing); HOME,
// USER, LOGNAME, SHELL and XDG_RUNTIME_DIR are the user's own. Nothing else of
// root's (LD_PRELOAD, root's runtime folder, root's session bus, ...) reaches
// the program: with the runtime folder it finds the user's own bus.
[[nodiscard]] std::vector<std::string> UserEnvironment(DropTarget const& user, char const* const* environment);

// Starts `program` (an absolute path) with `arguments` as argv[1..] in
// `folder` (empty: the current one), detached through a double fork so that no
// zombie is left for the caller, optionally as `drop`'s user with
// UserEnvironment. The program gets no descriptor beyond standard input,
// output and error, default signal dispositions and an empty signal mask. As
// `drop`'s user it runs in a session of its own, without a controlling
// terminal and with a session keyring of its own, and its standard
// descriptors are /dev/null; otherwise it inherits the caller's three. True
// when the program was executed; false when the fork, the change of user,
// session, keyring or folder, or the exec failed, and with errno ETIMEDOUT
// when the child did not get to the exec in time (its user stopped it, say):
// it is ended then.
[[nodiscard]] bool StartDetached(std::string const& program, std::vector<std::string> const& arguments,
    std::string const& folder, DropTarget const* drop);

// Starts the program `name` (a plain file name) of the open folder `folder`
// with `program` as argv[0] and `arguments` as argv[1..], in that folder,
// detached as StartDetached does, with the caller's own rights and
// environment or as `drop`'s user; `environment` ("NAME=value" entries), where
// given, replaces the one the program would get. The name is looked up in the
// folder that the descriptor holds, wherever its path has come to lead, and a
// link there is not followed: in a folder that only the caller may change, the
// file that runs is the one the caller looked at. The descriptor stays open
// for the caller.
[[nodiscard]] bool StartDetachedIn(int folder, std::string const& name, std::string const& program,
    std::vector<std::string> const& arguments, DropTarget const* drop = nullptr,
    std::vector<std::string> const* environment = nullptr);

// Test hook: how long a start waits for the child's exec (0: the default,
// 20 seconds), and whether a child started as another user stops itself
// before its exec, as that user could stop it.
void SetStartDeadlineForTesting(int milliseconds, bool stopBeforeExec);

// The user who invoked the run (platform::InvokedByAnotherUser: SUDO_UID,
// PKEXEC_UID or DOAS_USER); false when none names a known user other than the
// account run as.
[[nodiscard]] bool FindInvokingUser(DropTarget& target);

} // namespace raiseguard
