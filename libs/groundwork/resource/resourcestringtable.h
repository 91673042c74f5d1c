#pragma once

#include "groundwork/resource/firstwinsindex.h"
#include "groundwork/resource/resourcechunkreader.h"
#include "groundwork/resource/resourcenamepool.h"

#include <cstdint>
#include <string>

class ResourceItems;

// The localised strings of a resource file: first the "Strings" chunks of
// the string files named in "StringFiles", then the file's own "Strings"
// chunk, all into the shared string list named after the file. An item is
// "key = id, text[, second text]". A key that the unnamed default list
// already holds is not set, so the default list keeps priority; later
// definitions of a key replace earlier ones. The id of each key is kept
// (first wins) for lookups by number.
class ResourceStringTable : public ResourceChunkReader {
public:
    bool Read(CResData& resources) override;
    void Free() override
    {
        m_pool.Clear();
        m_keys.Clear();
    }

    // The key registered for the id; empty when there is none.
    [[nodiscard]] std::string GetKey(int32_t id) const;

private:
    bool ReadStringFile(std::string const& fileName, std::string const& list);
    bool AddStrings(ResourceItems const& items, std::string const& list);

    ResourceNamePool m_pool;
    // Id to key (pool index).
    FirstWinsIndex<int32_t, uint32_t> m_keys;
};
