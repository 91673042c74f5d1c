// Arbitrary incoming blocks of the message bridge: the bounded text read and
// the split into name and arguments.
#include "common/bridge/externalmessages.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // Exactly one block, so that a read past its end is a reported fault.
    std::vector<uint8_t> block(data, data + (size < common::ExternalMessages::kBlockSize ? size : common::ExternalMessages::kBlockSize));
    if (block.empty())
        return 0;
    std::string const text = common::ExternalMessages::ReadText(block.data(), block.size());
    auto const parsed = common::ExternalMessages::ParseText(text);
    (void)parsed;
    return 0;
}
