#pragma once

#include <cstdint>
#include <vector>

namespace zzip {

// Codes the rest stream (move-to-front symbols of 2 and more) as a class
// (a power-of-two band of the value) and an offset inside it, each with its
// own adaptive model. The bands are laid out from the block's largest symbol.
class RestCoder {
public:
    // `largest`: the block's largest symbol (1 to 255).
    explicit RestCoder(uint32_t largest);

    // Appends the code of `count` symbols (each 2..largest) to `out`.
    void Encode(uint8_t const* symbols, uint32_t count, std::vector<uint8_t>& out) const;
    // Decodes `count` symbols from `size` code bytes. False when the code
    // leads outside the models or to a value above 255 (a damaged code).
    bool Decode(uint8_t const* code, uint32_t size, uint8_t* symbols, uint32_t count) const;

private:
    // Offsets per class; class 0 (the value 2) has none.
    std::vector<uint32_t> m_offsets;
};

} // namespace zzip
