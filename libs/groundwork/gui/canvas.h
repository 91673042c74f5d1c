#pragma once

#include "groundwork/gui/controlbase.h"

class Bitmap;

// A plain drawing surface showing one bitmap that its owner draws into.
// It neither takes input nor reports the mouse.
class Canvas : public CControlBase {
public:
    using CControlBase::Create;
    Canvas() = default;
    ~Canvas() override = default;

    int32_t GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p) override;
    void Draw(int32_t x, int32_t y) override;
    int32_t SetDefault() override { return 1; }

    int32_t Create(int32_t x, int32_t y, int32_t w, int32_t h);
    int32_t Create(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);
    // Not owned; no redraw (the owner invalidates).
    void SetBitmap(Bitmap* bitmap) { m_bitmap = bitmap; }
    [[nodiscard]] Bitmap* GetBitmap() const { return m_bitmap; }
    using CControlBase::SetBitmap;

private:
    Bitmap* m_bitmap { nullptr };
};
