/*
 * Keeps one realloc buffer, of which m_size bytes are in use. Growth happens only in Extend;
 * truncating or clearing keeps the memory for reuse.
 */
#include "groundwork/resource/resourcetext.h"

#include <algorithm>
#include <cstring>
#include <new>

char* ResourceText::Extend(size_t count)
{
    if (count > m_capacity - m_size) {
        if (count > SIZE_MAX / 2 - m_size)
            throw std::bad_alloc();
        // realloc moves the pages of a large block rather than copying them.
        size_t const capacity = std::max(m_size + count, m_capacity * 2);
        // On failure m_data still owns the old block. On success that block is gone, so release
        // must precede reset or it would be freed twice.
        char* const grown = static_cast<char*>(std::realloc(m_data.get(), capacity));
        if (!grown)
            throw std::bad_alloc();
        (void)m_data.release();
        m_data.reset(grown);
        m_capacity = capacity;
    }
    char* const room = m_data.get() + m_size;
    m_size += count;
    return room;
}

void ResourceText::Append(std::string_view piece)
{
    if (!piece.empty())
        std::memcpy(Extend(piece.size()), piece.data(), piece.size());
}

void ResourceText::Truncate(size_t size) { m_size = std::min(m_size, size); }
