/*
 * Fills and reads a fixed 48-byte record that carries an address and a port as text. The
 * constructor zeroes the record and writes the magic; SetLocation then replaces the two text
 * fields, and GetLocation parses them only after Valid has passed.
 */
#include "wirelink/packet/proxylocation.h"

#include "groundwork/log/log.h"

#include <cstdio>
#include <cstring>

static ox::log::Log const log("com.proxy");

ProxyLocation::ProxyLocation()
{
    std::memset(m_bytes, 0, sizeof m_bytes);
    std::memcpy(m_bytes, "PLOC", 4);
}

bool ProxyLocation::SetLocation(std::string const& address, uint16_t port)
{
    // The last byte stays free for the terminator that Valid looks for.
    if (address.size() >= kAddressSize)
        return log.Error("ProxyLocation::SetLocation: IP address is too long (%s).", address.c_str());
    std::memset(m_bytes + kAddressOffset, 0, kAddressSize);
    std::memcpy(m_bytes + kAddressOffset, address.data(), address.size());
    std::memset(m_bytes + kPortOffset, 0, kPortSize);
    // The longest port, 65535, takes five digits and the zero, which fills the field exactly.
    std::snprintf(m_bytes + kPortOffset, kPortSize, "%u", unsigned { port });
    return true;
}

bool ProxyLocation::Valid() const
{
    return m_bytes[kAddressOffset + kAddressSize - 1] == 0 && m_bytes[kPortOffset + kPortSize - 1] == 0
        && std::memcmp(m_bytes, "PLOC", 4) == 0;
}

bool ProxyLocation::GetLocation(std::string& address, uint16_t& port) const
{
    if (!Valid())
        return log.Error("ProxyLocation::GetLocation: Object not valid.");
    address.assign(m_bytes + kAddressOffset);
    // Read like "%lu": leading blanks and a sign are taken, the value wraps
    // to 32 bits and is then cut to 16.
    uint32_t value = 0;
    char const* at = m_bytes + kPortOffset;
    while (*at == ' ' || *at == '\t')
        ++at;
    if (*at == '+')
        ++at;
    while (*at >= '0' && *at <= '9')
        value = value * 10 + static_cast<uint32_t>(*at++ - '0');
    // The text "70000" comes out as 70000 - 65536 = 4464.
    port = static_cast<uint16_t>(value);
    return true;
}
