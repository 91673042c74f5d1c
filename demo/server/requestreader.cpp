/*
 * Turns the bytes collected on one connection into whole requests. Next first settles whether a
 * proxy location record leads the connection, then lets the first byte of each message choose
 * between a compressed frame and plain HTTP; both ways end in ParseHttp. Input is erased as
 * complete pieces are taken, so after NeedMore the caller appends more bytes and calls again.
 * Several requests may be waiting at once, so Next is to be repeated until it stops returning
 * Request.
 */
#include "server/requestreader.h"

#include "wirelink/packet/proxylocation.h"

#include <cctype>
#include <cstring>

namespace {

uint32_t Read32(char const* bytes)
{
    // Unsigned bytes keep a value such as 0x80 from being sign-extended into the bits above it.
    auto const* b = reinterpret_cast<uint8_t const*>(bytes);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

// The header's Content-Length; 0 without one, false when it is not a number
// or too large.
bool ContentLength(std::string const& header, size_t& length)
{
    length = 0;
    size_t at = 0;
    while ((at = header.find("\r\n", at)) != std::string::npos) {
        at += 2;
        static char const label[] = "content-length:";
        if (header.size() - at < sizeof(label) - 1)
            break;
        bool same = true;
        for (size_t i = 0; i + 1 < sizeof(label) && same; ++i)
            same = std::tolower(static_cast<unsigned char>(header[at + i])) == label[i];
        if (!same)
            continue;
        size_t p = at + sizeof(label) - 1;
        while (p < header.size() && header[p] == ' ')
            ++p;
        if (p >= header.size() || !std::isdigit(static_cast<unsigned char>(header[p])))
            return false;
        for (; p < header.size() && std::isdigit(static_cast<unsigned char>(header[p])); ++p) {
            length = length * 10 + static_cast<size_t>(header[p] - '0');
            // Checked after each digit, so the product stays far below overflow: 999999999 is
            // refused at its seventh digit, when 9999999 passes the 4194304 limit.
            if (length > RequestReader::kMaxRequest)
                return false;
        }
        return true;
    }
    return true;
}

} // namespace

RequestReader::RequestReader()
    : m_expander(std::make_unique<LZSS>())
{
}

bool RequestReader::ParseHttp(std::string const& text, WireRequest& request)
{
    size_t const end = text.find("\r\n\r\n");
    if (end == std::string::npos)
        return false;
    request.header = text.substr(0, end + 4);
    request.body = text.substr(end + 4);
    size_t const space = request.header.find(' ');
    // Without a first space the search is skipped, because npos + 1 would wrap to 0 and search
    // from the start.
    size_t const second = space == std::string::npos ? space : request.header.find(' ', space + 1);
    if (second == std::string::npos)
        return false;
    request.method = request.header.substr(0, space);
    request.path = request.header.substr(space + 1, second - space - 1);
    return true;
}

RequestReader::Result RequestReader::Next(WireRequest& request)
{
    if (!m_locationChecked) {
        // Four bytes are needed to tell "PLOC" from a request; until then the flag stays unset and
        // the check is repeated on the next call.
        if (m_input.size() < 4)
            return Result::NeedMore;
        if (m_input.compare(0, 4, "PLOC") == 0) {
            if (m_input.size() < ProxyLocation::kSize)
                return Result::NeedMore;
            ProxyLocation record;
            std::memcpy(record.Data(), m_input.data(), ProxyLocation::kSize);
            std::string address;
            uint16_t port = 0;
            if (!record.GetLocation(address, port))
                return Result::Broken;
            m_proxyTarget = address + ":" + std::to_string(port);
            m_input.erase(0, ProxyLocation::kSize);
        }
        m_locationChecked = true;
    }
    if (m_input.empty())
        return Result::NeedMore;
    request = WireRequest {};
    if (static_cast<uint8_t>(m_input[0]) > 127) {
        if (m_input.size() < 8)
            return Result::NeedMore;
        uint32_t const frame = Read32(m_input.data()) & 0x7FFFFFFFu;
        uint32_t const size = Read32(m_input.data() + 4);
        // Judged from the head alone, before the frame is waited for or memory is taken for its
        // text. The lower bound also keeps frame - 8 from wrapping.
        if (frame < 8 || frame > kMaxRequest || size > kMaxRequest)
            return Result::Broken;
        if (m_input.size() < frame)
            return Result::NeedMore;
        std::string plain(size, '\0');
        uint32_t length = size;
        // The expander carries its state from frame to frame, so each frame is expanded once, in
        // order, and only when it is complete. A stream that yields another length than announced
        // is Broken.
        if (!m_expander->ExpandBuffer(reinterpret_cast<uint8_t const*>(m_input.data() + 8), frame - 8,
                reinterpret_cast<uint8_t*>(plain.data()), length, false)
            || length != size)
            return Result::Broken;
        m_input.erase(0, frame);
        request.compressed = true;
        return ParseHttp(plain, request) ? Result::Request : Result::Broken;
    }
    size_t const end = m_input.find("\r\n\r\n");
    if (end == std::string::npos)
        return m_input.size() > kMaxRequest ? Result::Broken : Result::NeedMore;
    size_t body = 0;
    // The two extra characters keep the line end of the last header line, which ContentLength
    // searches for.
    if (!ContentLength(m_input.substr(0, end + 2), body))
        return Result::Broken;
    if (m_input.size() < end + 4 + body)
        return Result::NeedMore;
    std::string const text = m_input.substr(0, end + 4 + body);
    m_input.erase(0, end + 4 + body);
    return ParseHttp(text, request) ? Result::Request : Result::Broken;
}
