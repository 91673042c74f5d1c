#pragma once

#include "groundwork/gui/controlbase.h"

#include <memory>
#include <string>

class Bitmap;
class SliderEx;

// A read-only multi-line text: SetText renders the whole text once, wrapped
// by the font, into a bitmap of its own, and the control shows a window of
// it that a vertical scroll bar along its right edge moves pixel by pixel.
// The scroll range is in bitmap rows (0 to bitmap height − 1, page = the
// control's height); the bar shows only while the bitmap is taller than the
// control, and keeps its place over a new text while it stays shown. The
// wheel scrolls only while the text view has the window's focus.
class TextView : public CControlBase {
public:
    using CControlBase::Create;
    TextView();
    ~TextView() override;

    int32_t SetPos(int32_t x, int32_t y) override;
    int32_t SetSize(int32_t w, int32_t h) override;
    int32_t SetParent(int32_t id, CWindowBase* window) override;
    int32_t GuiMsgHandler(int32_t msg, intptr_t a, intptr_t b, intptr_t c, void* p) override;
    void Draw(int32_t x, int32_t y) override;
    void Invalidate() override;
    // False without a font, and (logged) when the text has no width left
    // beside the bar or its bitmap cannot be made; the view then shows
    // nothing until a text renders.
    bool SetText(char const* text) override { return SetText(std::string(text ? text : "")); }
    bool SetText(std::string const& text) override;

    int32_t Create(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sliderWidth,
        int32_t sliderButtonSize, int32_t flags);
    // Valid while the view lives; null before Create.
    [[nodiscard]] SliderEx* GetSlider() const { return m_slider.get(); }
    [[nodiscard]] int32_t GetBitmapHeight() const;

private:
    void UpdateSlider();
    void DestroyBitmap();

    std::unique_ptr<SliderEx> m_slider;
    int32_t m_sliderWidth { 0 };
    // Owned; released through the bitmap manager.
    Bitmap* m_bitmap { nullptr };
};
