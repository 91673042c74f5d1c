#pragma once

#include <cstddef>

namespace platform {

// Working memory for large arrays read in random order (the links of an
// inverse block sort): blocks of a few megabytes get large pages where the
// system offers them, which spares most address-translation misses. The
// contents start undefined.
class LargeBlock {
public:
    explicit LargeBlock(size_t bytes);
    ~LargeBlock();
    LargeBlock(LargeBlock const&) = delete;
    LargeBlock& operator=(LargeBlock const&) = delete;

    // Null when the memory could not be obtained.
    [[nodiscard]] void* Data() const { return m_data; }

private:
    void* m_data { nullptr };
    size_t m_mapped { 0 }; // bytes of an own mapping, 0 for heap memory
};

} // namespace platform
