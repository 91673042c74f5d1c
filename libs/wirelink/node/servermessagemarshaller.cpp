/*
 * Writes a message into a fixed member buffer, and parses one by cutting a copy in that same
 * buffer into strings. Unmarshall copies the input, checks the header, then lets ParseBegin and
 * ParseNext step from separator to separator while it stores each field. The field order in
 * Marshall and in Unmarshall's two target arrays must stay the same. Since both directions share
 * the buffer, each overwrites the other's text.
 */
#include "wirelink/node/servermessagemarshaller.h"

#include "groundwork/log/log.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

ox::log::Log const log("com.servermessage");

constexpr char kSeparator = '\1';

// Reads a decimal number as the C library's strtoul does (leading blanks, a
// sign, digits up to the first other character, a saturated 32-bit value),
// without its locale.
uint32_t ReadNumber(char const* text)
{
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    uint64_t value = 0;
    // Stops at the closing letter l, so "25l" gives 25. A field without digits gives 0.
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + static_cast<uint64_t>(*text - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the number
        // is. A minus sign has no effect on the saturated result.
        if (value > 0xFFFFFFFFu)
            return 0xFFFFFFFFu;
    }
    auto const result = static_cast<uint32_t>(value);
    // Negation wraps in 32 bits: "-1" gives 4294967295.
    return negative ? 0u - result : result;
}

} // namespace

ServerMessageMarshaller::ServerMessageMarshaller(ServerMessage& message)
    : m_message(message)
{
}

ServerMessageMarshaller& ServerMessageMarshaller::operator=(ServerMessageMarshaller const& other)
{
    if (this == &other)
        return *this;
    // The reference member cannot be rebound, so this writes through to the bound message, its id
    // included.
    m_message = other.m_message;
    // The positions are offsets, not pointers, so they stay valid for the copied buffer.
    m_parsePosition = other.m_parsePosition;
    m_parseEnd = other.m_parseEnd;
    std::memcpy(m_buffer, other.m_buffer, sizeof(m_buffer));
    return *this;
}

char const* ServerMessageMarshaller::Marshall()
{
    std::snprintf(m_buffer, sizeof(m_buffer),
        "Msg%c%s%c%s%c%s%c%" PRIu32 "l%c%" PRIu32 "l%c%" PRIu32 "l%c%" PRIu32 "l%c%" PRIu32 "l%c%" PRIu32 "l%c",
        kSeparator, m_message.m_title.c_str(), kSeparator, m_message.m_message.c_str(), kSeparator,
        m_message.m_action.c_str(), kSeparator, m_message.m_icon, kSeparator, m_message.m_filterId, kSeparator,
        m_message.m_filterValue, kSeparator, m_message.m_toTableChat, kSeparator, m_message.m_productId, kSeparator,
        m_message.m_lifeTime, kSeparator);
    return m_buffer;
}

bool ServerMessageMarshaller::Unmarshall(char const* text)
{
    if (!text)
        return log.Error("ServerMessage::Unmarshall: Call with NULL pointer.");
    size_t const length = std::strlen(text);
    if (length > kBufferSize - 1)
        return log.Error("ServerMessage::Unmarshall: String too long.");
    std::memcpy(m_buffer, text, length + 1);
    // A text shorter than four characters has no fields: parsing starts past
    // its end and finds the first separator missing.
    m_parseEnd = length;
    if (length < 3 || std::memcmp(m_buffer, "Msg", 3) != 0)
        return log.Error("ServerMessage::Unmarshall: Wrong header.");
    m_buffer[3] = '\0';

    char* field = ParseBegin();
    if (!field)
        return log.Error("ServerMessage::Unmarshall:Unmarshalling failed .");
    m_message.m_title = field;
    std::string* const texts[] = { &m_message.m_message, &m_message.m_action };
    for (std::string* target : texts) {
        if (!(field = ParseNext()))
            return log.Error("ServerMessage::Unmarshall: Unmarshalling failed.");
        *target = field;
    }
    uint32_t* const numbers[] = { &m_message.m_icon, &m_message.m_filterId, &m_message.m_filterValue,
        &m_message.m_toTableChat, &m_message.m_productId, &m_message.m_lifeTime };
    for (uint32_t* target : numbers) {
        if (!(field = ParseNext()))
            return log.Error("ServerMessage::Unmarshall: Unmarshalling failed.");
        *target = ReadNumber(field);
    }
    return true;
}

char* ServerMessageMarshaller::ParseBegin()
{
    // Skips the header and its separator, offsets 0 to 3.
    m_parsePosition = 4;
    return ParseNext();
}

char* ServerMessageMarshaller::ParseNext()
{
    if (m_parsePosition >= m_parseEnd)
        return nullptr;
    char* const start = m_buffer + m_parsePosition;
    // The search is limited by m_parseEnd, which keeps it off bytes left by an earlier, longer
    // text.
    void* const separator = std::memchr(start, kSeparator, m_parseEnd - m_parsePosition);
    if (!separator)
        return nullptr;
    // With "AB" at offset 4, the separator at 6 becomes a zero and parsing goes on at 7. An empty
    // field yields an empty string, not null.
    auto* const end = static_cast<char*>(separator);
    *end = '\0';
    m_parsePosition = static_cast<size_t>(end - m_buffer) + 1;
    return start;
}
