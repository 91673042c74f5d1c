// The demo server's side of a connection: whatever bytes a client sends, cut
// into requests (location record, plain HTTP, LZSS frames), each answered as
// the server would: POST bodies by the application-server services, GETs by
// the download site. The first input byte sets the size of the reads, so the
// reader also meets requests split at every point.
#include "server/appservices.h"
#include "server/filesite.h"
#include "server/requestreader.h"

#include "groundwork/core/globals.h"
#include "support/scratchfolder.h"
#include "groundwork/testing/hostglobals.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace {

std::string const& Folder()
{
    static std::string const folder = [] {
        std::string const path = fuzzsupport::EnterScratchFolder("demoserver");
        std::ofstream(path + "/srvmap.lst") << "{ = module, Main\n}\n";
        std::ofstream(path + "/countries.lst") << "Sweden\x01SE\x01\x01\n";
        std::ofstream(path + "/game.kpk") << "packed bytes";
        return path;
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static HostGlobals globals;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0)
        return 0;
    std::string const& folder = Folder();
    size_t const step = size_t(data[0] % 64) + 1;
    ++data;
    --size;
    AppServices::Settings settings;
    settings.siteFolder = folder;
    settings.takenNames = { "admin" };
    AppServices services(settings);
    FileSite const site(folder, { "game.kpk" });
    RequestReader reader;
    for (size_t at = 0; at < size;) {
        size_t const piece = std::min(step, size - at);
        reader.Append(reinterpret_cast<char const*>(data + at), piece);
        at += piece;
        for (;;) {
            WireRequest request;
            RequestReader::Result const result = reader.Next(request);
            if (result == RequestReader::Result::Broken)
                return 0;
            if (result == RequestReader::Result::NeedMore)
                break;
            if (request.method == "POST")
                (void)services.Answer(request.body);
            else
                (void)site.Get(request.path, request.header);
        }
    }
    return 0;
}
