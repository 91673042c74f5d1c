#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CHTTPResponse;

// Cuts a response header out of a byte stream and hands each line to a
// CHTTPResponse. A line may be of any length (servers send long cookie and
// policy lines) but the whole header is bounded. Lines end at LF; a CR just
// before it is dropped.
class CHTTPHeaderReader {
public:
    static constexpr size_t MaxHeaderSize = 64 * 1024;

    // `response` must outlive the reader.
    explicit CHTTPHeaderReader(CHTTPResponse& response)
        : m_response(response)
    {
    }

    // Takes bytes up to and including the empty line that ends the header
    // and sets `consumed` to their count; the rest belongs to the body.
    // 0 while more is needed and once done; -4 for a line the response
    // refuses, an empty line before the status line or a header of more than
    // MaxHeaderSize bytes. Fails sticky.
    int32_t Feed(char const* data, size_t size, size_t& consumed);

    bool IsDone() const { return m_done; }

private:
    CHTTPResponse& m_response;
    std::string m_line;
    size_t m_total { 0 };
    bool m_done { false };
    bool m_failed { false };
};
