// Host and proxy texts from settings files: expansion and the random pick.
#include "wirelink/appserver/appserverconnectinfo.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // The interface takes C texts: what follows a zero byte is not seen.
    std::string const text(std::string(reinterpret_cast<char const*>(data), size).c_str());
    std::list<std::string> list;
    MakeIpList(text.c_str(), list);
    AppServerConnectInfo info;
    bool const set = info.SetHost(text.c_str());
    if (set != (!list.empty()) && text.find_first_not_of(" \t") != std::string::npos)
        std::abort();
    if (set) {
        info.CreateNewHost();
        info.SetProxyHost(text.c_str(), true);
        info.CreateNewProxyHost();
        AppServerConnectInfo copy(info);
        if (!copy.GetHost())
            std::abort();
    }
    return 0;
}
