// Reads and writes ParamIO paths over a parsed document. The input is the
// document, a NUL byte, then one path per line; a line that begins with '='
// writes its value to the path before it. A number read must be what a
// classic stream makes of the element's text.
#include "xml/paramio/paramio.h"

#include "groundwork/core/globals.h"
#include "groundwork/money/xmoney.h"
#include "groundwork/testing/hostglobals.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static HostGlobals globals;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const input(reinterpret_cast<char const*>(data), size);
    size_t const split = input.find('\0');
    ParamIO document(size % 3 == 0 ? "::" : ":");
    document.readString(input.substr(0, split));
    if (split == std::string::npos)
        return 0;

    std::string previous;
    size_t start = split + 1;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos)
            end = input.size();
        std::string const line = input.substr(start, end - start);
        start = end + 1;
        if (line.find('\0') != std::string::npos)
            continue;
        if (!line.empty() && line[0] == '=') {
            document.write(previous.c_str(), line.substr(1));
            document.WriteAttribute(previous.c_str(), "a", line.substr(1));
            continue;
        }
        std::string value;
        int32_t number = 0;
        double real = 0;
        xmoney money;
        bool const found = document.read(line.c_str(), value);
        document.read(line.c_str(), number);
        // Whole numbers skip the stream; they must read as a stream reads them.
        if (found) {
            std::istringstream stream(value);
            stream.imbue(std::locale::classic());
            int32_t streamed = 0;
            if (!(stream >> streamed))
                streamed = 0;
            if (streamed != number)
                std::abort();
        }
        document.read(line.c_str(), real, 1.0);
        document.read(line.c_str(), money);
        document.ReadAttribute(line.c_str(), "a", value);
        if (document.NodeExist(line.c_str()))
            document.NextNode(line.c_str());
        if (line == "!")
            document.Restart();
        previous = line;
    }
    std::string written;
    document.writeString(written);
    ParamIO copy(document);
    copy.readString(written);
    (void)copy.GetRootTag();
    return 0;
}
