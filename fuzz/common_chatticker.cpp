// Packets as the chat server might send them, taken by the table chat's
// ticker; what reaches the game's window is only counted.
#include "common/tablechat/itablechatclient.h"
#include "common/tablechat/tablechatclient.h"
#include "groundwork/testing/hostglobals.h"
#include "wirelink/node/commnode.h"

#include <cstdint>
#include <cstring>

namespace {

struct Window : ITableChatClient {
    void ShowChatLine(char const* line) override { shown += line ? std::strlen(line) : 0; }
    void ShowChatBlocked(int, int32_t) override { ++shown; }
    void ShowNotSeated() override { ++shown; }
    size_t shown { 0 };
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static HostGlobals host;
    if (size > (1u << 16))
        return 0;
    Window window;
    CTableChatClient chat;
    if (!chat.Init(99, 7, &window))
        return 0;
    chat.SetIgnore(size % 2);
    CCommNode* node = chat.GetConnection().GetChatNode();
    if (!node->InsertNodePacket(reinterpret_cast<char const*>(data), static_cast<uint32_t>(size)))
        return 0;
    chat.Ticker();
    chat.SendText("after");
    return 0;
}
