#pragma once

#include <cstdint>
#include <vector>

namespace zzip {

// Codes the main stream (symbols 0, 1 and 2) with fourteen adaptive
// three-count models chosen by the three previous symbols.
class TernaryCoder {
public:
    // Appends the code of `count` symbols to `out`.
    static void Encode(uint8_t const* symbols, uint32_t count, std::vector<uint8_t>& out);
    // Decodes `count` symbols from `size` code bytes into `symbols`. False
    // when the code leads outside every interval (only a damaged code can).
    static bool Decode(uint8_t const* code, uint32_t size, uint8_t* symbols, uint32_t count);
};

} // namespace zzip
