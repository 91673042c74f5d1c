// File-map answers come from servers: the XML up to the first NUL byte, the
// attachment behind it. Any answer must be taken or refused cleanly.
#include "common/clientupdate/filemapclient.h"
#include "platform/file/relocation.h"
#include "wirelink/appserver/appservercommdata.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool const ready = [] {
        std::filesystem::path const folder = std::filesystem::temp_directory_path() / "fuzz_filemapanswer";
        std::filesystem::create_directories(folder);
        std::filesystem::current_path(folder);
        platform::SetRelocationEnabledForTesting(false);
        return true;
    }();
    (void)ready;
    if (size > (1u << 20))
        return 0;
    auto const* text = reinterpret_cast<char const*>(data);
    size_t const xmlSize = strnlen(text, size);
    AppServerCommData answer;
    answer.SetXML(text, static_cast<uint32_t>(xmlSize), false);
    if (xmlSize + 1 < size)
        answer.SetRaw(data + xmlSize + 1, static_cast<uint32_t>(size - xmlSize - 1), false);
    CFilemapClient::CFilemapServerConnectInfo server;
    server.SetGameServerName("Casino");
    server.SetHost("127.0.0.1");
    CFilemapClient client;
    client.TakeAnswer(server, answer, static_cast<int>(size & 1));
    return 0;
}
