/*
 * Builds one outgoing message in m_buffer and, when asked, replaces it with a compressed frame
 * made in m_work, after which the two vectors trade places. Prepare has to run before SetSendData,
 * which refuses an empty buffer, and a header template has to be set before a message that needs
 * an HTTP header. The sender then works through Data from Sent up to BytesToSend, since the buffer
 * is often longer than the message. For a new connection ReCompress undoes the frame with the
 * saved compressor state and builds it again from an empty one.
 */
#include "wirelink/appserver/appserversendbuffer.h"

#include "groundwork/log/log.h"
#include "wirelink/appserver/appservercommdata.h"
#include "wirelink/appserver/appserverlogmask.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstring>

namespace {

ox::log::Log const log("com.appservercom");
ox::log::Log const traffic("log.appserver");

// Two big-endian 32-bit words: the frame's length including these 8 bytes, with its top bit set as
// a mark, and then the length of the plain message.
constexpr uint32_t kFrameHeaderSize = 8;
// The run-time dump of a message is cut to what fits the logger's line.
constexpr int kMaxDumpLength = 4944;

// Puts the highest byte first, so 300 (0x12C) becomes 00 00 01 2C. Compress relies on this order
// when it tests and sets the length's top bit in byte 0.
void WriteBigEndian(uint8_t* bytes, uint32_t value)
{
    bytes[0] = static_cast<uint8_t>(value >> 24);
    bytes[1] = static_cast<uint8_t>(value >> 16);
    bytes[2] = static_cast<uint8_t>(value >> 8);
    bytes[3] = static_cast<uint8_t>(value);
}

// Each byte is widened to uint32_t before its shift; promoted to a signed int, a first byte of 128
// or more would not fit when shifted by 24.
uint32_t ReadBigEndian(uint8_t const* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]);
}

// A request header gets "Host: host:port" after its request line, unless its
// template has one already; an answer's header ("HTTP/...") gets none.
void InsertHostLine(std::string& header, std::string const& host)
{
    if (host.empty() || header.compare(0, 5, "HTTP/") == 0)
        return;
    size_t const lineEnd = header.find("\r\n");
    if (lineEnd == std::string::npos)
        return;
    // Looks at each line after the request line. The colon is part of the match, so "Hostname:"
    // does not count, while "HOST:" does because the header's letters are lowered first.
    for (size_t line = lineEnd + 2; line < header.size();) {
        // The length test comes first to keep the five-character range inside the string. The cast
        // is needed because tolower is undefined for a negative char.
        if (header.size() - line >= 5 && std::equal(header.begin() + line, header.begin() + line + 5, "host:",
                [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
            return;
        size_t const next = header.find("\r\n", line);
        if (next == std::string::npos)
            break;
        line = next + 2;
    }
    // For "POST /x HTTP/1.1\r\n" lineEnd is 16, so the new line goes in at 18, directly after the
    // line break.
    header.insert(lineEnd + 2, "Host: " + host + "\r\n");
}

} // namespace

// Copies the template in one pass and puts in arguments by position. Flags, width and length
// letters are skipped without effect: "%05lu" with the argument "42" gives "42", not "00042".
std::string FormatHTTPHeader(std::string const& headerTemplate, std::vector<std::string> const& arguments)
{
    std::string out;
    out.reserve(headerTemplate.size() + 64);
    size_t next = 0;
    for (size_t i = 0; i < headerTemplate.size(); ++i) {
        char const c = headerTemplate[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 1 < headerTemplate.size() && headerTemplate[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // Flags, width, precision and length letters up to the conversion letter.
        size_t j = i + 1;
        while (j < headerTemplate.size() && std::strchr("-+ #0123456789.lhzjtL", headerTemplate[j]))
            ++j;
        // A percent sign with no conversion letter before the end of the template ends the output
        // there; the unfinished rest is dropped.
        if (j >= headerTemplate.size())
            break;
        if (next < arguments.size())
            out += arguments[next];
        // Counted even when the arguments have run out. Setting i to the conversion letter lets
        // the loop's own increment step past it.
        ++next;
        i = j;
    }
    return out;
}

AppServerSendBuffer::AppServerSendBuffer() = default;
AppServerSendBuffer::~AppServerSendBuffer() = default;

bool AppServerSendBuffer::Prepare(bool clear)
{
    // True on first use and again after Free, so this branch starts with no message whatever
    // `clear` says.
    if (m_buffer.empty()) {
        m_buffer.assign(kInitialSize, 0);
        m_sent = 0;
        m_bytesToSend = 0;
        return true;
    }
    if (clear) {
        if (m_buffer.size() > kInitialSize) {
            m_buffer.resize(kInitialSize);
            m_buffer.shrink_to_fit();
        }
        m_bytesToSend = 0;
    }
    // Rewinding without touching m_bytesToSend is what makes the kept message go out again from
    // its first byte.
    m_sent = 0;
    return true;
}

void AppServerSendBuffer::Free()
{
    // Swapping with a temporary gives the memory back, where clear() would keep the capacity.
    // SetSendData fails from here until Prepare makes a new buffer.
    std::vector<uint8_t>().swap(m_buffer);
    std::vector<uint8_t>().swap(m_work);
    m_sent = 0;
    m_bytesToSend = 0;
    m_compressor.reset();
    m_compressorCopy.reset();
}

// The contents of m_work don't matter between messages: Compress overwrites them, and after its
// swap they are just the previous plain text.
void AppServerSendBuffer::ShrinkWork()
{
    if (m_work.size() > kInitialSize) {
        m_work.resize(kInitialSize);
        m_work.shrink_to_fit();
    }
}

void AppServerSendBuffer::ResetCompressors()
{
    if (m_compressor)
        m_compressor->Reset(true);
    if (m_compressorCopy)
        m_compressorCopy->Reset(true);
}

// Gathers the parts, checks the total size, copies them in order and compresses last. A failure
// before the copying starts leaves the previous message and its counters as they were.
bool AppServerSendBuffer::SetSendData(AppServerCommData const& message, bool sendHTTP, bool keepAlive, bool compress)
{
    if (!message.HasXML())
        return log.Error("CAppServerComm::SetSendData: No XML data.");
    uint8_t const* raw = nullptr;
    uint32_t rawSize = 0;
    message.GetRaw(raw, rawSize);
    bool const hasRaw = raw && rawSize != 0;
    char const* soapAction = nullptr;
    uint32_t soapActionSize = 0;
    message.GetSOAPAction(soapAction, soapActionSize);
    char const* xml = nullptr;
    uint32_t xmlSize = 0;
    message.GetXML(xml, xmlSize);

    std::string header;
    // Raw bytes or a SOAP action force an HTTP header even when sendHTTP is false.
    if (sendHTTP || hasRaw || message.HasSOAPAction()) {
        if (m_template.empty()) {
            log.Error("CAppServerComm::SetSendData: No HTTP header template.");
            return log.Error("CAppServerComm::SetSendData: HTTP not OK.");
        }
        if (!message.HasHTTPCharSet()) {
            log.Error("CAppServerComm::SetSendData: No character set.");
            return log.Error("CAppServerComm::SetSendData: HTTP not OK.");
        }
        char const* charSet = nullptr;
        uint32_t charSetSize = 0;
        message.GetHTTPCharSet(charSet, charSetSize);
        // The separating zero byte counts as body: 100 bytes of XML and 50 raw bytes give 151. The
        // 64-bit type keeps the sum from wrapping.
        uint64_t const bodyLength = hasRaw ? uint64_t(xmlSize) + 1 + rawSize : xmlSize;
        // The template's conversions must come in this order: character set, body length,
        // connection. A template starting with "POST" gets the SOAP action as a fourth, empty when
        // the message has none.
        std::vector<std::string> arguments { std::string(charSet, charSetSize), std::to_string(bodyLength),
            keepAlive ? "keep-alive" : "close" };
        if (m_template.compare(0, 4, "POST") == 0)
            arguments.emplace_back(soapAction ? std::string(soapAction, soapActionSize) : std::string());
        header = FormatHTTPHeader(m_template, arguments);
        // Done after formatting, so a percent sign in the host is not taken for a conversion.
        InsertHostLine(header, m_host);
    }

    uint64_t const total = header.size() + uint64_t(xmlSize) + (hasRaw ? 1 + uint64_t(rawSize) : 0);
    // The limit of 536870911 bytes keeps the fourfold output room that Compress reserves, and the
    // 8 header bytes on top, within 32 bits.
    if (total > UINT32_MAX / 8)
        return log.Error("CAppServerComm::SetSendData: Message too large (%" PRIu64 " bytes).", total);
    if (m_buffer.empty())
        return log.Error("CAppServerComm::SetSendData: No send buffer.");
    if (m_buffer.size() < total)
        m_buffer.resize(total);
    uint8_t* out = m_buffer.data();
    std::memcpy(out, header.data(), header.size());
    out += header.size();
    std::memcpy(out, xml, xmlSize);
    out += xmlSize;
    if (hasRaw) {
        *out++ = 0;
        std::memcpy(out, raw, rawSize);
    }
    m_bytesToSend = static_cast<uint32_t>(total);
    m_sent = 0;

    // Requests carry passwords (a new account, a password check): the logs
    // never see them.
    std::string const shown
        = MaskSecretElements(std::string_view(reinterpret_cast<char const*>(m_buffer.data()), m_bytesToSend));
    // Logged before compression, while the buffer still holds readable text.
    traffic.Debug("SEND:\n%.*s", int(shown.size()), shown.data());
    if (m_runtimeInfo)
        log.Debug("Data to send: %.*s", int(std::min<size_t>(shown.size(), kMaxDumpLength)), shown.data());
    if (compress && !Compress())
        return log.Error("CAppServerComm::SetSendData: Compress failed");
    return true;
}

// Compresses behind 8 reserved bytes of m_work, then fills those in. If 1000 plain bytes shrink to
// 392, the frame is 400 bytes long and starts 80 00 01 90 00 00 03 E8.
bool AppServerSendBuffer::Compress()
{
    if (m_bytesToSend == 0)
        return true;
    if (m_buffer.empty())
        return log.Error("CAppServerComm::Compress: No buffer.");
    // Both objects are created together, so the snapshot can be assigned whenever the compressor
    // exists.
    if (!m_compressor) {
        m_compressor = std::make_unique<LZSS>();
        m_compressorCopy = std::make_unique<LZSS>();
    }
    uint64_t const room = uint64_t(m_bytesToSend) * 4;
    size_t const need = std::max<size_t>(room + kFrameHeaderSize, AppServerSendBuffer::kInitialSize);
    if (m_work.size() < need)
        m_work.resize(need);
    *m_compressorCopy = *m_compressor;
    // Goes in as the plain length and comes back as the compressed one. The snapshot has to be
    // taken ahead of the call, because compressing moves the state on.
    uint32_t length = m_bytesToSend;
    if (!m_compressor->CompressBuf(m_buffer.data(), length, m_work.data() + kFrameHeaderSize,
            static_cast<uint32_t>(room), false))
        return log.Error("CAppServerComm::Compress: Fatal error! Out buffer size given to the compressor was too small. "
                         "Expected %u bytes, but resulted in %u.",
            static_cast<uint32_t>(room), length);
    if (m_runtimeInfo)
        log.Debug("CAppServerComm::Compress: Ratio is %.2lf.", double(length + kFrameHeaderSize) / m_bytesToSend);
    uint32_t const frameLength = length + kFrameHeaderSize;
    WriteBigEndian(m_work.data(), frameLength);
    WriteBigEndian(m_work.data() + 4, m_bytesToSend);
    // A length of 2^31 or more would already use the bit that marks a frame.
    if (m_work[0] >= 128)
        return log.Error("CAppServerComm::Compress: First bit already set.");
    // ReCompress tells a frame from plain text by this bit; the 'P' of "POST" is 0x50 and has it
    // clear.
    m_work[0] |= 0x80;
    m_buffer.swap(m_work);
    m_bytesToSend = frameLength;
    return true;
}

// The frame may refer back to earlier messages of the old connection, so it is expanded with the
// state from before it was made. m_sent stays as it is; Prepare(false) rewinds it.
bool AppServerSendBuffer::ReCompress()
{
    if (m_buffer.empty())
        return log.Error("CAppServerComm::ReCompressSendBuffer: No send buffer.");
    if (m_bytesToSend < kFrameHeaderSize || (m_buffer[0] & 0x80) == 0) {
        // Nothing framed is in flight, but the new connection still starts
        // from an empty state.
        ResetCompressors();
        return true;
    }
    if (!m_compressorCopy)
        return log.Error("CAppServerComm::ReCompressSendBuffer: No LZ out object pointer.");
    uint32_t const frameLength = ReadBigEndian(m_buffer.data()) & 0x7FFFFFFFu;
    uint32_t const plainLength = ReadBigEndian(m_buffer.data() + 4);
    // Keeps the subtraction below from wrapping and the expansion from reading past the buffer.
    if (frameLength < kFrameHeaderSize || frameLength > m_buffer.size())
        return log.Error("CAppServerComm::ReCompressSendBuffer: Expand failed.");
    std::vector<uint8_t> plain(std::max<size_t>(plainLength, 1));
    uint32_t length = plainLength;
    if (!m_compressorCopy->ExpandBuffer(m_buffer.data() + kFrameHeaderSize, frameLength - kFrameHeaderSize,
            plain.data(), length, false)
        || length != plainLength)
        return log.Error("CAppServerComm::ReCompressSendBuffer: Expand failed.");
    // The order matters: expansion needed the old snapshot, and Compress takes a new one, which
    // must be of the empty state so that the message can be re-framed once more later.
    ResetCompressors();
    if (m_buffer.size() < plainLength)
        m_buffer.resize(plainLength);
    std::memcpy(m_buffer.data(), plain.data(), plainLength);
    m_bytesToSend = plainLength;
    if (!Compress())
        return log.Error("CAppServerComm::ReCompressSendBuffer: Compress failed.");
    return true;
}

// Logs addresses, sizes and positions but no message content. The "TempBuf" lines describe m_work.
void AppServerSendBuffer::StateDump() const
{
    log.Info("CAppServerComm::m_pubArrSendBuf: %p", static_cast<void const*>(m_buffer.data()));
    log.Info("CAppServerComm::m_ulSendBufSize: %zu", m_buffer.size());
    log.Info("CAppServerComm::m_ulSendPos: %u", m_sent);
    log.Info("CAppServerComm::m_ulBytesToSend: %u", m_bytesToSend);
    log.Info("CAppServerComm::m_pubArrTempBuf: %p", static_cast<void const*>(m_work.data()));
    log.Info("CAppServerComm::m_ulTempBufSize: %zu", m_work.size());
}
