#include "wirelink/packet/proxylocation.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// The first 48 bytes a server reads from a connection that expects a record.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < ProxyLocation::kSize)
        return 0;
    ProxyLocation record;
    std::memcpy(record.Data(), data, ProxyLocation::kSize);
    std::string address;
    uint16_t port = 0;
    if (record.GetLocation(address, port)) {
        ProxyLocation again;
        (void)again.SetLocation(address, port);
    }
    return 0;
}
