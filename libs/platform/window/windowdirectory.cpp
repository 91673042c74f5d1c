#include "platform/window/windowdirectory.h"

#include "platform/system/clock.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

    // The socket of a name: its bytes in hex, or their SHA-256 when the path
    // would not fit a socket address.
    bool SocketPath(std::string const& name, NameKind kind, std::string& path)
    {
        std::string folder;
        if (name.empty() || !FolderPath(folder))
            return false;
        char const prefix = kind == NameKind::Title ? 't' : 'c';
        path = folder + "/" + prefix + "." + Hex(reinterpret_cast<unsigned char const*>(name.data()), name.size());
        if (path.size() < sizeof(sockaddr_un::sun_path))
            return true;
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_Digest(name.data(), name.size(), digest, &length, EVP_sha256(), nullptr) != 1)
            return false;
        path = folder + "/" + prefix + "#" + Hex(digest, length);
        if (path.size() < sizeof(sockaddr_un::sun_path))
            return true;
        errno = ENAMETOOLONG;
        return false;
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

    void Listen(WindowHandle window, NameKind kind, std::string const& name)
    {
        std::string path;
        if (!SocketPath(name, kind, path))
            return;
        int const fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return;
        sockaddr_un const address = AddressOf(path);
        if (::bind(fd, reinterpret_cast<sockaddr const*>(&address), sizeof(address)) != 0) {
            if (errno != EADDRINUSE) {
                ::close(fd);
                return;
            }
            // A live program keeps its name, even one too busy to take the
            // probe; a socket nobody listens on is stale.
            int const probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            bool const live = probe >= 0 && TryConnect(probe, path) != Reach::NoListener;
            if (probe >= 0)
                ::close(probe);
            if (live || ::unlink(path.c_str()) != 0
                || ::bind(fd, reinterpret_cast<sockaddr const*>(&address), sizeof(address)) != 0) {
                ::close(fd);
                return;
            }
        }
        if (::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
            ::unlink(path.c_str());
            ::close(fd);
            return;
        }
        State().listeners.push_back(Listener { window, kind, fd, path });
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
    char const* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/') {
        path = std::string(runtime) + "/casino-windows";
    } else {
        char const* temporary = std::getenv("TMPDIR");
        std::string const base = temporary && temporary[0] == '/' ? temporary : "/tmp";
        path = base + "/casino-windows-" + std::to_string(::getuid());
    }
    if (::mkdir(path.c_str(), 0700) == 0) {
        if (::chmod(path.c_str(), 0700) != 0)
            return false;
    } else if (errno != EEXIST) {
        return false;
    }
    struct stat info { };
    if (::lstat(path.c_str(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 07777) != 0700) {
        errno = EPERM;
        return false;
    }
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
            ::unlink(it->path.c_str());
            it = state.listeners.erase(it);
        } else {
            ++it;
        }
    }
    for (Pending& pending : state.pending)
        if (pending.window == window)
            pending.window = nullptr;
}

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
