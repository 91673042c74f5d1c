#pragma once

#include <gloox/connectiontcpclient.h>

#include <string>

namespace common {

// gloox's TCP connection, sending without SIGPIPE: gloox's own send writes
// with no flags, so a chat line or ping that goes out after the server closed
// its side killed the whole client. A failed send only returns false; the
// receiving thread then finds the connection gone and reports it, as for any
// lost connection (reporting it from the sending thread would tear the TLS
// session down beneath the send that is still inside it).
class ChatConnection final : public gloox::ConnectionTCPClient {
public:
    ChatConnection(gloox::ConnectionDataHandler* handler, gloox::LogSink const& logInstance, std::string const& server,
        int port = -1);
    ChatConnection(ChatConnection const&) = delete;
    ChatConnection& operator=(ChatConnection const&) = delete;

    bool send(std::string const& data) override;
    [[nodiscard]] gloox::ConnectionBase* newInstance() const override;
};

} // namespace common
