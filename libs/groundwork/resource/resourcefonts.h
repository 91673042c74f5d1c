#pragma once

#include "groundwork/resource/resourcechunkreader.h"

#include <cstddef>

// The chunk "Fonts": "name = file[, size[, line advance]]" loads the file
// into the process's font cache under the name (at most 31 characters).
// TrueType files ("ttf", "tbf") take the size in pixels, 8 when it is not a
// number, and the pixels from one wrapped line to the next, the size when
// missing or outside 1 to 1000; other files size 0. Whether the cache could
// load the file is not this reader's
// concern: the font is looked up by name when a control needs it. Nothing is
// kept here; the cache keeps the fonts until it is cleared at exit.
class ResourceFonts : public ResourceChunkReader {
public:
    static constexpr size_t kMaxNameLength = 31;
    static constexpr int kDefaultSize = 8;
    static constexpr int kMaxLineAdvance = 1000;

    bool Read(CResData& resources) override;
    void Free() override { }
};
