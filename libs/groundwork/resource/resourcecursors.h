#pragma once

#include "groundwork/resource/resourcechunkreader.h"

// The chunk "Cursors": handed to the cursor manager, which keeps the cursors
// (and clones of their clips) for the process, so nothing stays with the
// document. Never fails.
class ResourceCursors : public ResourceChunkReader {
public:
    bool Read(CResData& resources) override;
    void Free() override { }
};
