#pragma once

#include "platform/ipc/refusedobject.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// A local record socket between two programs of one user: every Send
// arrives as one whole record, in order. One side listens on a socket file
// in the user's private runtime folder (mode 0600) and accepts exactly one
// peer; the file goes as soon as the peer is in (or with the object). Main
// thread only; sets errno on failure.
class PacketSocket {
public:
    enum class Result {
        Record,
        // Nothing within the time allowed.
        TimedOut,
        // The peer closed its side (or went away).
        Closed,
        // A record longer than the buffer, or a socket error.
        Failed,
    };

    PacketSocket() = default;
    ~PacketSocket() { Close(); }
    PacketSocket(PacketSocket const&) = delete;
    PacketSocket& operator=(PacketSocket const&) = delete;

    // A fresh socket file "<stem>-<pid>-<n>" in the runtime folder (see
    // RuntimeFolder), listened on. False when the folder is not private or
    // the path is too long.
    [[nodiscard]] bool Listen(std::string const& stem);
    // Takes the one peer waiting, without blocking; only a process with the
    // id `pid` (0: any of this user) is let in, others are shut out. True
    // once a peer is in.
    [[nodiscard]] bool Accept(uint32_t pid);
    // The other side: joins the socket file `path`.
    [[nodiscard]] bool Connect(std::string const& path);
    void Close();

    [[nodiscard]] bool IsListening() const { return m_listener >= 0; }
    [[nodiscard]] bool IsConnected() const { return m_peer >= 0; }
    // Connected and the peer has not closed its side (it may still have
    // records waiting).
    [[nodiscard]] bool PeerAlive() const;
    // The socket file while listening, else empty.
    [[nodiscard]] std::string const& Path() const { return m_path; }

    [[nodiscard]] bool Send(void const* data, size_t size);
    // Waits up to `milliseconds` (0: not at all) for one record; `size` is
    // its length when the result is Record.
    [[nodiscard]] Result Receive(void* buffer, size_t capacity, size_t& size, uint32_t milliseconds);

    // What the last Listen found in place of the runtime folder when it
    // refused it.
    [[nodiscard]] RefusedObject const& Refused() const { return m_refused; }

    // The user's private folder for local sockets: $XDG_RUNTIME_DIR; else the
    // user's own runtime folder "/run/user/<uid>" when the system keeps one;
    // else "casino-run-<uid>" in the temporary folder (made 0700), a name
    // that another user can take first. False (EPERM) when it is not a folder
    // of this user closed to others; `refused`, when given, then says what
    // stood there.
    [[nodiscard]] static bool RuntimeFolder(std::string& path, RefusedObject* refused = nullptr);
    // Puts the folder that holds the users' runtime folders ("/run/user")
    // elsewhere; empty restores it.
    static void SetUserRuntimeRootForTesting(std::string root);

private:
    int m_listener { -1 };
    int m_peer { -1 };
    std::string m_path;
    RefusedObject m_refused;
};

} // namespace platform
