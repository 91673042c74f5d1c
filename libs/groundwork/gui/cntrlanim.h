#pragma once

#include "groundwork/core/tick.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Bitmap;
class BitmapClip;

// A frame animation of a control's state slot: frames cut from one sheet,
// stepped by the control's timer every `delay` milliseconds. The frames are
// owned (released through the bitmap manager); controls only point at it.
class TCntrlAnim {
public:
    TCntrlAnim() = default;
    ~TCntrlAnim();
    TCntrlAnim(TCntrlAnim const&) = delete;
    TCntrlAnim& operator=(TCntrlAnim const&) = delete;

    // Takes the clip; null is ignored.
    void Append(BitmapClip* frame);
    [[nodiscard]] int32_t Count() const { return static_cast<int32_t>(m_frames.size()); }
    // The frame under the cursor, null when the cursor is past the end.
    [[nodiscard]] BitmapClip const* Current() const;
    [[nodiscard]] BitmapClip const* Frame(int32_t index) const;
    // -1 .. Count(); Count() means past the end.
    [[nodiscard]] int32_t Index() const { return m_index; }
    void SetIndex(int32_t index) { m_index = index; }
    void Rewind() { m_index = 0; }

    uint32_t delay { 20 };

private:
    std::vector<BitmapClip*> m_frames;
    int32_t m_index { 0 };
};

// Cuts a sheet of equal frames row by row, left to right. A count of 0 means
// columns x rows, 0 rows means no row limit, 0 columns means the count in one
// row. Only frames that lie wholly inside the sheet are taken. Null when no
// frame results.
[[nodiscard]] std::unique_ptr<TCntrlAnim> CreateCntrlAnim(
    Bitmap const* sheet, int32_t frameWidth, int32_t frameHeight, int32_t count, int32_t columns, int32_t rows);
// The same over a clip of a sheet (the resource loader holds clips).
[[nodiscard]] std::unique_ptr<TCntrlAnim> CreateCntrlAnim(
    BitmapClip const* sheet, int32_t frameWidth, int32_t frameHeight, int32_t count, int32_t columns, int32_t rows);

// One next-line entry of an anim line: the line to continue with ("End"
// ends the sequence) and six global-variable numbers (0: none).
struct TAnimNextLine {
    std::string name;
    int32_t mustBeSet { 0 };
    int32_t mustBeClear { 0 };
    int32_t preferIfSet { 0 };
    int32_t preferIfClear { 0 };
    int32_t setOnChoice { 0 };
    int32_t clearOnChoice { 0 };
};

// One scripted sequence of a slot: wait, play the animation once, wait, go
// on with a next line. Names are copies, so the caller's texts may go.
struct TAnimLine {
    int32_t step { 0 };
    Tick start { true };
    uint32_t wait { 0 };
    std::string name;
    int32_t waitUntilSet { 0 };
    int32_t waitUntilClear { 0 };
    int32_t setOnStart { 0 };
    int32_t clearOnStart { 0 };
    uint32_t preMin { 0 };
    uint32_t preMax { 0 };
    // Not owned.
    TCntrlAnim* anim { nullptr };
    uint32_t postMin { 0 };
    uint32_t postMax { 0 };
    std::vector<TAnimNextLine> next;
};

// The anim lines of one slot; copies of a control share it, and the last
// one to go releases it.
using TAnimLineList = std::vector<std::unique_ptr<TAnimLine>>;
