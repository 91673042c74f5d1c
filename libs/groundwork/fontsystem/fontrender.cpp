/*
 * Measures strings and draws them glyph by glyph into a bitmap. A string call sets the clip, walks
 * the codes and hands them on one at a time; the character step converts the code, fetches its
 * coverage through RenderedAt and moves the pen, and RenderToSysBm clips and writes the pixels.
 * The steps share m_penX, m_penY and m_clip: the low six bits of m_penX select the rasterised
 * fraction, the rest the pixel. SetCharacterSize empties the clip, so a clip set by hand has to
 * come after it.
 */
#include "groundwork/fontsystem/fontrender.h"

#include "groundwork/render/bitmap.h"
#include "groundwork/text/characterconvert.h"

#include <algorithm>

namespace {

bool IsLineEnd(int code)
{
    return code == 10 || code == 13;
}

// These codes draw nothing, leave the pen where it is and cut the kerning between their
// neighbours, so a line feed does not start a new line in the drawing methods.
bool IsSkipped(int code)
{
    return code == 10 || code == 13 || code == 9;
}

// The codes to handle: `length` of them, or all up to the terminator for 0,
// never past the terminator.
int CountCodes(int const* text, int length)
{
    int n = 0;
    // The terminator ends the count even when the length goes further: for {65, 66, 0} a length of
    // 5 gives 2, 1 gives 1 and 0 gives 2.
    while (text[n] != 0 && (length <= 0 || n < length))
        ++n;
    return n;
}

} // namespace

FontRender::FontRender(CFreeType const& library)
    : m_library(library)
{
}

void FontRender::SetCharacterSize(SmartPointer<FontManager::Font> font, int width, int height, int, int)
{
    if (font)
        font->SetPixelSizes(width, height);
    m_charWidth = width;
    m_charHeight = height;
    m_clip.SetEmpty();
}

void FontRender::GetStringBoundingBox(
    SmartPointer<FontManager::Font> const& font, int const* text, CRect& box, int length, bool inkEnd)
{
    box.Set(0, 0, 0, 0);
    // Start values for the minimum and maximum; with no glyph measured they come back as top 255
    // and bottom -255.
    int lowest = 255;
    int highest = -255;
    int64_t pen = 0;
    int64_t widest = 0;
    int previous = 0;
    int const n = text ? CountCodes(text, length) : 0;
    CharacterConvert const& convert = CharacterConvert::Instance();
    for (int i = 0; i < n && font; ++i) {
        int const code = convert.Convert2USC4(text[i]);
        if (IsLineEnd(code)) {
            // Rounds the line up to whole pixels: a pen of 64 gives 1, 65 gives 2.
            widest = std::max(widest, (pen + 63) >> 6);
            pen = 0;
            continue;
        }
        FontManager::GlyphBox const glyph = font->GetBoundingBox(code);
        // Both shifts round down: a yMin of -130 gives -3, a yMax of 650 gives 10.
        lowest = std::min(lowest, int(glyph.yMin >> 6));
        highest = std::max(highest, int(glyph.yMax >> 6));
        bool const last = i == n - 1;
        // A closing space has no ink, so it still counts its advance; with its xMax the width of
        // the space would be lost.
        pen += last && inkEnd && code != 32 ? glyph.xMax : font->GetGlyphAdvance(code);
        if (previous != 0)
            pen += font->GetKerning(code, previous);
        previous = code;
    }
    widest = std::max(widest, (pen + 63) >> 6);
    box.Set(0, lowest, int32_t(std::clamp<int64_t>(widest, INT32_MIN, INT32_MAX)), highest);
}

FontManager::RenderedGlyph const* FontRender::RenderedAt(SmartPointer<FontManager::Font>& font, int code, int fraction)
{
    bool const monochrome = m_mode == RENDER_MONOCHROME;
    if (m_useRenderedCache)
        return font->GetRenderedGlyph(code, fraction, monochrome);
    if (FontManager::Font::Rasterise(font->LoadGlyph(code), fraction, monochrome, m_scratch))
        return &m_scratch;
    return nullptr;
}

bool FontRender::DrawGlyph(SmartPointer<FontManager::Font>& font, int code, Bitmap* target, Pixel const& pixel)
{
    // The fraction also works left of zero: a pen of -10 gives 54 here and pixel -1 in
    // RenderToSysBm, and -64 + 54 is -10 again.
    FontManager::RenderedGlyph const* rendered = RenderedAt(font, code, m_penX & 63);
    if (!rendered)
        return false;
    // Bitmap rows grow downwards while top grows upwards from the baseline: m_baseline 12 and top
    // 9 put the first row 4 below the pen.
    RenderToSysBm(target, *rendered, rendered->left, m_baseline - rendered->top + 1, pixel);
    return true;
}

void FontRender::RenderCharacter(
    SmartPointer<FontManager::Font>& font, int code, int previous, Bitmap* target, Pixel const& pixel)
{
    if (!font || (m_mode != RENDER_ANTIALIASED && m_mode != RENDER_ANTIALIASED_SCALED && m_mode != RENDER_MONOCHROME))
        return;
    CharacterConvert const& convert = CharacterConvert::Instance();
    code = convert.Convert2USC4(code);
    previous = convert.Convert2USC4(previous);
    if (!font->LoadGlyph(code))
        return;
    // The shift takes the pen's fraction before the kerning moves it, as the
    // glyphs have always been placed.
    FontManager::RenderedGlyph const* rendered = RenderedAt(font, code, m_penX & 63);
    // Kerning has to move the pen before the copy, which reads the whole pixels from m_penX: pen
    // 100 with kerning -40 draws the glyph shifted by 36 at pixel 0.
    m_penX += font->GetKerning(code, previous);
    if (rendered)
        RenderToSysBm(target, *rendered, rendered->left, m_baseline - rendered->top + 1, pixel);
    m_penX += font->GetGlyphAdvance(code);
}

void FontRender::ReverseRenderCharacter(
    SmartPointer<FontManager::Font>& font, int code, int next, Bitmap* target, Pixel const& pixel)
{
    if (!font || (m_mode != RENDER_ANTIALIASED && m_mode != RENDER_ANTIALIASED_SCALED && m_mode != RENDER_MONOCHROME))
        return;
    CharacterConvert const& convert = CharacterConvert::Instance();
    code = convert.Convert2USC4(code);
    next = convert.Convert2USC4(next);
    if (!font->LoadGlyph(code))
        return;
    // Undoes the forward steps, so that the pen ends at this glyph's origin: from 1000, advance
    // 600 and kerning -20 lead to 420, and 420 + 600 - 20 is 1000 again. Here the fraction is
    // taken after both moves.
    m_penX -= font->GetGlyphAdvance(code);
    m_penX -= font->GetKerning(next, code);
    DrawGlyph(font, code, target, pixel);
}

void FontRender::PrepareClip(Bitmap* target, CRect const& clip)
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = target ? target->GetWidth() : 0;
    int32_t bottom = target ? target->GetHeight() : 0;
    // An empty clip stands for the whole bitmap; another one is cut to it, so (-5, 10, 200, 30) on
    // a 100 x 50 bitmap becomes (0, 10, 100, 30).
    if (!clip.IsEmpty()) {
        left = std::max(left, clip.left);
        top = std::max(top, clip.top);
        right = std::min(right, clip.right);
        bottom = std::min(bottom, clip.bottom);
    }
    if (right <= left || bottom <= top)
        m_clip.SetEmpty();
    else
        m_clip.Set(left, top, right, bottom);
}

void FontRender::RenderString(SmartPointer<FontManager::Font>& font, int const* text, Bitmap* target,
    Pixel const& pixel, CRect const& clip, int length)
{
    if (!text || !target)
        return;
    int const savedX = m_penX;
    int const savedY = m_penY;
    PrepareClip(target, clip);
    int const n = CountCodes(text, length);
    int previous = 0;
    for (int i = 0; i < n; ++i) {
        if (IsSkipped(text[i])) {
            previous = 0;
            continue;
        }
        RenderCharacter(font, text[i], previous, target, pixel);
        previous = text[i];
    }
    m_clip.SetEmpty();
    m_penX = savedX;
    m_penY = savedY;
}

void FontRender::RightRenderString(SmartPointer<FontManager::Font>& font, int const* text, Bitmap* target,
    Pixel const& pixel, CRect const& clip, int length)
{
    if (!text || !target)
        return;
    int const savedX = m_penX;
    int const savedY = m_penY;
    PrepareClip(target, clip);
    int const n = CountCodes(text, length);
    int next = 0;
    // The last code goes first, from the right end; a drawn code then serves as the right-hand
    // neighbour in the kerning of the one before it.
    for (int i = n - 1; i >= 0; --i) {
        if (IsSkipped(text[i])) {
            next = 0;
            continue;
        }
        ReverseRenderCharacter(font, text[i], next, target, pixel);
        next = text[i];
    }
    m_clip.SetEmpty();
    m_penX = savedX;
    m_penY = savedY;
}

void FontRender::NewRenderText(SmartPointer<FontManager::Font> font, Bitmap* target, int const* text, int16_t& x,
    int16_t& y, int32_t width, int32_t height, int32_t, Pixel const& pixel)
{
    // An area without width or height has to stop here, because PrepareClip would take its empty
    // rectangle for the whole bitmap.
    if (!font || !target || !text || width <= 0 || height <= 0)
        return;
    int const savedX = m_penX;
    int const savedY = m_penY;
    CRect const savedClip = m_clip;
    PrepareClip(target, CRect(x, y, x + width, y + height));
    CharacterConvert const& convert = CharacterConvert::Instance();
    int64_t pen = int64_t(x) << 6;
    int64_t const right = int64_t(x) + width;
    int const baseline = y + (font->GetBoundingBox('M').yMax >> 6);
    int previous = 0;
    for (int i = 0; text[i] != 0; ++i) {
        int const code = convert.Convert2USC4(text[i]);
        if (IsSkipped(code)) {
            previous = 0;
            continue;
        }
        FontManager::RenderedGlyph glyph;
        if (!FontManager::Font::Rasterise(font->LoadGlyph(code), int(pen & 63), m_mode == RENDER_MONOCHROME, glyph))
            continue;
        int64_t const kerned = pen + font->GetKerning(code, previous);
        int64_t const next = kerned + font->GetGlyphAdvance(code);
        // The advance is rounded up before the test: with the right edge at 100, a pen of 6400
        // still fits and 6401 ends the text.
        if ((next + 63) >> 6 > right)
            break;
        // RenderToSysBm reads the pen from the object, so the local one is lent to it; the row is
        // already absolute in the baseline, hence the 0.
        m_penX = int(kerned);
        m_penY = 0;
        RenderToSysBm(target, glyph, glyph.left, baseline - glyph.top + 1, pixel);
        pen = next;
        previous = code;
    }
    x = int16_t(std::clamp<int64_t>((pen + 63) >> 6, INT16_MIN, INT16_MAX));
    m_penX = savedX;
    m_penY = savedY;
    m_clip = savedClip;
}

void FontRender::RenderToSysBm(Bitmap* target, FontManager::RenderedGlyph const& glyph, int x, int y, Pixel const& pixel)
{
    if (!target || !target->GetImage())
        return;
    // A glyph that would start left of or above the first pixel moves there.
    int64_t const startX = std::max<int64_t>(int64_t(m_penX >> 6) + x, 0);
    int64_t const startY = std::max<int64_t>(int64_t(m_penY >> 6) + y, 0);
    int64_t const left = std::max<int64_t>({ startX, m_clip.left, 0 });
    int64_t const top = std::max<int64_t>({ startY, m_clip.top, 0 });
    int64_t const right = std::min<int64_t>({ startX + glyph.width, m_clip.right, target->GetWidth() });
    int64_t const bottom = std::min<int64_t>({ startY + glyph.rows, m_clip.bottom, target->GetHeight() });
    if (right <= left || bottom <= top)
        return;
    int const width = target->GetWidth();
    Rgba* image = target->GetImage();
    // Coverage columns cut off at the left: a glyph starting at 5 with the clip at 8 skips 3.
    int64_t const cutLeft = left - startX;
    int64_t const count = right - left;
    RenderMode const mode = m_mode;
    Rgba const full(pixel.r, pixel.g, pixel.b, pixel.a);
    for (int64_t row = top; row < bottom; ++row) {
        uint8_t const* source = glyph.buffer.data() + size_t(glyph.pitch) * size_t(row - startY);
        Rgba* to = image + size_t(row) * size_t(width) + size_t(left);
        if (mode == RENDER_MONOCHROME) {
            for (int64_t i = 0; i < count; ++i) {
                int64_t const at = cutLeft + i;
                // Column 10, for example, is bit 0x20 of byte 1.
                if (source[at >> 3] & (0x80 >> (at & 7)))
                    to[i] = full;
            }
            continue;
        }
        uint8_t const* coverage = source + cutLeft;
        for (int64_t i = 0; i < count; ++i) {
            uint8_t const c = coverage[i];
            if (c == 0)
                continue;
            // The pixel is replaced, not blended with what is there. Coverage 128 with a colour
            // alpha of 200 writes alpha 128 in the plain mode and 200 * 128 >> 8 = 100 in the
            // scaled one.
            if (c == 255)
                to[i] = full;
            else
                to[i] = Rgba(pixel.r, pixel.g, pixel.b, mode == RENDER_ANTIALIASED ? c : uint8_t((pixel.a * c) >> 8));
        }
    }
}
