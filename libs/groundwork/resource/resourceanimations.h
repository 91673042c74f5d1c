#pragma once

#include "groundwork/gui/cntrlanim.h"
#include "groundwork/resource/resourcechunkreader.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The chunk "Animations": "name = file, delay, x, y, frame width, frame
// height, frame count, frames per row" cuts the frames out of the file, row
// by row from (x, y), until the count is reached; each shows for `delay`
// milliseconds. Frames per row of 0 put all frames in one row. The
// animations and their frames are held until Free; names keep their case
// and are found without regard to it, the first of a name first.
class ResourceAnimations : public ResourceChunkReader {
public:
    static constexpr size_t kMaxNameLength = 31;

    struct Record {
        std::string name;
        std::unique_ptr<TCntrlAnim> animation;
    };

    bool Read(CResData& resources) override;
    void Free() override { m_records.clear(); }

    // The first animation of that name, or null. Valid until Free.
    [[nodiscard]] TCntrlAnim* Find(char const* name) const;

private:
    bool ReadOne(CResData& resources);

    std::vector<Record> m_records;
};
