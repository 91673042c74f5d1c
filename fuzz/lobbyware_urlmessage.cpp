// Page links turned into messages, before any allow-list.
#include "common/browser/urltomessageconverter.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const url(reinterpret_cast<char const*>(data), size);
    auto const parsed = common::URLToMessageConverter::Parse(url);
    (void)parsed;
    return 0;
}
