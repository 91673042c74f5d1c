// Response header lines, one per input line: the first is the status line.
#include "wirelink/http/httpheaderreader.h"
#include "wirelink/http/httpresponse.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view const text(reinterpret_cast<char const*>(data), size);
    CHTTPResponse lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        int32_t const result = lines.ParseLine(text.substr(start, end - start));
        if (result != 0 && result != -4)
            std::abort();
        start = end + 1;
    }
    if (lines.HasRange() && lines.RangeLast() < lines.RangeFirst())
        std::abort();

    // The same bytes as a stream: the reader never takes more than it has.
    CHTTPResponse streamed;
    CHTTPHeaderReader reader(streamed);
    size_t consumed = 0;
    if (reader.Feed(text.data(), text.size(), consumed) == 0 && consumed > text.size())
        std::abort();
    if (consumed > CHTTPHeaderReader::MaxHeaderSize)
        std::abort();
    return 0;
}
