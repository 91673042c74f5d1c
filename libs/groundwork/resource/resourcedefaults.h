#pragma once

#include "groundwork/resource/resourcechunkreader.h"

class BitmapClip;

// The chunk "Defaults": the window manager's default font ("Font = font
// name"), caret and check bitmaps ("Caret", "Check" = bitmap name) and the
// four state bitmaps of the close, drop-down and arrow buttons ("Close",
// "Drop", "ArrowUp", "ArrowDown" = four bitmap names). Other keywords are
// ignored. The bitmaps are clips of the resource document, so Free takes
// back from the window manager those it still holds of them: it never keeps
// a clip that is gone.
class ResourceDefaults : public ResourceChunkReader {
public:
    bool Read(CResData& resources) override;
    void Free() override;

private:
    enum Slot { Caret, Check, Close, Drop, ArrowUp, ArrowDown, SlotCount };

    bool ReadItem(CResData& resources, char const* keyword);
    bool ReadFour(CResData& resources, Slot slot);

    // What this document gave the window manager, per slot.
    BitmapClip const* m_given[SlotCount][4] {};
};
