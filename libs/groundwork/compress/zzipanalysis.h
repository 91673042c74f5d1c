#pragma once

#include <cstdint>

namespace zzip {

// What the content analysis decides for a block.
struct Analysis {
    uint32_t type { 0 }; // 0 plain, 1 text, 3 full alphabet, 4 x86 code
    bool runs { false }; // some run of at least 514 equal bytes
    bool words { false }; // long English-like text: word replacement pays
};

// Analyses `length` bytes; below 3,072 bytes only the run test applies.
Analysis Analyse(uint8_t const* data, uint32_t length);

} // namespace zzip
