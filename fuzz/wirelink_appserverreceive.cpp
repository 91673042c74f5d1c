// Bytes from an application server into the receive side: HTTP answers with
// and without Content-Length, LZSS frames, CDATA and long root names. The
// whole input is the stream. It is read once in the pieces a transport
// delivers when everything has arrived, and again in pieces of every size
// from one byte up: what the receive side hands out is a matter of the bytes,
// never of where the stream was cut, so every reading must give the same
// messages.
#include "groundwork/log/log.h"
#include "wirelink/appserver/appservercommdata.h"
#include "wirelink/appserver/appserverreceivebuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What a stream yields: each message as service, XML and raw bytes, and a
// last entry telling why reading stopped.
std::vector<std::string> ReadAll(uint8_t const* data, size_t size, uint32_t step)
{
    AppServerReceiveBuffer buffer;
    buffer.SetIdentifiers("HTTP", "\r\n\r\n");
    buffer.Prepare();
    std::vector<std::string> out;
    size_t done = 0;
    for (;;) {
        AppServerReceiveBuffer::Completeness state = buffer.EntirePacketReceived();
        while (state == AppServerReceiveBuffer::kComplete) {
            AppServerCommData message;
            if (!buffer.GetReceiveData(message)) {
                out.push_back("unfit");
                return out;
            }
            uint8_t const* raw = nullptr;
            uint32_t rawSize = 0;
            message.GetRaw(raw, rawSize);
            out.push_back(std::string(buffer.GetService()) + "|" + std::string(message.GetXML(), message.GetXMLSize())
                + "|" + std::string(reinterpret_cast<char const*>(raw), raw ? rawSize : 0));
            buffer.Prepare();
            state = buffer.EntirePacketReceived();
        }
        if (state == AppServerReceiveBuffer::kError) {
            out.push_back("error");
            return out;
        }
        if (done == size) {
            out.push_back("incomplete");
            return out;
        }
        if (buffer.IsFull() && !buffer.Grow()) {
            out.push_back("full");
            return out;
        }
        uint32_t const room = buffer.Size() - buffer.Position();
        uint32_t const take = static_cast<uint32_t>(std::min<size_t>({ room, size - done, step }));
        std::memcpy(buffer.Data() + buffer.Position(), data + done, take);
        buffer.Position() += take;
        done += take;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1)
        return 0;
    std::vector<std::string> const whole = ReadAll(data, size, UINT32_MAX);
    for (size_t step = 1; step < size; ++step) {
        if (ReadAll(data, size, static_cast<uint32_t>(step)) != whole) {
            std::fprintf(stderr, "Pieces of %zu bytes hand out other messages than the whole stream.\n", step);
            std::abort();
        }
    }
    return 0;
}
