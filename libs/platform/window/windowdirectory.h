#pragma once

#include "platform/window/window.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Lets programs of the same user find and drive each other's windows. Every
// window of this layer listens on two local sockets in a per-user folder, one
// named after its title (when it has one) and one after its class name; the
// frame loop's message pump answers them without blocking. A lookup tries the
// title first, then the class name.
namespace platform::windowdirectory {

enum class RequestKind : uint32_t { Find = 1, Raise = 2, Minimize = 3, Send = 4 };

// One request as it travels: fixed size, little-endian.
struct Request {
    RequestKind kind { RequestKind::Find };
    uint32_t number { 0 };
    uint64_t wParam { 0 };
    int64_t lParam { 0 };
};
inline constexpr size_t kRequestSize = 32;
inline constexpr size_t kAnswerSize = 16;

// Reads exactly kRequestSize bytes; false for another size, a wrong marker,
// an unknown kind or padding that is not zero.
[[nodiscard]] bool ParseRequest(uint8_t const* bytes, size_t size, Request& out);
void WriteRequest(Request const& request, uint8_t (&bytes)[kRequestSize]);

enum class Status : uint32_t {
    NotFound = 0,
    Done = 1,
    // Found, but the message is not one another program may send.
    Refused = 2,
};

// Whether a message of another program may reach a window: closing, and
// the program-defined range WM_USER to 0xBFFF. Input is never accepted.
[[nodiscard]] bool AcceptsForeignMessage(uint32_t number);

// The per-user folder, made when missing: $XDG_RUNTIME_DIR/casino-windows,
// else casino-windows-<uid> in the temporary folder. False (errno EPERM)
// when it is not a real folder of this user with mode 0700. A window's
// sockets are made, given their mode and removed through the folder held
// open since this check, never through its path again (that needs /proc).
[[nodiscard]] bool FolderPath(std::string& path);

// Each waits at most `timeoutMs` for the other program's answer; a request
// for a window of this process is handled directly.
[[nodiscard]] Status Find(std::string const& name, uint32_t timeoutMs = 5000);
[[nodiscard]] Status Raise(std::string const& name, uint32_t timeoutMs = 5000);
[[nodiscard]] Status Minimize(std::string const& name, uint32_t timeoutMs = 5000);
// `reply` is the window procedure's reply when the status is Done.
[[nodiscard]] Status Send(std::string const& name, uint32_t number, uintptr_t wParam, intptr_t lParam, intptr_t& reply,
    uint32_t timeoutMs = 5000);

// For the window layer: starts and stops listening for a window, and answers
// what has arrived without waiting.
void Publish(WindowHandle window);
void Withdraw(WindowHandle window);
void ServeRequests();

// Runs each time a window's socket is about to be made, after its folder was
// checked and is held; empty: nothing (the default).
void SetAfterFolderCheckForTesting(std::function<void()> hook);

} // namespace platform::windowdirectory
