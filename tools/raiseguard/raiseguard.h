#pragma once

#include <cstdint>

// The elevation library libraiseguard.so: whether the process runs with root
// rights, and program starts with and without them. Callers load it by
// absolute path from the installation folder for each call (see
// raiseguardclient.h) rather than linking it, so that a missing library only
// means "not elevated" and "could not start".
//
// Texts are plain byte strings. Parameters are one text split into arguments
// at blanks, where a double-quoted stretch stays one argument and a backslash
// before a double quote makes the quote part of the argument (JoinParameters
// in commandsplit.h writes any argument list in this form). Started programs
// are not waited for.

// HRESULT of the failed query; this library's query cannot fail, but callers
// keep the convention of the interface.
inline constexpr int32_t kRaiseguardFail = static_cast<int32_t>(0x80004005u);
// Internal result for a text longer than 259 characters (callers see 0).
inline constexpr int32_t kRaiseguardInsufficientBuffer = static_cast<int32_t>(0x8007007Au);

// Only these four leave the library; everything else in it stays internal.
#define RAISEGUARD_EXPORT __attribute__((visibility("default")))

extern "C" {

// Returns 0 when the process runs as root (effective uid 0) and 1 when not;
// when `elevated` is not null it receives 1 for root and 0 otherwise.
RAISEGUARD_EXPORT int32_t IsElevated(int* elevated);

// Starts `file` as root through pkexec (with the folder as its working folder);
// a file without '/' is taken from the folder, or the current folder when none
// is given, never from PATH. Nonzero when pkexec could be started.
RAISEGUARD_EXPORT int RunElevated(void* owner, char const* file, char const* parameters, char const* folder);

// Starts the program at the absolute path `file` with the rights of the user,
// in `folder` (empty: the current one): directly when the process is not root;
// as root, in a child that drops to the user named by SUDO_UID or PKEXEC_UID
// (groups, gid, uid) with an environment of that user's own (see
// UserEnvironment in childstart.h), in a session of its own without a
// controlling terminal and with /dev/null as standard input, output and error.
// The program gets no descriptor beyond those three, default signal
// dispositions and an empty signal mask. Fails with 0 for a relative file, when
// root has no user to drop to, or when the file, the parameters or the folder
// is longer than 259 characters. Nonzero when the program started.
RAISEGUARD_EXPORT int RunNonElevated(void* owner, char const* file, char const* parameters, char const* folder);

// The entry point with the command-line form: `commandLine` is a file (in
// double quotes when it holds blanks) followed by its parameters; the folder
// is the file's own folder. Starts nothing when the file is empty or relative,
// its quote is not closed, or a part is longer than 259 characters.
RAISEGUARD_EXPORT void RunNonElevatedA(void* owner, void* module, char const* commandLine, int showCommand);

} // extern "C"

using IsElevatedFunction = int32_t (*)(int*);
using RunElevatedFunction = int (*)(void*, char const*, char const*, char const*);
using RunNonElevatedFunction = int (*)(void*, char const*, char const*, char const*);
using RunNonElevatedAFunction = void (*)(void*, void*, char const*, int);
