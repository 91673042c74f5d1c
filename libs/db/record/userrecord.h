#pragma once

#include "db/record/c2dbuser.h"

#include <cstddef>
#include <cstdint>

namespace db {

// The record layouts "c2user.db" has had. A file holds records of one
// layout, told by its size: a multiple of 2104 bytes is current, else of
// 2088 or 1984 (in this order) that older layout; anything else the oldest.
enum class UserLayout : uint32_t { Current = 2104, V27 = 2088, V26 = 1984, Oldest = 1856 };

[[nodiscard]] UserLayout UserLayoutForSize(uint64_t size);
[[nodiscard]] constexpr size_t UserRecordSize(UserLayout layout) { return static_cast<size_t>(layout); }

// Reads one record of `layout` from exactly UserRecordSize(layout) bytes,
// converting an older one to the current form; never fails.
void DecodeUser(uint8_t const* bytes, UserLayout layout, c2dbUser& user);
// Writes the record in the current layout (2104 bytes).
void EncodeUser(c2dbUser const& user, uint8_t* bytes);

} // namespace db
