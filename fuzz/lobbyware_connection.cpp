// What the cluster sends the connection: the input, cut at "%%", is an
// AllowLogin answer, a main server's raw text and the payload of a raw
// packet from the user process.
#include "common/connection/connection.h"
#include "common/connection/serviceanswer.h"
#include "groundwork/core/globals.h"
#include "wirelink/packet/sxpacket.h"
#include "groundwork/testing/hostglobals.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static HostGlobals globals;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view input(reinterpret_cast<char const*>(data), size);
    std::string_view parts[3];
    for (auto& part : parts) {
        size_t const cut = input.find("%%");
        part = input.substr(0, cut);
        input = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 2);
    }

    common::ServiceAnswer const answer(std::string(parts[0]), "DEDEVOUser.AllowLogin");
    int32_t result = 0;
    int32_t serverType = 0;
    (void)answer.Number("Result", result);
    (void)answer.Number("ServerType", serverType);

    // The text is handed over in a block of its own length, unterminated.
    std::string const text(parts[1]);
    auto* const block = new char[text.size() + 1];
    text.copy(block, text.size());
    std::string host;
    int port = 0;
    if (common::ReceiveProcessInfo(text.empty() ? nullptr : block, static_cast<uint32_t>(text.size()), host, port)
        && (port < 1 || port > 65535 || host.size() >= text.size()))
        std::abort();
    delete[] block;

    SXPacket* const packet
        = BuildPacket(1, 0, nullptr, CNODE_ANY, 0, parts[2].data(), static_cast<uint32_t>(parts[2].size()), false);
    bool const ping = common::IsPingPacket(packet);
    if (ping != (parts[2] == std::string_view("Ping", 5)))
        std::abort();
    DeletePacket(packet);
    return 0;
}
