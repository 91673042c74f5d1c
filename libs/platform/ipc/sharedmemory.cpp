/*
 * Gives processes of one user mapped views of a named memory object. A LockFile opened under the
 * same name comes first and tells Create whether to join the object or make it; Open only joins.
 * Both call Unguard once the shared-memory step is over and undo everything through Close if it
 * failed. Only the object that made the memory removes its name, and Map hands out views that
 * unmap themselves.
 */
#include "platform/ipc/sharedmemory.h"

#include "platform/ipc/lockfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

// The source is left empty, so the memory is unmapped only once.
MappedView::MappedView(MappedView&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
{
}

MappedView& MappedView::operator=(MappedView&& other) noexcept
{
    // Moving a view onto itself would otherwise unmap it and leave it empty.
    if (this != &other) {
        Reset();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void MappedView::Reset()
{
    if (m_data)
        ::munmap(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
}

SharedMemory::SharedMemory() = default;

SharedMemory::~SharedMemory() { Close(); }

uint32_t SharedMemory::AllocationGranularity()
{
    // Views start on 64 KiB steps on every system the stream format was made
    // for; keep that unless pages are larger.
    long const page = ::sysconf(_SC_PAGESIZE);
    uint32_t const step = 65536;
    // Pages of 4096 bytes give 65536; pages of 131072 bytes give 131072.
    return (page > 0 && static_cast<uint64_t>(page) > step) ? static_cast<uint32_t>(page) : step;
}

bool SharedMemory::Create(char const* name, uint64_t size, bool& existed)
{
    Close();
    existed = false;
    if (!name || !*name || size == 0) {
        errno = EINVAL;
        return false;
    }
    // Held locally until it has opened: if that fails, the object stays closed with no name set.
    auto presence = std::make_unique<LockFile>();
    if (!presence->Open(std::string("shm:") + name, LockFile::Mode::CreateOrJoin, existed))
        return false;
    std::string const escaped = LockFile::EscapeName(name);
    std::snprintf(m_name, sizeof m_name, "/casino-%u-%s", static_cast<unsigned>(::geteuid()), escaped.c_str());
    m_presence = std::move(presence);
    bool ok = false;
    if (existed) {
        // Attach leaves errno from shm_open, and ENOENT means the lock file was there but the
        // memory's name was gone. Clearing `existed` leads into the making branch and tells the
        // caller that the block is new.
        ok = Attach();
        if (!ok && errno == ENOENT)
            existed = false; // its creator has closed it: make it anew
    }
    if (!existed) {
        ::shm_unlink(m_name); // a dead holder's object, if any
        m_fd = ::shm_open(m_name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // Growing a new, empty object fills it with zeros, so the block needs no clearing.
        ok = m_fd >= 0 && ::ftruncate(m_fd, static_cast<off_t>(size)) == 0;
        if (ok) {
            m_size = size;
            // From here on Close removes the name as well.
            m_creator = true;
        }
    }
    // Saved before Unguard and Close, either of which may change errno.
    int const error = errno;
    m_presence->Unguard();
    if (!ok) {
        Close();
        errno = error;
    }
    return ok;
}

bool SharedMemory::Open(char const* name)
{
    Close();
    if (!name || !*name) {
        errno = EINVAL;
        return false;
    }
    auto presence = std::make_unique<LockFile>();
    bool existed = false;
    if (!presence->Open(std::string("shm:") + name, LockFile::Mode::JoinExisting, existed))
        return false;
    std::string const escaped = LockFile::EscapeName(name);
    std::snprintf(m_name, sizeof m_name, "/casino-%u-%s", static_cast<unsigned>(::geteuid()), escaped.c_str());
    m_presence = std::move(presence);
    bool const ok = Attach();
    int const error = errno;
    m_presence->Unguard();
    if (!ok) {
        Close();
        errno = error;
    }
    return ok;
}

bool SharedMemory::Attach()
{
    // Callers rely on errno here, and their Close clears up a descriptor left by a failed fstat.
    m_fd = ::shm_open(m_name, O_RDWR | O_CLOEXEC, 0);
    if (m_fd < 0)
        return false;
    struct stat info { };
    if (::fstat(m_fd, &info) != 0)
        return false;
    // The shared-memory namespace is common to all users: refuse an object we
    // did not make ourselves.
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        ::close(m_fd);
        m_fd = -1;
        errno = EACCES;
        return false;
    }
    // The size comes from the object itself, as a joining process may not know it.
    m_size = static_cast<uint64_t>(info.st_size);
    return true;
}

void SharedMemory::Close()
{
    // Removing the name does not disturb processes that have the memory open or mapped; it only
    // stops new ones from joining. It has to come before m_name is cleared.
    if (m_creator && m_name[0])
        ::shm_unlink(m_name);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_size = 0;
    m_creator = false;
    m_name[0] = '\0';
    // The lock file goes last, after the name and the descriptor.
    m_presence.reset();
}

MappedView SharedMemory::Map(uint64_t offset, uint64_t size) const
{
    // Comparing with the remainder avoids an overflow of offset + size: in a block of 131072
    // bytes, offset 65536 leaves room for at most 65536.
    if (m_fd < 0 || size == 0 || offset % AllocationGranularity() != 0 || offset > m_size || size > m_size - offset) {
        errno = EINVAL;
        return {};
    }
    // A mapping does not need the descriptor afterwards, so a view may outlive this object's
    // Close.
    void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, static_cast<off_t>(offset));
    if (data == MAP_FAILED)
        return {};
    return MappedView(data, size);
}

} // namespace platform
