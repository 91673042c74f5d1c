#pragma once

#include "groundwork/gui/guivocabulary.h"
#include "groundwork/render/trgba.h"

#include <cstdint>
#include <string>
#include <vector>

class Bitmap;
class CControlBase;
class CFont;

// The cached rendering of a control's text: drawn into a bitmap of the text
// box once and blitted every frame; drawn again only when something that
// shapes the pixels changes (text, colour, box size, font, mode flags,
// overflow rule, ellipsis part) or while the translator overlay shows its
// dialog. A text that does not fit under the ellipsis rule keeps its head and
// loses the end of its middle to "...".
// The drawing mode of a control's layout flags; a control passes only the
// flags it honours.
[[nodiscard]] constexpr int32_t TextModeOfFlags(int32_t flags)
{
    return (flags & CNTRL_NOWORDWRAP ? 1 : 0) | (flags & CNTRL_CENTERH ? 2 : 0) | (flags & CNTRL_CENTERV ? 4 : 0)
        | (flags & CNTRL_RIGHTJUSTIFIED ? 8 : 0);
}

class FontDrawingCache {
public:
    FontDrawingCache() = default;
    virtual ~FontDrawingCache();
    // Each copy renders its own bitmap.
    FontDrawingCache(FontDrawingCache const&) { }
    FontDrawingCache& operator=(FontDrawingCache const&) { return *this; }

    // Mode bits: 1 no word wrap, 2 centre horizontally, 4 centre vertically,
    // 8 right-justified. The control must not be null. `opacity` (1 to 255)
    // fades the drawn text, not the cached rendering.
    void DrawControlText(
        CControlBase* control, int32_t x, int32_t y, int32_t width, int32_t height, int32_t mode, int opacity = 255);
    // The same for a 0-terminated UCS-4 text.
    void Draw(
        CControlBase* control, int const* text, int32_t x, int32_t y, int32_t width, int32_t height, int32_t mode);

    // What the last rendering showed (UCS-4, without the terminating 0).
    [[nodiscard]] std::vector<int> const& DisplayText() const { return m_display; }
    [[nodiscard]] int32_t RenderCount() const { return m_renders; }
    [[nodiscard]] Bitmap const* GetBitmap() const { return m_bitmap; }

    // Shortens `text` (UCS-4, no terminator) to `width` pixels in the font,
    // keeping `head` characters and cutting at most `middle` (-1: all) after them.
    static void FitEllipsis(std::vector<int>& text, CFont* font, int32_t width, int head, int middle);

private:
    bool IsCurrent(CControlBase* control, int32_t width, int32_t height, int32_t mode) const;
    void Paint(CControlBase* control, int32_t x, int32_t y, int32_t width, int32_t height, int32_t mode, bool stale,
        int opacity = 255);

    std::string m_utf8;
    bool m_haveUtf8 { false };
    std::vector<int> m_source;
    std::vector<int> m_display;
    TRGBA m_colour { 0, 0, 0, 255 };
    CFont* m_font { nullptr };
    int32_t m_mode { 0 };
    int m_overflow { 0 };
    int m_head { 0 };
    int m_middle { -1 };
    Bitmap* m_bitmap { nullptr };
    int32_t m_width { -1 };
    int32_t m_height { -1 };
    int32_t m_renders { 0 };
};
