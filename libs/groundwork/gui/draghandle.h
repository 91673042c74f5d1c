#pragma once

#include "groundwork/gui/controlbase.h"

// An invisible area of a window by which the user drags the whole window:
// its hit test answers "drag handle" where it lies, and it shows the
// size-all cursor. It never draws and never takes a message.
class DragHandle : public CControlBase {
public:
    using CControlBase::Create;
    DragHandle() = default;

    int32_t Create(int32_t x, int32_t y, int32_t width, int32_t height);
    int32_t GuiMsgHandler(int32_t, intptr_t, intptr_t, intptr_t, void*) override { return 1; }
    void Draw(int32_t, int32_t) override { }
    int32_t HitTest(int32_t x, int32_t y) override;
};
