// Server-list lines as the download manager reads them.
#include "wirelink/http/site.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string const line = text.substr(start, end - start);
        start = end + 1;
        DownloadManager::SSite site;
        if (site.ParseURL(line) == 0) {
            // The host part is never empty and never carries the port.
            size_t const scheme = site.address.find("://");
            std::string const host = scheme == std::string::npos ? site.address : site.address.substr(scheme + 3);
            if (host.empty() || site.port > 65535)
                std::abort();
        }
    }
    return 0;
}
