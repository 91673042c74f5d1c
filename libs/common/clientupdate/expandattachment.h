#pragma once

#include <cstdint>
#include <memory>

enum class ExpandResult {
    Ok,
    // The expanded size is 0, above the caller's limit, or above eight times
    // the attachment: refused before anything is allocated.
    BadSize,
    NoMemory,
    BadData,
};

// Expands an LZSS-compressed attachment of an application-server answer into
// `out` (`outSize` bytes), asking the stream for its expanded size first.
ExpandResult ExpandAttachment(
    uint8_t const* data, uint32_t size, uint32_t limit, std::unique_ptr<uint8_t[]>& out, uint32_t& outSize);
