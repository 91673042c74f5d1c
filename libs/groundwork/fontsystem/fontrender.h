#pragma once

#include "groundwork/core/refcount.h"
#include "groundwork/fontsystem/fontmanager.h"
#include "groundwork/fontsystem/freetype.h"
#include "groundwork/value/rect.h"

#include <cstdint>

class Bitmap;

// The colour handed to glyph drawing, in the bitmap's byte order.
struct Pixel {
    uint8_t b { 0 };
    uint8_t g { 0 };
    uint8_t r { 0 };
    uint8_t a { 0 };
};

// Draws strings of UCS-4 codes into a bitmap at a 26.6 pen position, with a
// colour, a clip rectangle and one of three modes. Main thread only.
class FontRender {
public:
    enum RenderMode {
        // Each covered pixel gets the colour with the coverage as alpha.
        RENDER_ANTIALIASED = 0,
        // Each covered pixel gets the colour with its alpha scaled by the coverage.
        RENDER_ANTIALIASED_SCALED = 1,
        // One bit per pixel.
        RENDER_MONOCHROME = 2,
    };

    explicit FontRender(CFreeType const& library);
    FontRender(FontRender const&) = default;
    FontRender& operator=(FontRender const&) = default;
    virtual ~FontRender() = default;

    void SetCursor(int x, int y)
    {
        m_penX = x;
        m_penY = y;
    }
    void SetCursorX(int x) { m_penX = x; }
    void SetCursorY(int y) { m_penY = y; }
    [[nodiscard]] int GetCursorX() const { return m_penX; }
    [[nodiscard]] int GetCursorY() const { return m_penY; }
    void SetBaseline(int pixels) { m_baseline = pixels; }
    void SetRenderMode(RenderMode mode) { m_mode = mode; }
    void _SetClipRect(CRect const& clip) { m_clip = clip; }

    // Sets the face's pixel size and empties the clip.
    void SetCharacterSize(SmartPointer<FontManager::Font> font, int width, int height, int, int);
    [[nodiscard]] int GetVerticalBearing(CRect& rect) const { return -rect.top; }

    // The box of the text (length 0: all of it) in pixels: left 0, top the
    // lowest glyph bottom, right the widest line, bottom the highest glyph
    // top. With `inkEnd` the last glyph counts to its ink, not its advance.
    void GetStringBoundingBox(SmartPointer<FontManager::Font> const& font, int const* text, CRect& box, int length, bool inkEnd);

    void RenderCharacter(SmartPointer<FontManager::Font>& font, int code, int previous, Bitmap* target, Pixel const& pixel);
    void ReverseRenderCharacter(SmartPointer<FontManager::Font>& font, int code, int next, Bitmap* target, Pixel const& pixel);
    // Draw the text (length 0: all of it) from the pen, forwards or, right
    // aligned, backwards from it; the pen is left where it was.
    void RenderString(SmartPointer<FontManager::Font>& font, int const* text, Bitmap* target, Pixel const& pixel,
        CRect const& clip, int length);
    void RightRenderString(SmartPointer<FontManager::Font>& font, int const* text, Bitmap* target, Pixel const& pixel,
        CRect const& clip, int length);
    // The second drawing path: each glyph of the text (up to its terminator,
    // line ends and tabs skipped) loaded and rasterised afresh, never from
    // the glyph cache, and drawn with its top-left line at (x, y) in pixels
    // inside the area of `width` x `height` there; a glyph that would pass
    // the area's right edge ends the text. `x` is left after the last glyph
    // drawn, `y` stays. The mode and the pen of the object stay as they were.
    void NewRenderText(SmartPointer<FontManager::Font> font, Bitmap* target, int const* text, int16_t& x, int16_t& y,
        int32_t width, int32_t height, int32_t, Pixel const& pixel);
    // Copies one rasterised glyph placed at (x, y) from the pen in pixels.
    void RenderToSysBm(Bitmap* target, FontManager::RenderedGlyph const& glyph, int x, int y, Pixel const& pixel);

    // Rasterised glyphs come from the face's bounded cache; without it every
    // glyph is copied, shifted and rasterised through FreeType again.
    void SetRenderedGlyphCache(bool enabled) { m_useRenderedCache = enabled; }

private:
    // The glyph's coverage at a pen fraction (1/64 pixel): from the font's cache, or
    // rasterised into the scratch glyph, which the next call overwrites.
    FontManager::RenderedGlyph const* RenderedAt(SmartPointer<FontManager::Font>& font, int code, int fraction);
    bool DrawGlyph(SmartPointer<FontManager::Font>& font, int code, Bitmap* target, Pixel const& pixel);
    void PrepareClip(Bitmap* target, CRect const& clip);

    CFreeType m_library;
    int m_penX { 0 };
    int m_penY { 0 };
    int m_charWidth { 0 };
    int m_charHeight { 0 };
    int m_baseline { 0 };
    CRect m_clip;
    RenderMode m_mode { RENDER_ANTIALIASED };
    bool m_useRenderedCache { true };
    // The uncached path's glyph, kept between the rasterising and the copy.
    FontManager::RenderedGlyph m_scratch;
};
