#pragma once

#include "groundwork/compress/lzss.h"

#include <cstdint>
#include <memory>
#include <string>

// One request as it arrived on a connection of the demo server.
struct WireRequest {
    // "POST", "GET", ...
    std::string method;
    std::string path;
    std::string header;
    std::string body;
    // It came in an LZSS frame.
    bool compressed { false };
};

// Cuts the requests out of the bytes of one connection, in the framings the
// client's application-server requests and downloads use: an optional
// 48-byte location record "PLOC" first (a connection through a proxy), then
// plain HTTP requests with a Content-Length, or HTTP requests inside LZSS
// frames (a first byte above 127: the frame length with the top bit set and
// the expanded length, both 32-bit big-endian, then one stream that carries
// on from the previous frame of the connection).
class RequestReader {
public:
    // Requests larger than this end the connection.
    static constexpr uint32_t kMaxRequest = 4u << 20;

    RequestReader();

    void Append(char const* data, size_t size) { m_input.append(data, size); }
    enum class Result { Request, NeedMore, Broken };
    // The next whole request, if one has arrived.
    Result Next(WireRequest& request);
    // The target the location record named ("host:port"), empty without one.
    [[nodiscard]] std::string const& ProxyTarget() const { return m_proxyTarget; }

private:
    static bool ParseHttp(std::string const& text, WireRequest& request);

    std::string m_input;
    bool m_locationChecked { false };
    std::string m_proxyTarget;
    std::unique_ptr<LZSS> m_expander;
};
