/*
 * Copies text too long for the rest of the block, and runs of one character, into it piece by
 * piece, handing the block to the sink whenever another byte finds it full.
 */
#include "xml/tree/xmloutbuffer.h"

#include <algorithm>

namespace ox::xml {

XmlOutBuffer::XmlOutBuffer(Sink sink, void* context)
    : m_sink(sink)
    , m_context(context)
    , m_block(std::make_unique_for_overwrite<char[]>(kBlockSize))
    , m_next(m_block.get())
    , m_end(m_block.get() + kBlockSize)
{
}

void XmlOutBuffer::AppendLong(char const* data, size_t size)
{
    // With 10 bytes of room and 70000 to write, the pieces are 10, 65536 and 4454 bytes.
    while (size > 0) {
        if (m_next == m_end)
            Drain();
        size_t const piece = std::min(size, Room());
        std::memcpy(m_next, data, piece);
        m_next += piece;
        data += piece;
        size -= piece;
    }
}

void XmlOutBuffer::Fill(char c, size_t count)
{
    while (count > 0) {
        if (m_next == m_end)
            Drain();
        size_t const piece = std::min(count, Room());
        std::memset(m_next, c, piece);
        m_next += piece;
        count -= piece;
    }
}

void XmlOutBuffer::Drain()
{
    size_t const size = static_cast<size_t>(m_next - m_block.get());
    if (size > 0)
        m_sink(m_context, m_block.get(), size);
    m_next = m_block.get();
    // Counts even when nothing was handed on, as writing restarts at the front anyway.
    ++m_handed;
}

} // namespace ox::xml
