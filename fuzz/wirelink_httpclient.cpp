// The download client's header and body states fed from an in-memory socket:
// the input is what the server sends, in slices whose sizes come from the
// input's first bytes.
#include "wirelink/http/httpclient.h"
#include "wirelink/socket/socketbase.h"

#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

class MemorySocket final : public SocketBase {
public:
    MemorySocket(uint8_t const* data, size_t size, size_t slice)
        : m_data(reinterpret_cast<char const*>(data))
        , m_size(size)
        , m_slice(slice)
    {
    }
    bool Connect(std::string const&, uint16_t) override
    {
        m_open = true;
        return true;
    }
    bool Connecting() const override { return false; }
    bool Connected() const override { return m_open; }
    bool Recv(char* buffer, uint32_t& length, uint32_t maximum) override
    {
        if (!m_open)
            return false;
        if (m_position == m_size) {
            m_open = false;
            return true;
        }
        size_t const take = std::min({ m_slice, m_size - m_position, size_t(maximum - length) });
        std::copy_n(m_data + m_position, take, buffer + length);
        m_position += take;
        length += static_cast<uint32_t>(take);
        return true;
    }
    bool Send(char const*, uint32_t& length, uint32_t maximum) override
    {
        if (!m_open)
            return false;
        length = maximum;
        return true;
    }
    void Close(bool) override { m_open = false; }
    bool SetNonBlocked() override { return true; }

private:
    char const* m_data;
    size_t m_size;
    size_t m_slice;
    size_t m_position { 0 };
    bool m_open { false };
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static HostGlobals host;
    static ScratchFolder folder;
    if (size < 2)
        return 0;
    size_t const slice = 1 + data[0] * 64 + data[1];
    uint32_t const start = (data[0] & 1) ? 100 : 0;
    CHTTPClient client(std::make_unique<MemorySocket>(data + 2, size - 2, slice));
    client.Startup();
    client.SetTimeouts(-1, -1);
    client.Connect("memory", 80);
    client.SetDownloadStartPosition(start);
    // Half the inputs run against a file size, as every module download does.
    client.SetDownloadSize((data[0] & 2) ? 4096 : 0);
    if (client.RetrieveFile(folder / "out.bin", "/file") != 0)
        std::abort();
    // Every connection replays nothing, so the client ends within a bounded
    // number of steps: finished, refused, or out of reconnects.
    for (int step = 0; step < 100000; ++step) {
        if (!client.Update())
            return 0;
        if (!client.IsDownloading() && client.GetState() == CHTTPClient::StateIdle)
            return 0;
    }
    std::abort();
}
