/*
 * Carries whole records between two processes of one user over a Unix sequenced-packet socket.
 * Listen picks a private folder, binds a socket file there and holds the listening descriptor
 * until Accept trades it for the descriptor of one peer. Connect gets its peer descriptor
 * directly, so Send, Receive and PeerAlive work alike on both sides. Listen and Connect begin with
 * Close, so an object holds one connection at a time. The replaceable root of the runtime folders
 * is shared by the whole process and read and written under a mutex.
 */
#include "platform/ipc/packetsocket.h"

#include "platform/system/userfolders.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

    // Keeps apart the paths of several listeners in one process, which share the pid and may share
    // the stem.
    std::atomic<uint32_t> s_serial { 0 };

    bool AddressOf(std::string const& path, sockaddr_un& address)
    {
        address = sockaddr_un {};
        address.sun_family = AF_UNIX;
        // The size must stay below the array's, since the copy takes the terminating zero too:
        // with the 108 bytes of Linux the longest path has 107. An empty path is refused under the
        // same errno, because it would not name a file.
        if (path.empty() || path.size() >= sizeof(address.sun_path)) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        return true;
    }

    int NewSocket() { return ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0); }

    std::mutex s_rootMutex;
    std::string s_userRuntimeRoot = "/run/user";

    std::string UserRuntimeRoot()
    {
        std::lock_guard const lock(s_rootMutex);
        return s_userRuntimeRoot;
    }

    bool PrivateFolder(std::string const& path, RefusedObject* refused)
    {
        // lstat looks at the name itself, so a link fails the directory test even when it points
        // to a private folder.
        struct stat info { };
        if (::lstat(path.c_str(), &info) != 0)
            return false;
        // 077 covers the bits of group and others: mode 0700 passes, while 0750 leaves 050 and is
        // refused.
        if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
            if (refused)
                *refused = { path, info.st_uid, info.st_mode & 07777u, S_ISLNK(info.st_mode) };
            errno = EPERM;
            return false;
        }
        return true;
    }

} // namespace

void PacketSocket::SetUserRuntimeRootForTesting(std::string root)
{
    std::lock_guard const lock(s_rootMutex);
    s_userRuntimeRoot = root.empty() ? "/run/user" : std::move(root);
}

bool PacketSocket::RuntimeFolder(std::string& path, RefusedObject* refused)
{
    // A folder named here is final: when it fails the check the call fails too, rather than trying
    // the next candidate.
    if (std::string const runtime = UserRuntimeFolder(); !runtime.empty()) {
        path = runtime;
        return PrivateFolder(path, refused);
    }
    // The folder the system keeps for the user while logged in, which no one
    // else can make first; a process started without the variable still has it.
    std::string const own = UserRuntimeRoot() + "/" + std::to_string(::getuid());
    // A failed check here only leads on to the temporary folder, so nothing is reported as
    // refused.
    if (PrivateFolder(own, nullptr)) {
        path = own;
        return true;
    }
    path = TemporaryFolder() + "/casino-run-" + std::to_string(::getuid());
    // An existing folder is normal, as earlier processes leave it behind. EEXIST does not tell who
    // made it, which is why the check below decides.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    return PrivateFolder(path, refused);
}

bool PacketSocket::Listen(std::string const& stem)
{
    Close();
    m_refused = {};
    std::string folder;
    if (!RuntimeFolder(folder, &m_refused))
        return false;
    // With stem "x", process 1234 and a first listener the file is "x-1234-0".
    std::string const path
        = folder + "/" + stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(s_serial.fetch_add(1));
    sockaddr_un address;
    if (!AddressOf(path, address))
        return false;
    int const fd = NewSocket();
    if (fd < 0)
        return false;
    ::unlink(path.c_str());
    // The folder is closed to others; the mode keeps the file so should it
    // ever be moved or the folder opened.
    if (::bind(fd, reinterpret_cast<sockaddr const*>(&address), sizeof(address)) != 0
        || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 4) != 0) {
        // close and unlink may change errno, so the cause of the failure is kept over them.
        int const error = errno;
        ::close(fd);
        ::unlink(path.c_str());
        errno = error;
        return false;
    }
    // The members are set only after every step has worked; a failed Listen leaves the object
    // closed.
    m_listener = fd;
    m_path = path;
    return true;
}

bool PacketSocket::Accept(uint32_t pid)
{
    // Once a peer is in, further calls keep answering true, so a caller may simply repeat Accept
    // until it succeeds.
    if (m_peer >= 0)
        return true;
    if (m_listener < 0) {
        errno = ENOTCONN;
        return false;
    }
    for (;;) {
        // The listener does not block: with nobody waiting this fails at once with EAGAIN. The
        // flags are given again because an accepted socket does not inherit them on Linux.
        int const fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return false;
        ucred credentials {};
        socklen_t length = sizeof credentials;
        // The kernel recorded these credentials when the peer connected; they are not something
        // the peer says of itself.
        bool const ours = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0
            && credentials.uid == ::getuid() && (pid == 0 || static_cast<uint32_t>(credentials.pid) == pid);
        if (!ours) {
            ::close(fd);
            // A stranger does not use up the call: the next one in the queue is tried until one
            // fits or the queue is empty.
            continue;
        }
        m_peer = fd;
        ::close(m_listener);
        // Forgetting the descriptor and the path keeps a later Close from closing a number that
        // has been reused or removing the file again.
        m_listener = -1;
        ::unlink(m_path.c_str());
        m_path.clear();
        return true;
    }
}

bool PacketSocket::Connect(std::string const& path)
{
    Close();
    sockaddr_un address;
    if (!AddressOf(path, address))
        return false;
    // Unlike NewSocket this one blocks, so connect waits when the listener's queue is full instead
    // of failing with EAGAIN. Send and Receive pass MSG_DONTWAIT themselves and do not depend on
    // the socket's mode.
    int const fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    if (::connect(fd, reinterpret_cast<sockaddr const*>(&address), sizeof(address)) != 0) {
        int const error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    // m_path stays empty on this side; the socket file belongs to the listener, which removes it.
    m_peer = fd;
    return true;
}

void PacketSocket::Close()
{
    if (m_peer >= 0)
        ::close(m_peer);
    if (m_listener >= 0) {
        ::close(m_listener);
        ::unlink(m_path.c_str());
    }
    // With both at -1 a second Close does nothing, as when the destructor follows an explicit
    // call.
    m_peer = m_listener = -1;
    m_path.clear();
}

bool PacketSocket::PeerAlive() const
{
    if (m_peer < 0)
        return false;
    pollfd ready { m_peer, POLLIN, 0 };
    // A poll that fails says nothing about the peer, so it counts as alive.
    if (::poll(&ready, 1, 0) < 0)
        return true;
    return (ready.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

bool PacketSocket::Send(void const* data, size_t size)
{
    if (m_peer < 0) {
        errno = ENOTCONN;
        return false;
    }
    for (;;) {
        // MSG_NOSIGNAL turns a vanished peer into an EPIPE error; otherwise SIGPIPE would by
        // default end the process.
        ssize_t const sent = ::send(m_peer, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent == static_cast<ssize_t>(size))
            return true;
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A full queue: the peer reads slowly; a record is small, so wait
            // briefly rather than fail.
            pollfd ready { m_peer, POLLOUT, 0 };
            // The second is counted afresh on each round, so it limits one wait and not the whole
            // call.
            if (::poll(&ready, 1, 1000) > 0 && (ready.revents & POLLOUT))
                continue;
            errno = ETIMEDOUT;
        }
        return false;
    }
}

PacketSocket::Result PacketSocket::Receive(void* buffer, size_t capacity, size_t& size, uint32_t milliseconds)
{
    size = 0;
    if (m_peer < 0) {
        errno = ENOTCONN;
        return Result::Failed;
    }
    pollfd ready { m_peer, POLLIN, 0 };
    // poll takes an int and waits forever on a negative one: 0xFFFFFFFF would become -1, so larger
    // values are cut to 2147483647.
    int const timeout = milliseconds > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(milliseconds);
    int polled = 0;
    do
        polled = ::poll(&ready, 1, timeout);
    while (polled < 0 && errno == EINTR);
    if (polled < 0)
        return Result::Failed;
    if (polled == 0)
        return Result::TimedOut;
    // MSG_TRUNC makes recv return the record's true length even when it did not fit. A 100-byte
    // record read into 64 bytes gives 100, which the capacity check below turns into EMSGSIZE;
    // that record is then used up.
    ssize_t got = 0;
    do
        got = ::recv(m_peer, buffer, capacity, MSG_DONTWAIT | MSG_TRUNC);
    while (got < 0 && errno == EINTR);
    if (got == 0 && (ready.revents & POLLIN) == 0)
        return Result::Closed;
    if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Result::TimedOut;
        return errno == ECONNRESET ? Result::Closed : Result::Failed;
    }
    // Zero bytes can mean the end of the connection or an empty record. With the hang-up flag it
    // is taken as the end, without it as a record of size 0.
    if (got == 0 && (ready.revents & POLLHUP))
        return Result::Closed;
    if (static_cast<size_t>(got) > capacity) {
        errno = EMSGSIZE;
        return Result::Failed;
    }
    size = static_cast<size_t>(got);
    return Result::Record;
}

} // namespace platform
