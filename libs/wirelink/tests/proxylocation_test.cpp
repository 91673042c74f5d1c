/*
 * Fixes the byte layout of the proxy location record by writing through its setters and looking at
 * the raw data, and the other way round. The address field ends at byte 41 and the port text fills
 * bytes 42 to 47, both zero-terminated. Reading depends on the record being valid.
 */
#include "groundwork/log/capturesink.h"
#include "wirelink/packet/proxylocation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(ProxyLocationRecord, AddressesUpTo29CharactersFit)
{
    ox::log::CaptureSink log;
    ProxyLocation record;
    std::string const longest(29, 'a');
    ASSERT_TRUE(record.SetLocation(longest, 80));
    // 29 characters fill bytes 12 to 40, which leaves byte 41 for the terminator.
    EXPECT_EQ(record.Data()[41], 0);
    std::string address;
    uint16_t port = 0;
    ASSERT_TRUE(record.GetLocation(address, port));
    EXPECT_EQ(address, longest);

    std::string const tooLong(30, 'b');
    EXPECT_FALSE(record.SetLocation(tooLong, 81));
    EXPECT_TRUE(log.Contains("ProxyLocation::SetLocation: IP address is too long (" + tooLong + ")."));
    // The refused call changed nothing: neither its address nor its port 81 got into the record.
    ASSERT_TRUE(record.GetLocation(address, port));
    EXPECT_EQ(address, longest);
    EXPECT_EQ(port, 80);
}

TEST(ProxyLocationRecord, PortsAreDecimalTextCutTo16Bits)
{
    struct Case {
        uint16_t port;
        char const* text;
    };
    for (auto c : { Case { 65535, "65535" }, Case { 0, "0" }, Case { 443, "443" } }) {
        ProxyLocation record;
        ASSERT_TRUE(record.SetLocation("10.0.0.1", c.port));
        // The compare includes the terminator; "65535" with it takes all 6 bytes of the field.
        EXPECT_EQ(std::memcmp(record.Data() + 42, c.text, std::strlen(c.text) + 1), 0) << c.text;
        std::string address;
        // Starts at 1 so that the case of port 0 proves the value was written.
        uint16_t port = 1;
        ASSERT_TRUE(record.GetLocation(address, port));
        EXPECT_EQ(port, c.port);
    }
    ProxyLocation record;
    std::memcpy(record.Data() + 42, "70000", 6);
    std::string address;
    uint16_t port = 0;
    ASSERT_TRUE(record.GetLocation(address, port));
    // 70000 - 65536 = 4464.
    EXPECT_EQ(port, 4464);
}

TEST(ProxyLocationRecord, ValidityNeedsMagicAndTerminatedFields)
{
    ox::log::CaptureSink log;
    ProxyLocation fresh;
    EXPECT_TRUE(fresh.Valid());
    EXPECT_EQ(std::memcmp(fresh.Data(), "PLOC\0\0\0\0\0\0\0\0", 12), 0);

    ProxyLocation unterminated;
    unterminated.Data()[41] = 'x';
    EXPECT_FALSE(unterminated.Valid());
    ProxyLocation portUnterminated;
    portUnterminated.Data()[47] = '1';
    EXPECT_FALSE(portUnterminated.Valid());
    ProxyLocation wrongMagic;
    wrongMagic.Data()[3] = 'K';
    EXPECT_FALSE(wrongMagic.Valid());
    ProxyLocation reserved;
    // Bytes 4 to 11 start as zero, but a changed byte 5 does not make the record invalid.
    reserved.Data()[5] = 7;
    EXPECT_TRUE(reserved.Valid());

    std::string address;
    uint16_t port = 0;
    EXPECT_FALSE(unterminated.GetLocation(address, port));
    EXPECT_TRUE(log.Contains("ProxyLocation::GetLocation: Object not valid."));
}

} // namespace
