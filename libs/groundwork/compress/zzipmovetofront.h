#pragma once

#include <cstdint>

namespace zzip {

// Move-to-front that promotes a byte to the second place only; a byte found
// in the second place takes the first unless the previous symbol was 0.
// Both directions work in place (each byte becomes its symbol or back).
void MoveToFront(uint8_t* data, uint32_t length);
void UndoMoveToFront(uint8_t* data, uint32_t length);

} // namespace zzip
