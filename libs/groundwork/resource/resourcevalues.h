#pragma once

#include "groundwork/resource/firstwinsindex.h"
#include "groundwork/resource/resourcechunkreader.h"

#include <cstdint>

// The chunk "Values": items "name = id, value" of two 32-bit numbers; the
// first value of an id wins.
class ResourceValues : public ResourceChunkReader {
public:
    bool Read(CResData& resources) override;
    void Free() override { m_values.Clear(); }

    [[nodiscard]] bool Get(int32_t id, int32_t& value) const;

private:
    FirstWinsIndex<int32_t, int32_t> m_values;
};
