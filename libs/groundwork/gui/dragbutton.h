#pragma once

#include "groundwork/gui/button.h"

// A button that stays pressed while the left mouse button is held, even once
// the pointer has left it: the thumb of the scroll bars, which follow the
// pointer while it is pressed. Only mouse messages act. While the button is
// held down inside it repeats notification 1 on every mouse message; a
// release inside sends 2, a release outside sends nothing. With a bitmap
// (CNTRL_HASBITMAP without CNTRL_BTNTRANSCLICK) a transparent pixel of the
// normal bitmap does not count as inside.
class CDragbutton : public CButton {
public:
    using CButton::Create;
    CDragbutton() = default;

    int32_t Create(
        int32_t id, char const* text, int32_t x, int32_t y, int32_t w, int32_t h, SpecialKey hotkey, int32_t flags);
    int32_t GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p) override;

private:
    [[nodiscard]] bool IsInside(int32_t x, int32_t y) const;
};
