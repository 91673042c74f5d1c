#pragma once

#include <cstdint>
#include <string>

// The 48-byte record "PLOC" that one end of a connection sends before
// anything else to tell the other an address and port: the magic, eight
// reserved zero bytes, the address as zero-padded text in 30 bytes (29
// characters at most) and the port as zero-terminated decimal text in 6.
// The object is its wire form.
class ProxyLocation {
public:
    static constexpr uint32_t kSize = 48;

    ProxyLocation();

    // False (record unchanged) for an address of 30 characters or more.
    bool SetLocation(std::string const& address, uint16_t port);
    // False for a record that is not valid; the port is cut to 16 bits.
    bool GetLocation(std::string& address, uint16_t& port) const;
    // The magic is there and both text fields are terminated.
    [[nodiscard]] bool Valid() const;

    [[nodiscard]] char const* Data() const { return m_bytes; }
    [[nodiscard]] char* Data() { return m_bytes; }

private:
    static constexpr uint32_t kAddressOffset = 12;
    static constexpr uint32_t kAddressSize = 30;
    static constexpr uint32_t kPortOffset = 42;
    static constexpr uint32_t kPortSize = 6;

    char m_bytes[kSize];
};
