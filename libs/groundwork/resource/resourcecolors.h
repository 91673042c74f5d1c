#pragma once

#include "groundwork/resource/resourcechunkreader.h"

#include <cstddef>

// The chunk "Colors": "name = colour" adds a text colour of the process
// under the name (at most 31 characters). The colour is a text colour known
// by that name already, else a colour text (see ParseColorText). The text
// colours keep what is added; nothing is held here.
class ResourceColors : public ResourceChunkReader {
public:
    static constexpr size_t kMaxNameLength = 31;

    bool Read(CResData& resources) override;
    void Free() override { }
};
