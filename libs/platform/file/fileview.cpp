/*
 * Maps the start of an open file into shared memory and releases it again; m_data and m_size
 * change together, so an unmapped view has null and zero.
 */
#include "platform/file/fileview.h"

#include <cerrno>
#include <sys/mman.h>

namespace platform {

bool FileView::Map(NativeFile const& file, size_t size)
{
    // The earlier view goes first, even if the new mapping then fails.
    Unmap();
    if (file.m_fd < 0 || size == 0) {
        errno = file.m_fd < 0 ? EBADF : EINVAL;
        return false;
    }
    void* const at = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, file.m_fd, 0);
    if (at == MAP_FAILED)
        return false;
    m_data = static_cast<uint8_t*>(at);
    m_size = size;
    return true;
}

void FileView::Unmap()
{
    if (m_data)
        munmap(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
}

} // namespace platform
