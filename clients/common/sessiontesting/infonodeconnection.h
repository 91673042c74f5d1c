// A connection whose info node exists without a server, for benches and fuzz
// targets that put the user process's packets on the node themselves.
#pragma once

#include "common/connection/connection.h"
#include "wirelink/node/commnode.h"

#include <cstdlib>
#include <memory>

class InfoNodeConnection : public common::Connection {
public:
    InfoNodeConnection()
    {
        auto node = std::make_unique<CCommNode>(false, "InfoNode");
        node->SetId(1);
        if (!node->InitCommNode(CNODE_CLIENT))
            std::abort();
        UseInfoNode(std::move(node));
    }
};
