// The settings-text readers over one text: every value of a few keys, the
// proxy and player-message blocks, and the same text split at blanks as an
// argument list for the proxy blocks.
#include "common/connection/notewireconfig.h"
#include "common/connection/proxyconfig.h"
#include "support/scratchfolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <sstream>
#include <string>

namespace {

void Setup()
{
    // A function-local static is set up once, so the scratch folder is entered on the first input
    // and kept for the later ones.
    static std::string const folder = fuzzsupport::EnterScratchFolder("settingstext");
    (void)folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Setup();
    // The text may hold a NUL. Readers given c_str() see only what stands before it, while the
    // word split below goes through all of it.
    std::string const text(reinterpret_cast<char const*>(data), size);
    for (char const* key : { "ServerProxy", "UpProxy", "ASProxy", "NwServer", "A", "" }) {
        // Index -1 lies before the first value, and the high ones usually lie past the last.
        for (int index = -1; index < 6; ++index) {
            std::string value;
            bool const found = common::CmdLineParser::ConfigGetString(text.c_str(), key, index, value);
            // A failed lookup must leave the value empty.
            if (!found && !value.empty())
                std::abort();
            if (value.find_first_of(",;") != std::string::npos)
                std::abort();
            int32_t number = 0;
            bool flag = false;
            (void)common::CmdLineParser::ConfigGetLong(text.c_str(), key, index, number);
            (void)common::CmdLineParser::ConfigGetBool(text.c_str(), key, index, flag);
        }
    }
    common::ProxyConfig proxy;
    if (!proxy.Parse(text.c_str()))
        std::abort();
    common::NotewireConfig notewire;
    (void)notewire.Parse(text.c_str());

    std::list<std::string> arguments;
    std::istringstream words(text);
    for (std::string word; words >> word;)
        arguments.push_back(word);
    size_t index = 0;
    // The index must end between 12 and 15 however many words there are: a blank text gives an
    // empty list and still has to move it from 0 to at least 12.
    proxy.ReadArguments(arguments, index);
    if (index < 12 || index > 15)
        std::abort();
    return 0;
}
