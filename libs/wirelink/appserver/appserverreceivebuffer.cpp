#include "wirelink/appserver/appserverreceivebuffer.h"

#include "groundwork/log/log.h"
#include "wirelink/appserver/appservercommdata.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>

namespace {

ox::log::Log const log("com.appservercom");
ox::log::Log const traffic("log.appserver");

constexpr uint32_t kFrameHeaderSize = 8;
constexpr uint32_t kMaxNameLength = 255;
// One LZSS match of 17 bits yields at most 17 bytes: no honest frame expands
// to more than 8 times its bit stream.
constexpr uint64_t kMaxExpansionRatio = 8;
char const kCDATAStart[] = "<![CDATA[";
constexpr size_t kCDATAStartLength = sizeof(kCDATAStart) - 1;
char const kCDATAEnd[] = "]]>";
char const kContentLength[] = "Content-Length: ";
char const kConnection[] = "Connection: ";

uint32_t ReadBigEndian(uint8_t const* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

bool IsNameEnd(uint8_t byte) { return byte == ' ' || byte == '/' || byte == '>'; }

} // namespace

AppServerReceiveBuffer::AppServerReceiveBuffer() = default;
AppServerReceiveBuffer::~AppServerReceiveBuffer() = default;

void AppServerReceiveBuffer::SetIdentifiers(std::string const& start, std::string const& end)
{
    m_startIdentifier = start;
    m_endIdentifier = end;
}

void AppServerReceiveBuffer::ClearDecisions()
{
    m_expanded = false;
    m_posStartTagBegin = 0;
    m_posStartTagEnd = 0;
    m_posStopTagEnd = 0;
    m_stopTagLength = 0;
    m_isHTTP = kUnknown;
    m_isKeepAlive = kUnknown;
    m_isCompressed = kUnknown;
    m_httpPacketLength = 0;
    m_xmlStartPos = 0;
    m_restoreValue = 0;
    m_restorePending = false;
    m_service.clear();
    m_stopTag.clear();
    m_startSearchPos = 0;
    m_stopSearchPos = 0;
    m_cdataEndSearchPos = 0;
}

bool AppServerReceiveBuffer::Prepare()
{
    if (m_buffer.empty()) {
        m_buffer.assign(kInitialSize + 1, 0);
        m_size = kInitialSize;
        m_position = 0;
        ClearDecisions();
        return true;
    }
    uint32_t kept = 0;
    if (m_posStopTagEnd != 0 && ReceiveDataComplete()) {
        uint32_t const end = m_isHTTP == kYes && m_httpPacketLength != 0 ? m_httpPacketLength : m_posStopTagEnd + 1;
        if (m_restorePending)
            m_buffer[m_posStopTagEnd + 1] = m_restoreValue;
        kept = m_position - end;
        std::memmove(m_buffer.data(), m_buffer.data() + end, kept);
    }
    // The capacity stays, so a connection that carries large answers does not
    // grow its buffer again for each of them.
    uint32_t const size = std::max(kInitialSize, kept + kGrowStep);
    if (size != m_size) {
        m_buffer.resize(size_t(size) + 1);
        m_size = size;
    }
    m_position = kept;
    ClearDecisions();
    return true;
}

void AppServerReceiveBuffer::Free()
{
    std::vector<uint8_t>().swap(m_buffer);
    std::vector<uint8_t>().swap(m_work);
    m_size = 0;
    m_position = 0;
    ClearDecisions();
    m_expander.reset();
}

void AppServerReceiveBuffer::ShrinkWork()
{
    if (m_work.size() > kInitialSize) {
        m_work.resize(kInitialSize);
        m_work.shrink_to_fit();
    }
}

void AppServerReceiveBuffer::ResetExpander()
{
    if (m_expander)
        m_expander->Reset(true);
}

bool AppServerReceiveBuffer::Grow()
{
    if (m_size >= kMaxSize)
        return log.Error("CAppServerComm::ReceiveData: Maximum buffer size reached.");
    // Doubling keeps the copies linear in the message size.
    uint32_t const size = std::min(kMaxSize, std::max(m_size + kGrowStep, m_size * 2));
    m_buffer.resize(size_t(size) + 1);
    m_size = size;
    return true;
}

namespace {

// The first occurrence of `needle` in [data, data + length), or null. Sixteen
// positions at a time are tested for the needle's first and last byte, which
// seldom stand the needle's length apart in XML by chance; only those are
// compared. The general library search is left for the last bytes.
uint8_t const* Search(uint8_t const* data, size_t length, std::string const& needle)
{
    size_t const size = needle.size();
    size_t offset = 0;
#if defined(__SSE2__)
    if (size >= 2) {
        __m128i const first = _mm_set1_epi8(needle.front());
        __m128i const last = _mm_set1_epi8(needle.back());
        for (; offset + size - 1 + 16 <= length; offset += 16) {
            __m128i const heads = _mm_loadu_si128(reinterpret_cast<__m128i const*>(data + offset));
            __m128i const tails = _mm_loadu_si128(reinterpret_cast<__m128i const*>(data + offset + size - 1));
            auto mask = static_cast<uint32_t>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, last))));
            while (mask != 0) {
                uint8_t const* const candidate = data + offset + static_cast<unsigned>(__builtin_ctz(mask));
                if (std::memcmp(candidate + 1, needle.data() + 1, size - 2) == 0)
                    return candidate;
                mask &= mask - 1;
            }
        }
    }
#endif
    return static_cast<uint8_t const*>(::memmem(data + offset, length - offset, needle.data(), size));
}

} // namespace

size_t AppServerReceiveBuffer::Find(std::string const& text, size_t from, size_t to) const
{
    if (text.empty() || to > m_position || from >= to || to - from < text.size())
        return std::string::npos;
    uint8_t const* const found = Search(m_buffer.data() + from, to - from, text);
    return found ? static_cast<size_t>(found - m_buffer.data()) : std::string::npos;
}

bool AppServerReceiveBuffer::IsReceiveDataCompressed()
{
    if (m_isCompressed == kUnknown && m_position > 0) {
        if (m_buffer[0] > 127) {
            m_isCompressed = kYes;
            m_buffer[0] &= 0x7F;
        } else {
            m_isCompressed = kNo;
        }
    }
    return m_isCompressed == kYes;
}

bool AppServerReceiveBuffer::IsReceiveDataHTTP()
{
    if (m_isHTTP == kUnknown && !m_startIdentifier.empty() && m_position >= m_startIdentifier.size())
        m_isHTTP = std::memcmp(m_buffer.data(), m_startIdentifier.data(), m_startIdentifier.size()) == 0 ? kYes : kNo;
    return m_isHTTP == kYes;
}

bool AppServerReceiveBuffer::IsReceiveDataKeepAlive()
{
    if (m_isKeepAlive != kUnknown)
        return m_isKeepAlive == kYes;
    if (!IsReceiveDataHTTP()) {
        if (m_isHTTP == kNo)
            m_isKeepAlive = kYes;
        return true;
    }
    if (m_xmlStartPos == 0)
        return true;
    std::string const connection(kConnection);
    size_t const found = Find(connection, 0, m_xmlStartPos);
    m_isKeepAlive = kYes;
    if (found != std::string::npos && Find("close", found + connection.size(), m_xmlStartPos) == found + connection.size())
        m_isKeepAlive = kNo;
    return m_isKeepAlive == kYes;
}

AppServerReceiveBuffer::Completeness AppServerReceiveBuffer::EntirePacketReceived()
{
    Completeness const compressed = EntireCompressedPacketReceived();
    if (compressed != kComplete)
        return compressed;
    return EntirePacketReceivedLevel2();
}

// kComplete here means: the plain message is in the buffer, go on.
AppServerReceiveBuffer::Completeness AppServerReceiveBuffer::EntireCompressedPacketReceived()
{
    if (m_position == 0)
        return kIncomplete;
    if (!IsReceiveDataCompressed())
        return kComplete;
    if (m_expanded) {
        log.Debug("CAppServerComm::EntireCompressedPacketReceived: Data already expanded.");
        return kComplete;
    }
    if (m_position < 4)
        return kIncomplete;
    uint32_t const frameLength = ReadBigEndian(m_buffer.data());
    if (frameLength <= kFrameHeaderSize) {
        log.Error("CAppServerComm::EntireCompressedPacketReceived: Packet is empty.");
        return kError;
    }
    if (frameLength > kMaxSize) {
        log.Error("CAppServerComm::EntireCompressedPacketReceived: Packet too long (%u bytes).", frameLength);
        return kError;
    }
    if (m_position < frameLength) {
        if (m_runtimeInfo)
            log.Debug("CAppServerComm::EntireCompressedPacketReceived: Packet not yet complete (%u bytes of %u "
                      "received).",
                m_position, frameLength);
        return kIncomplete;
    }
    if (!Expand(frameLength)) {
        log.Error("CAppServerComm::EntireCompressedPacketReceived: Expand failed.");
        return kError;
    }
    m_expanded = true;
    return kComplete;
}

bool AppServerReceiveBuffer::Expand(uint32_t frameLength)
{
    uint32_t const plainLength = ReadBigEndian(m_buffer.data() + 4);
    uint32_t const compressedLength = frameLength - kFrameHeaderSize;
    if (plainLength == 0)
        return log.Error("CAppServerComm::Expand: Expanded size is zero.");
    // The plain length is the peer's word: check it against what the bit
    // stream can yield before sizing anything by it.
    if (uint64_t(plainLength) > kMaxExpansionRatio * compressedLength)
        return log.Error("CAppServerComm::Expand: Expanded size out of range (%u bytes from %u).", plainLength,
            compressedLength);
    uint32_t const tail = m_position - frameLength;
    uint64_t const size = uint64_t(plainLength) + tail + kGrowStep;
    m_work.assign(size + 1, 0);
    if (!m_expander)
        m_expander = std::make_unique<LZSS>();
    uint32_t length = plainLength;
    bool const fitted
        = m_expander->ExpandBuffer(m_buffer.data() + kFrameHeaderSize, compressedLength, m_work.data(), length, false);
    if (!fitted || length != plainLength)
        return log.Error("CAppServerComm::Expand: Compressed data expanded to an unexpected size. Expected %u bytes, "
                         "but resulted in %u bytes.",
            plainLength, length);
    std::memcpy(m_work.data() + plainLength, m_buffer.data() + frameLength, tail);
    m_buffer.swap(m_work);
    m_size = static_cast<uint32_t>(size);
    m_position = plainLength + tail;
    return true;
}

void AppServerReceiveBuffer::DropEmptyAnswers()
{
    std::string const contentLength(kContentLength);
    while (!m_startIdentifier.empty() && !m_endIdentifier.empty() && m_position >= m_startIdentifier.size()
        && std::memcmp(m_buffer.data(), m_startIdentifier.data(), m_startIdentifier.size()) == 0) {
        size_t const end = Find(m_endIdentifier, m_startIdentifier.size(), m_position);
        if (end == std::string::npos)
            return;
        size_t const headerEnd = end + m_endIdentifier.size();
        // A header that holds a '<' is left to the search for the root, which
        // meets that '<' first when the header's end has not arrived yet:
        // dropping it here would make the answer's fate depend on how the
        // stream was cut.
        if (std::memchr(m_buffer.data(), '<', headerEnd) != nullptr)
            return;
        size_t const label = Find(contentLength, m_startIdentifier.size(), headerEnd);
        if (label == std::string::npos)
            return;
        size_t digit = label + contentLength.size();
        if (digit >= headerEnd || m_buffer[digit] < '0' || m_buffer[digit] > '9')
            return;
        while (digit < headerEnd && m_buffer[digit] == '0')
            ++digit;
        if (digit < headerEnd && m_buffer[digit] >= '0' && m_buffer[digit] <= '9')
            return; // a body follows
        log.Warning("CAppServerComm::EntirePacketReceivedLevel2: HTTP answer without a body dropped.");
        std::memmove(m_buffer.data(), m_buffer.data() + headerEnd, m_position - headerEnd);
        m_position -= static_cast<uint32_t>(headerEnd);
        m_startSearchPos = 0;
    }
}

AppServerReceiveBuffer::Completeness AppServerReceiveBuffer::EntirePacketReceivedLevel2()
{
    if (m_stopTagLength == 0)
        DropEmptyAnswers();
    if (m_stopTagLength == 0) {
        m_posStartTagBegin = m_posStartTagEnd = m_posStopTagEnd = 0;
        m_isHTTP = m_isKeepAlive = kUnknown;
        m_httpPacketLength = 0;
        m_xmlStartPos = 0;
        // Resumes at the first "<" that could not be read whole last time:
        // everything before it was decided for good.
        for (;;) {
            uint8_t const* const data = m_buffer.data();
            uint8_t const* const found = static_cast<uint8_t const*>(
                m_startSearchPos < m_position ? std::memchr(data + m_startSearchPos, '<', m_position - m_startSearchPos)
                                              : nullptr);
            if (!found)
                return kIncomplete;
            uint32_t const open = static_cast<uint32_t>(found - data);
            m_startSearchPos = open;
            if (m_position - open <= 2)
                return kIncomplete;
            if (data[open + 1] == '!' || data[open + 1] == '?') {
                m_startSearchPos = open + 1;
                continue;
            }
            // A name cannot be longer than the limit, so the end is looked for
            // only that far: a root name that never ends is refused, not
            // searched again with every new byte.
            uint32_t const nameStart = open + 1;
            uint32_t const searchEnd = std::min(m_position, nameStart + kMaxNameLength + 1);
            uint32_t nameEnd = nameStart;
            while (nameEnd < searchEnd && !IsNameEnd(data[nameEnd]))
                ++nameEnd;
            if (nameEnd == searchEnd) {
                if (searchEnd - nameStart > kMaxNameLength) {
                    log.Error("CAppServerComm::EntirePacketReceivedLevel2: Service name too long.");
                    return kError;
                }
                return kIncomplete;
            }
            m_service.assign(reinterpret_cast<char const*>(data + nameStart), nameEnd - nameStart);
            m_stopTag = data[nameEnd] == '/' ? std::string(">") : "</" + m_service + ">";
            if (m_stopTag.size() > kMaxNameLength) {
                m_service.clear();
                m_stopTag.clear();
                log.Error("CAppServerComm::EntirePacketReceivedLevel2: Stop tag too long.");
                return kError;
            }
            m_posStartTagBegin = open;
            m_posStartTagEnd = nameEnd;
            m_stopTagLength = static_cast<uint32_t>(m_stopTag.size());
            m_stopSearchPos = nameEnd + 1;
            break;
        }
    }

    IsReceiveDataHTTP();
    if (m_isHTTP == kYes && !ParseHTTPHeader())
        return kError;

    if (m_isHTTP == kYes && m_httpPacketLength != 0) {
        // Searched as the bytes come, so that little is left to search once
        // the last of a large answer arrives.
        bool const found = FindStopTag();
        if (m_position < m_httpPacketLength) {
            if (m_runtimeInfo)
                log.Debug("CAppServerComm::EntirePacketReceivedLevel2: HTTP packet not yet complete (%u bytes of %u "
                          "received).",
                    m_position, m_httpPacketLength);
            return kIncomplete;
        }
        if (found)
            return kComplete;
        log.Error("CAppServerComm::EntirePacketReceivedLevel2: HTTP packet received, but no stop tag found (%u bytes "
                  "received).",
            m_position);
        return kIncomplete;
    }
    if (FindStopTag())
        return kComplete;
    if (m_runtimeInfo)
        log.Debug("CAppServerComm::EntirePacketReceivedLevel2: Packet not yet complete (%u bytes recieved).", m_position);
    return kIncomplete;
}

bool AppServerReceiveBuffer::ParseHTTPHeader()
{
    size_t const startLength = m_startIdentifier.size();
    if (m_xmlStartPos == 0) {
        size_t const end = Find(m_endIdentifier, startLength, m_posStartTagBegin);
        if (end == std::string::npos)
            return log.Error("CAppServerComm::EntirePacketReceivedLevel2: Could not find HTTP end identifyer..");
        m_xmlStartPos = static_cast<uint32_t>(end + m_endIdentifier.size());
    }
    if (m_httpPacketLength != 0)
        return true;
    std::string const contentLength(kContentLength);
    size_t const label = Find(contentLength, startLength, m_xmlStartPos);
    if (label == std::string::npos)
        return true;
    size_t const digits = label + contentLength.size();
    size_t const lineEnd = Find("\r\n", digits, m_xmlStartPos);
    if (lineEnd == std::string::npos)
        return log.Error(
            "CAppServerComm::EntirePacketReceivedLevel2: Could not find HTTP content length end identifier.");
    if (lineEnd - digits > 10)
        return log.Error("CAppServerComm::EntirePacketReceivedLevel2: Out of memory (packet length).");
    uint64_t value = 0;
    for (size_t i = digits; i < lineEnd && m_buffer[i] >= '0' && m_buffer[i] <= '9'; ++i)
        value = value * 10 + (m_buffer[i] - '0');
    // Ten digits pass the check above but not 32 bits; a wrapped length would
    // cut the message short.
    value += m_xmlStartPos;
    if (value > UINT32_MAX)
        return log.Error("CAppServerComm::EntirePacketReceivedLevel2: Out of memory (packet length).");
    m_httpPacketLength = static_cast<uint32_t>(value);
    return true;
}

// Resumes where the last search stopped: the positions before it held neither
// the closing tag nor a CDATA section that could still change.
bool AppServerReceiveBuffer::FindStopTag()
{
    if (m_posStopTagEnd != 0)
        return true;
    // The first closing tag outside every CDATA section, taken from left to
    // right. Both searches are library scans: an answer of many small
    // elements is not compared byte by byte.
    //
    // A position is decided only once the whole closing tag could stand there:
    // a CDATA start behind a closing tag whose last bytes are still on the way
    // may lie inside that tag, which ends the message when it is whole. Taking
    // the CDATA section first would make the answer depend on where the
    // stream was cut.
    size_t const cdataLimit = m_position >= m_stopTagLength
        ? std::min<size_t>(m_position, m_position - m_stopTagLength + kCDATAStartLength)
        : 0;
    uint32_t position = m_stopSearchPos;
    for (;;) {
        size_t const tagAt = Find(m_stopTag, position, m_position);
        size_t const cdataAt = Find(kCDATAStart, position, tagAt == std::string::npos ? cdataLimit : tagAt);
        if (cdataAt == std::string::npos) {
            if (tagAt != std::string::npos) {
                m_posStopTagEnd = static_cast<uint32_t>(tagAt) + m_stopTagLength - 1;
                m_stopSearchPos = static_cast<uint32_t>(tagAt);
                return true;
            }
            // A closing tag or a CDATA start may begin in the last bytes and
            // end in what comes next.
            uint32_t const tail = std::max<uint32_t>(m_stopTagLength, kCDATAStartLength) - 1;
            m_stopSearchPos = std::max(position, m_position > tail ? m_position - tail : 0);
            return false;
        }
        uint32_t const from = std::max<uint32_t>(static_cast<uint32_t>(cdataAt) + kCDATAStartLength, m_cdataEndSearchPos);
        size_t const end = Find(kCDATAEnd, from, m_position);
        if (end == std::string::npos) {
            m_stopSearchPos = static_cast<uint32_t>(cdataAt);
            // "]]>" may straddle what is there now and what comes next.
            m_cdataEndSearchPos = std::max(from, m_position >= 2 ? m_position - 2 : 0);
            return false;
        }
        m_cdataEndSearchPos = 0;
        position = static_cast<uint32_t>(end + 3);
    }
}

bool AppServerReceiveBuffer::ReceiveDataComplete() const
{
    auto fail = [this](char const* what) {
        if (m_runtimeInfo)
            log.Error("CAppServerComm::ReceiveDataComplete: %s.", what);
        return false;
    };
    if (m_buffer.empty())
        return fail("No receive buffer");
    if (m_size == 0)
        return fail("Receive buffer size is zero");
    if (m_position > m_size)
        return fail("Receive position out of bounds");
    if (!(m_posStartTagBegin < m_posStartTagEnd && m_posStartTagEnd < m_position))
        return fail("Start tag validation failure");
    if (m_stopTagLength == 0 || m_posStopTagEnd == 0 || m_posStopTagEnd >= m_position
        || m_posStopTagEnd + 1 - m_stopTagLength <= m_posStartTagEnd)
        return fail("Stop tag validation failure");
    if (m_xmlStartPos > m_posStartTagBegin || m_xmlStartPos >= m_posStopTagEnd)
        return fail("XML start pos validation failure");
    if (m_isHTTP == kYes && m_httpPacketLength != 0
        && (m_httpPacketLength > m_position || m_posStopTagEnd >= m_httpPacketLength))
        return fail("HTTP validation failure");
    if (m_service.empty())
        return fail("No service");
    if (m_stopTag.empty())
        return fail("No stop tag");
    return true;
}

bool AppServerReceiveBuffer::GetReceiveData(AppServerCommData& message)
{
    if (!ReceiveDataComplete())
        return log.Error("CAppServerComm::GetReceivedData: Receive data not complete.");
    uint32_t const behind = m_posStopTagEnd + 1;
    if (!m_restorePending) {
        m_restoreValue = behind < m_position ? m_buffer[behind] : 0;
        m_buffer[behind] = 0;
        m_restorePending = true;
    }
    message.SetXML(reinterpret_cast<char const*>(m_buffer.data() + m_xmlStartPos), behind - m_xmlStartPos, false);
    // One separator byte lies between the XML and raw bytes.
    if (m_isHTTP == kYes && m_httpPacketLength > behind + 1)
        message.SetRaw(m_buffer.data() + behind + 1, m_httpPacketLength - behind - 1, false);
    else
        message.SetRaw(nullptr, 0, false);
    return true;
}

void AppServerReceiveBuffer::StateDump() const
{
    log.Info("CAppServerComm::m_pubArrRecvBuf: %p", static_cast<void const*>(m_buffer.data()));
    log.Info("CAppServerComm::m_ulRecvBufSize: %u", m_size);
    log.Info("CAppServerComm::m_ulRecvPos: %u", m_position);
    log.Info("CAppServerComm::m_bExpanded: %u", unsigned(m_expanded));
    log.Info("CAppServerComm::m_ulPosStartTagBegin: %u", m_posStartTagBegin);
    log.Info("CAppServerComm::m_ulPosStartTagEnd: %u", m_posStartTagEnd);
    log.Info("CAppServerComm::m_ulPosStopTagEnd: %u", m_posStopTagEnd);
    log.Info("CAppServerComm::m_ulStopTagLen: %u", m_stopTagLength);
    log.Info("CAppServerComm::m_eIsHTTP: %u", m_isHTTP);
    log.Info("CAppServerComm::m_eIsKeepAlive: %u", m_isKeepAlive);
    log.Info("CAppServerComm::m_eIsCompressed: %u", m_isCompressed);
    log.Info("CAppServerComm::m_ulHTTPPacketLength: %u", m_httpPacketLength);
    log.Info("CAppServerComm::m_ulXMLStartPos: %u", m_xmlStartPos);
    log.Info("CAppServerComm::m_ubRestoreValue: %u", unsigned(m_restoreValue));
    log.Info("CAppServerComm::m_szService: %s", m_service.c_str());
    log.Info("CAppServerComm::m_szStopTag: %s", m_stopTag.c_str());
}
