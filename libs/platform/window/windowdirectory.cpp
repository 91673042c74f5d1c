#include "platform/window/windowdirectory.h"

#include "platform/system/clock.h"
#include "platform/system/userfolders.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace platform::windowdirectory {

namespace {

    constexpr uint32_t kRequestMarker = 0x57434E43u; // "CNCW"
    constexpr uint32_t kAnswerMarker = 0x41434E43u; // "CNCA"
    // Connections that never complete their request are dropped after this.
    constexpr uint32_t kPendingLimitMs = 5000;
    constexpr size_t kMaxPending = 16;

    enum class NameKind { Title, Class };

    struct Listener {
        WindowHandle window;
        NameKind kind;
        int fd;
        // The folder the socket was made in, held from its check on: the
        // socket's name is removed there, whatever its path leads to by then.
        int folder;
        std::string name;
        // Where other programs connect (the folder's path and the name).
        std::string path;
    };

    struct Pending {
        WindowHandle window;
        int fd;
        uint32_t since;
        size_t got;
        uint8_t bytes[kRequestSize];
    };

    struct Directory {
        std::vector<Listener> listeners;
        std::vector<Pending> pending;
        bool serving { false };
    };

    Directory& State()
    {
        static Directory directory;
        return directory;
    }

    std::function<void()>& AfterFolderCheck()
    {
        static std::function<void()> hook;
        return hook;
    }

    // Linux has no bindat: this path leads through the held folder's
    // descriptor, so a folder whose name was swapped after its check is not
    // where the socket goes. Its longest form, for the socket names' length.
    std::string ThroughFolder(int folder) { return "/proc/self/fd/" + std::to_string(folder); }
    constexpr size_t kThroughFolderMax = sizeof("/proc/self/fd/2147483647") - 1;

    // The per-user folder (see FolderPath), held open after its check: the
    // descriptor, or -1 with errno set.
    int OpenFolder(std::string& path)
    {
        if (std::string const runtime = UserRuntimeFolder(); !runtime.empty())
            path = runtime + "/casino-windows";
        else
            path = TemporaryFolder() + "/casino-windows-" + std::to_string(::getuid());
        bool const made = ::mkdir(path.c_str(), 0700) == 0;
        if (!made && errno != EEXIST)
            return -1;
        int const folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0) {
            // A link or anything but a folder.
            if (errno == ELOOP || errno == ENOTDIR)
                errno = EPERM;
            return -1;
        }
        struct stat info { };
        if (::fstat(folder, &info) != 0) {
            int const error = errno;
            ::close(folder);
            errno = error;
            return -1;
        }
        mode_t mode = info.st_mode & 07777;
        bool const ours = S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
        // The umask may have taken bits from a folder just made; the mode is
        // set on the folder held, never through its name.
        if (ours && made && mode != 0700 && (mode & ~mode_t { 0700 }) == 0) {
            if (::fchmod(folder, 0700) != 0) {
                int const error = errno;
                ::close(folder);
                errno = error;
                return -1;
            }
            mode = 0700;
        }
        if (!ours || mode != 0700) {
            ::close(folder);
            errno = EPERM;
            return -1;
        }
        return folder;
    }

    void Put32(uint8_t* out, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            out[i] = static_cast<uint8_t>(value >> (8 * i));
    }

    void Put64(uint8_t* out, uint64_t value)
    {
        for (int i = 0; i < 8; ++i)
            out[i] = static_cast<uint8_t>(value >> (8 * i));
    }

    uint32_t Get32(uint8_t const* in)
    {
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | in[i];
        return value;
    }

    uint64_t Get64(uint8_t const* in)
    {
        uint64_t value = 0;
        for (int i = 7; i >= 0; --i)
            value = (value << 8) | in[i];
        return value;
    }

    std::string Hex(unsigned char const* bytes, size_t size)
    {
        static char const digits[] = "0123456789abcdef";
        std::string text;
        text.reserve(size * 2);
        for (size_t i = 0; i < size; ++i) {
            text.push_back(digits[bytes[i] >> 4]);
            text.push_back(digits[bytes[i] & 0xF]);
        }
        return text;
    }

    // The socket's name in the folder: the bytes of `name` in hex, or their
    // SHA-256 when the socket's path or its address through the held folder
    // would not fit a socket address.
    bool SocketName(std::string const& folder, std::string const& name, NameKind kind, std::string& file)
    {
        if (name.empty())
            return false;
        size_t const before = std::max(folder.size(), kThroughFolderMax) + 1;
        char const prefix = kind == NameKind::Title ? 't' : 'c';
        file = std::string(1, prefix) + "." + Hex(reinterpret_cast<unsigned char const*>(name.data()), name.size());
        if (before + file.size() < sizeof(sockaddr_un::sun_path))
            return true;
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_Digest(name.data(), name.size(), digest, &length, EVP_sha256(), nullptr) != 1)
            return false;
        file = std::string(1, prefix) + "#" + Hex(digest, length);
        if (before + file.size() < sizeof(sockaddr_un::sun_path))
            return true;
        errno = ENAMETOOLONG;
        return false;
    }

    // The socket of a name, as other programs reach it.
    bool SocketPath(std::string const& name, NameKind kind, std::string& path)
    {
        std::string folder;
        std::string file;
        if (name.empty() || !FolderPath(folder) || !SocketName(folder, name, kind, file))
            return false;
        path = folder + "/" + file;
        return true;
    }

    sockaddr_un AddressOf(std::string const& path)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        return address;
    }

    enum class Reach { Connected, NoListener, Busy, InProgress };

    // One connect on a non-blocking socket. A listener whose queue is full
    // answers at once (busy) instead of holding the caller: a program that
    // stopped serving its window cannot hang another one.
    Reach TryConnect(int fd, std::string const& path)
    {
        sockaddr_un const address = AddressOf(path);
        if (::connect(fd, reinterpret_cast<sockaddr const*>(&address), sizeof(address)) == 0)
            return Reach::Connected;
        if (errno == EINPROGRESS)
            return Reach::InProgress;
        if (errno == EAGAIN || errno == EINTR)
            return Reach::Busy;
        return Reach::NoListener;
    }

    // Connects the non-blocking socket within what is left of the budget.
    bool ConnectWithin(int fd, std::string const& path, uint32_t start, uint32_t timeoutMs)
    {
        for (;;) {
            Reach const reach = TryConnect(fd, path);
            if (reach == Reach::Connected || reach == Reach::NoListener)
                return reach == Reach::Connected;
            uint32_t const spent = MonotonicMilliseconds() - start;
            if (spent >= timeoutMs)
                return false;
            if (reach == Reach::InProgress) {
                pollfd wait { fd, POLLOUT, 0 };
                int error = 0;
                socklen_t length = sizeof(error);
                return ::poll(&wait, 1, static_cast<int>(timeoutMs - spent)) == 1
                    && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
            }
            ::poll(nullptr, 0, static_cast<int>(std::min<uint32_t>(10, timeoutMs - spent)));
        }
    }

    bool SameUser(int fd)
    {
        ucred peer {};
        socklen_t length = sizeof(peer);
        return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::getuid();
    }

    // Binds, probes, removes and gives the mode only through the folder held
    // since its check: another user who may rename in the folder above it
    // cannot lead any of these to a file of theirs choosing.
    void Listen(WindowHandle window, NameKind kind, std::string const& name)
    {
        std::string folderPath;
        std::string file;
        int const folder = OpenFolder(folderPath);
        if (folder < 0)
            return;
        if (!SocketName(folderPath, name, kind, file)) {
            ::close(folder);
            return;
        }
        if (AfterFolderCheck())
            AfterFolderCheck()();
        std::string const through = ThroughFolder(folder) + "/" + file;
        int const fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            ::close(folder);
            return;
        }
        sockaddr_un const address = AddressOf(through);
        if (::bind(fd, reinterpret_cast<sockaddr const*>(&address), sizeof(address)) != 0) {
            if (errno != EADDRINUSE) {
                ::close(fd);
                ::close(folder);
                return;
            }
            // A live program keeps its name, even one too busy to take the
            // probe; a socket nobody listens on is stale.
            int const probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            bool const live = probe >= 0 && TryConnect(probe, through) != Reach::NoListener;
            if (probe >= 0)
                ::close(probe);
            if (live || ::unlinkat(folder, file.c_str(), 0) != 0
                || ::bind(fd, reinterpret_cast<sockaddr const*>(&address), sizeof(address)) != 0) {
                ::close(fd);
                ::close(folder);
                return;
            }
        }
        // The folder is this user's alone (mode 0700), so the name still
        // holds the socket just bound; a link there is refused, not followed.
        if (::fchmodat(folder, file.c_str(), 0600, AT_SYMLINK_NOFOLLOW) != 0 || ::listen(fd, 8) != 0) {
            ::unlinkat(folder, file.c_str(), 0);
            ::close(fd);
            ::close(folder);
            return;
        }
        State().listeners.push_back(Listener { window, kind, fd, folder, file, folderPath + "/" + file });
    }

    Status Handle(WindowHandle window, Request const& request, intptr_t& reply)
    {
        reply = 0;
        if (!IsWindow(window))
            return Status::NotFound;
        switch (request.kind) {
        case RequestKind::Find:
            return Status::Done;
        case RequestKind::Raise:
            BringWindowToFront(window);
            return Status::Done;
        case RequestKind::Minimize:
            MinimizeWindow(window);
            return Status::Done;
        case RequestKind::Send:
            if (!AcceptsForeignMessage(request.number))
                return Status::Refused;
            reply = SendMessage(
                window, request.number, static_cast<uintptr_t>(request.wParam), static_cast<intptr_t>(request.lParam));
            return Status::Done;
        }
        return Status::NotFound;
    }

    bool Answer(int fd, Status status, intptr_t reply)
    {
        uint8_t bytes[kAnswerSize] {};
        Put32(bytes, kAnswerMarker);
        Put32(bytes + 4, static_cast<uint32_t>(status));
        Put64(bytes + 8, static_cast<uint64_t>(static_cast<int64_t>(reply)));
        return ::send(fd, bytes, sizeof(bytes), MSG_NOSIGNAL | MSG_DONTWAIT) == static_cast<ssize_t>(sizeof(bytes));
    }

    // Sends the request and waits for the answer until `deadline` (clock ms).
    Status Exchange(int fd, Request const& request, intptr_t& reply, uint32_t start, uint32_t timeoutMs)
    {
        uint8_t bytes[kRequestSize];
        WriteRequest(request, bytes);
        if (::send(fd, bytes, sizeof(bytes), MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof(bytes)))
            return Status::NotFound;
        uint8_t answer[kAnswerSize];
        size_t got = 0;
        while (got < sizeof(answer)) {
            uint32_t const spent = MonotonicMilliseconds() - start;
            if (spent >= timeoutMs)
                return Status::NotFound;
            pollfd wait { fd, POLLIN, 0 };
            int const ready = ::poll(&wait, 1, static_cast<int>(timeoutMs - spent));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0)
                return Status::NotFound;
            ssize_t const read = ::recv(fd, answer + got, sizeof(answer) - got, 0);
            if (read <= 0)
                return Status::NotFound;
            got += static_cast<size_t>(read);
        }
        uint32_t const status = Get32(answer + 4);
        if (Get32(answer) != kAnswerMarker || status > static_cast<uint32_t>(Status::Refused))
            return Status::NotFound;
        reply = static_cast<intptr_t>(static_cast<int64_t>(Get64(answer + 8)));
        return static_cast<Status>(status);
    }

    Status Ask(std::string const& name, Request const& request, intptr_t& reply, uint32_t timeoutMs)
    {
        reply = 0;
        uint32_t const start = MonotonicMilliseconds();
        for (NameKind const kind : { NameKind::Title, NameKind::Class }) {
            std::string path;
            if (!SocketPath(name, kind, path))
                continue;
            // Our own window: this thread's pump is not running while we wait.
            for (Listener const& listener : State().listeners)
                if (listener.path == path)
                    return Handle(listener.window, request, reply);
            int const fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0)
                return Status::NotFound;
            Status status = Status::NotFound;
            bool const connected = ConnectWithin(fd, path, start, timeoutMs);
            if (connected)
                status = Exchange(fd, request, reply, start, timeoutMs);
            ::close(fd);
            if (connected)
                return status;
        }
        return Status::NotFound;
    }

    void Accept(Listener const& listener)
    {
        Directory& state = State();
        for (;;) {
            int const fd = ::accept4(listener.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                return;
            if (!SameUser(fd) || state.pending.size() >= kMaxPending) {
                ::close(fd);
                continue;
            }
            state.pending.push_back(Pending { listener.window, fd, MonotonicMilliseconds(), 0, {} });
        }
    }

} // namespace

bool ParseRequest(uint8_t const* bytes, size_t size, Request& out)
{
    if (!bytes || size != kRequestSize || Get32(bytes) != kRequestMarker)
        return false;
    uint32_t const kind = Get32(bytes + 4);
    if (kind < static_cast<uint32_t>(RequestKind::Find) || kind > static_cast<uint32_t>(RequestKind::Send))
        return false;
    if (Get32(bytes + 12) != 0)
        return false;
    out.kind = static_cast<RequestKind>(kind);
    out.number = Get32(bytes + 8);
    out.wParam = Get64(bytes + 16);
    out.lParam = static_cast<int64_t>(Get64(bytes + 24));
    return true;
}

void WriteRequest(Request const& request, uint8_t (&bytes)[kRequestSize])
{
    Put32(bytes, kRequestMarker);
    Put32(bytes + 4, static_cast<uint32_t>(request.kind));
    Put32(bytes + 8, request.number);
    Put32(bytes + 12, 0);
    Put64(bytes + 16, request.wParam);
    Put64(bytes + 24, static_cast<uint64_t>(request.lParam));
}

bool AcceptsForeignMessage(uint32_t number) { return number == WM_CLOSE || (number >= WM_USER && number <= 0xBFFFu); }

bool FolderPath(std::string& path)
{
    int const folder = OpenFolder(path);
    if (folder < 0)
        return false;
    ::close(folder);
    return true;
}

Status Find(std::string const& name, uint32_t timeoutMs)
{
    intptr_t reply = 0;
    return Ask(name, Request { RequestKind::Find, 0, 0, 0 }, reply, timeoutMs);
}

Status Raise(std::string const& name, uint32_t timeoutMs)
{
    intptr_t reply = 0;
    return Ask(name, Request { RequestKind::Raise, 0, 0, 0 }, reply, timeoutMs);
}

Status Minimize(std::string const& name, uint32_t timeoutMs)
{
    intptr_t reply = 0;
    return Ask(name, Request { RequestKind::Minimize, 0, 0, 0 }, reply, timeoutMs);
}

Status Send(
    std::string const& name, uint32_t number, uintptr_t wParam, intptr_t lParam, intptr_t& reply, uint32_t timeoutMs)
{
    Request const request { RequestKind::Send, number, static_cast<uint64_t>(wParam), static_cast<int64_t>(lParam) };
    return Ask(name, request, reply, timeoutMs);
}

void Publish(WindowHandle window)
{
    std::string const title = GetWindowTitle(window);
    if (!title.empty())
        Listen(window, NameKind::Title, title);
    Listen(window, NameKind::Class, GetWindowClassName(window));
}

void Withdraw(WindowHandle window)
{
    Directory& state = State();
    for (auto it = state.listeners.begin(); it != state.listeners.end();) {
        if (it->window == window) {
            ::close(it->fd);
            ::unlinkat(it->folder, it->name.c_str(), 0);
            ::close(it->folder);
            it = state.listeners.erase(it);
        } else {
            ++it;
        }
    }
    for (Pending& pending : state.pending)
        if (pending.window == window)
            pending.window = nullptr;
}

void SetAfterFolderCheckForTesting(std::function<void()> hook) { AfterFolderCheck() = std::move(hook); }

void ServeRequests()
{
    Directory& state = State();
    if (state.serving || (state.listeners.empty() && state.pending.empty()))
        return;
    state.serving = true;
    for (size_t i = 0; i < state.listeners.size(); ++i)
        Accept(state.listeners[i]);
    // Complete requests are taken out first: answering runs window
    // procedures, which may create or destroy windows and so change the lists.
    struct Ready {
        WindowHandle window;
        int fd;
        Request request;
    };
    Ready ready[kMaxPending];
    size_t readyCount = 0;
    uint32_t const now = MonotonicMilliseconds();
    for (auto it = state.pending.begin(); it != state.pending.end();) {
        ssize_t const read = ::recv(it->fd, it->bytes + it->got, kRequestSize - it->got, MSG_DONTWAIT);
        bool drop = false;
        if (read > 0) {
            it->got += static_cast<size_t>(read);
        } else if (read == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            drop = true;
        }
        if (!drop && it->got == kRequestSize) {
            Request request;
            if (ParseRequest(it->bytes, kRequestSize, request) && readyCount < kMaxPending)
                ready[readyCount++] = Ready { it->window, it->fd, request };
            else
                ::close(it->fd);
            it = state.pending.erase(it);
            continue;
        }
        if (drop || now - it->since > kPendingLimitMs) {
            ::close(it->fd);
            it = state.pending.erase(it);
            continue;
        }
        ++it;
    }
    for (size_t i = 0; i < readyCount; ++i) {
        intptr_t reply = 0;
        Status const status = Handle(ready[i].window, ready[i].request, reply);
        Answer(ready[i].fd, status, reply);
        ::close(ready[i].fd);
    }
    state.serving = false;
}

} // namespace platform::windowdirectory
