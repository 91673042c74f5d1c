#pragma once

#include "wirelink/node/commnode.h"

#include <string>

// One-item messages between nodes, for tests that follow what arrives.

inline bool SendText(CCommNode& node, char const* keyword, char const* value)
{
    return node.SendInit() && node.sendKCBL.NewItem(keyword, KSTRING, value, KEND) && node.SendKCBLPacket(false);
}

// The first item of the next message as "keyword=value", or "<none>".
inline std::string ReceiveText(CCommNode& node)
{
    if (!node.IsDataAvailable(true) || !node.RecvKCBLPacket())
        return "<none>";
    char const* value = node.recvKCBL.GetString(0);
    std::string text = std::string(node.recvKCBL.GetKeyword()) + "=" + (value ? value : "");
    node.RecvKCBLFree();
    return text;
}
