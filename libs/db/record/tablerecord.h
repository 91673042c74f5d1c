#pragma once

#include "db/record/c2dbtable.h"

#include <cstddef>
#include <cstdint>

namespace db {

constexpr size_t kTableRecordSize = 196;

// Reads and writes one 196-byte "c2table.db" record.
void DecodeTable(uint8_t const* bytes, c2dbTable& table);
void EncodeTable(c2dbTable const& table, uint8_t* bytes);

// The erased record that a deleted table leaves in its place.
[[nodiscard]] c2dbTable ErasedTable();

} // namespace db
