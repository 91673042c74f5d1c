#pragma once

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

private:
    static constexpr size_t kBlockSize = 64 * 1024;

    size_t Room() const { return static_cast<size_t>(m_end - m_next); }
    void AppendLong(char const* data, size_t size);
    void Drain();

    Sink m_sink;
    void* m_context;
    std::unique_ptr<char[]> m_block;
    char* m_next;
    char* m_end;
};

} // namespace ox::xml
