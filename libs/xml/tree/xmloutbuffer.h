#pragma once

#include "xml/tree/xmlshortcopy.h"

#include <cstddef>
#include <cstring>
#include <memory>

namespace ox::xml {

// Collects written text in a block of its own and hands it on a block at a
// time: writing a piece is then a copy through a pointer, and where the text
// goes (a string, a stream) is asked only once per block.
class XmlOutBuffer {
public:
    // Receives each full block, and what is left at Finish.
    using Sink = void (*)(void* context, char const* data, size_t size);

    XmlOutBuffer(Sink sink, void* context);
    XmlOutBuffer(XmlOutBuffer const&) = delete;
    XmlOutBuffer& operator=(XmlOutBuffer const&) = delete;

    void Append(char const* data, size_t size)
    {
        if (size <= Room()) {
            if (size <= kShort)
                CopyShort(m_next, data, size);
            else
                std::memcpy(m_next, data, size);
            m_next += size;
            return;
        }
        AppendLong(data, size);
    }
    template<size_t N>
    void Append(char const (&text)[N])
    {
        Append(text, N - 1);
    }
    void Put(char c)
    {
        if (m_next == m_end)
            Drain();
        *m_next++ = c;
    }
    void Fill(char c, size_t count);
    // Hands what is left to the sink; the buffer can go on after it.
    void Finish() { Drain(); }

    // Room for `size` bytes written straight through the returned pointer, or
    // null when the block has less; Commit then takes the place writing ended.
    char* Claim(size_t size) { return size <= Room() ? m_next : nullptr; }
    void Commit(char* end) { m_next = end; }
    // Copies to a place from Claim; returns the place after the copy.
    [[gnu::always_inline]] static char* Copy(char* to, char const* from, size_t size)
    {
        if (size <= kShort)
            CopyShort(to, from, size);
        else
            std::memcpy(to, from, size);
        return to + size;
    }

    // Where the next byte goes; stays readable until the block is next handed
    // on, which changes Handed().
    char const* Position() const { return m_next; }
    size_t Handed() const { return m_handed; }
    size_t Room() const { return static_cast<size_t>(m_end - m_next); }

private:
    static constexpr size_t kBlockSize = 64 * 1024;

    // Most pieces (names, numbers, short values) are this short.
    static constexpr size_t kShort = 16;

    void AppendLong(char const* data, size_t size);
    void Drain();

    Sink m_sink;
    void* m_context;
    std::unique_ptr<char[]> m_block;
    char* m_next;
    char* m_end;
    size_t m_handed { 0 };
};

} // namespace ox::xml
