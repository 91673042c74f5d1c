#pragma once

#include <cstdint>

namespace zzip {

// The filters that keep the length of the data; all work in place.

// The thirteen-channel filter of sampled data with the recognised header:
// from 0x910 on, the data becomes the differences to the byte 13 earlier,
// channel by channel. `scratch` holds `length` bytes.
bool HasChannelHeader(uint8_t const* data, uint32_t length);
void SplitChannels(uint8_t* data, uint32_t length, uint8_t* scratch);
void JoinChannels(uint8_t* data, uint32_t length, uint8_t* scratch);

// Undoes difference filter `mode` (1 to 5): byte or 16-bit sample
// differences at a distance of 1, 2 or 3 bytes or 1 or 2 samples, from the
// fifth byte on.
void UndoDifferences(uint8_t* data, uint32_t length, uint32_t mode);

// Makes the relative targets of x86 calls (0xE8 and four bytes) absolute, or back.
void AbsoluteCalls(uint8_t* data, uint32_t length);
void RelativeCalls(uint8_t* data, uint32_t length);

} // namespace zzip
