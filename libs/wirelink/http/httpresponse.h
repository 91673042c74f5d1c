#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Status of a response: -1 before the status line, -2 once a status line
// failed, else the code the server sent.
using THTTPStatusCode = int32_t;

// The facts of one HTTP/1.x response header, fed line by line (without the
// CR LF) through ParseLine: the status line first, then header lines until
// the empty line, which the caller keeps to itself. One object per response.
class CHTTPResponse {
public:
    CHTTPResponse() = default;
    CHTTPResponse(CHTTPResponse const&) = default;
    CHTTPResponse& operator=(CHTTPResponse const&) = default;
    virtual ~CHTTPResponse() = default;

    // 0, or -4 for a line that does not parse (every line after a failed
    // status line fails too). The status line is "HTTP/" digits "." digits,
    // a blank, a three-digit code followed by a blank or the end, and the
    // reason phrase; at least 13 characters.
    int32_t ParseLine(std::string_view line);

    THTTPStatusCode StatusCode() const { return m_status; }
    std::string const& ReasonPhrase() const { return m_reason; }
    uint32_t MajorVersion() const { return m_major; }
    uint32_t MinorVersion() const { return m_minor; }
    bool HasContentLength() const { return m_hasContentLength; }
    uint32_t ContentLength() const { return m_contentLength; }
    // True only when a Connection header said Keep-Alive.
    bool KeepAlive() const { return m_keepAlive; }
    bool IsChunked() const { return m_chunked; }
    bool AcceptsByteRanges() const { return m_byteRanges; }
    bool HasTotalLength() const { return m_hasTotalLength; }
    uint32_t TotalLength() const { return m_totalLength; }
    // A Content-Range with "first-last" (not "*").
    bool HasRange() const { return m_hasRange; }
    uint32_t RangeFirst() const { return m_rangeFirst; }
    uint32_t RangeLast() const { return m_rangeLast; }

private:
    int32_t ParseStatusLine(std::string_view line);
    int32_t ParseHeaderLine(std::string_view line);
    int32_t ParseContentRange(std::string_view value);

    uint32_t m_major { 0 };
    uint32_t m_minor { 0 };
    THTTPStatusCode m_status { -1 };
    std::string m_reason;
    bool m_hasContentLength { false };
    uint32_t m_contentLength { 0 };
    bool m_keepAlive { false };
    bool m_chunked { false };
    bool m_byteRanges { false };
    bool m_hasTotalLength { false };
    uint32_t m_totalLength { 0 };
    bool m_hasRange { false };
    uint32_t m_rangeFirst { 0 };
    uint32_t m_rangeLast { 0 };
};
