// Arbitrary packets at the local user process's info node, before and after a
// login: every packet is answered or dropped without a crash, and the
// process keeps serving.
#include "common/connection/upserver.h"
#include "groundwork/testing/hostglobals.h"
#include "support/packetsplit.h"
#include "support/scratchfolder.h"
#include "wirelink/node/commnode.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Send(CCommNode& node, char const* data, size_t size)
{
    node.SendInit();
    node.SendPacket(const_cast<char*>(data), static_cast<uint32_t>(size), true);
}

void Drain(CCommNode& node)
{
    while (node.IsDataAvailable(true) && node.RecvKCBLPacket())
        node.RecvKCBLFree();
    node.RecvKCBLFree();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static HostGlobals const globals;
    static std::string const folder = fuzzsupport::EnterScratchFolder("userprocess");
    if (size == 0)
        return 0;
    // A fresh practice database each time, so the files stay small.
    std::remove("c2user.db");
    common::UPServer server;
    if (!server.StartUp(111111, 1111))
        std::abort();
    CCommNode client(false, "InfoNode");
    client.SetId(1111);
    if (!client.InitCommNode(CNODE_CLIENT))
        std::abort();
    // An odd first byte logs a player in first, so the packets meet the
    // handlers after the login.
    if (data[0] & 1) {
        static char const create[] = "SetUserInfo = a, b\n";
        static char const login[] = "Login = a, b, 1, EUR, en, 2\n";
        Send(client, create, sizeof create - 1);
        server.Ticker();
        Send(client, login, sizeof login - 1);
        server.Ticker();
        Drain(client);
    }
    fuzzsupport::ForEachPacket(data + 1, size - 1, false, [&](std::string_view packet, uint8_t) {
        if (!packet.empty())
            Send(client, packet.data(), packet.size());
        server.Ticker();
        Drain(client);
    });
    server.Ticker();
    Drain(client);
    server.ShutDown();
    return 0;
}
