// A filemap answer up to the file write, in a scratch folder: the input up to
// its first NUL is the XML, the rest the raw bytes (a compressed server map).
#include "common/connection/filemapclient.h"
#include "groundwork/core/globals.h"
#include "groundwork/msgcoord/messagecoordinator.h"
#include "support/scratchfolder.h"
#include "groundwork/testing/hostglobals.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

class Client : public common::FilemapClient {
public:
    using FilemapClient::TakeAnswer;
};

void Setup()
{
    static std::string const folder = fuzzsupport::EnterScratchFolder("filemapanswer");
    (void)folder;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static HostGlobals globals;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Setup();
    auto const* end = static_cast<uint8_t const*>(std::memchr(data, 0, size));
    size_t const xmlSize = end ? static_cast<size_t>(end - data) : size;
    std::string const xml(reinterpret_cast<char const*>(data), xmlSize);
    uint8_t const* raw = end ? end + 1 : nullptr;
    uint32_t const rawSize = end ? static_cast<uint32_t>(size - xmlSize - 1) : 0;
    Client client;
    client.SetMaxMapSize(1u << 20);
    (void)client.TakeAnswer(xml, raw, rawSize);
    msgcoord::Coordinator::Instance().ProcessQueue();
    return 0;
}
