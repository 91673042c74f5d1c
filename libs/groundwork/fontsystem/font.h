#pragma once

#include "groundwork/render/trgba.h"

#include <cstdint>
#include <string>
#include <vector>

class Bitmap;

// What Text reports besides its result.
struct TTextInfo {
    // Where the pen stands after drawing.
    int16_t x { 0 };
    int16_t y { 0 };
    // The box of the whole text.
    int16_t width { 0 };
    int16_t height { 0 };
    int16_t width2 { 0 };
};

// Flags of Text, GetTextWidth and GetTextHeight; other bits are ignored.
constexpr int32_t TEXT_SINGLELINE = 1;
constexpr int32_t TEXT_CENTER = 2;
// Only when h is not -1.
constexpr int32_t TEXT_VCENTER = 4;
constexpr int32_t TEXT_RIGHT = 8;

// The font of every text the GUI draws. Counted: whoever keeps a font calls
// _Increment and, when _Decrement reaches 0, deletes it.
class CFont {
public:
    CFont() = default;
    CFont(CFont const&) = default;
    CFont& operator=(CFont const&) = default;
    virtual ~CFont() = default;

    // Opens the font file at the size given at construction; 1 or 0.
    virtual int32_t Load(char const* fileName, int16_t unused) = 0;
    virtual int32_t CreateColor(TRGBA colour) = 0;
    // Draws 0-terminated UCS-4 (or UTF-8) text into the bitmap within
    // (x, y, w, h); height << 16 | width of the whole text's box, 0 without a
    // bitmap.
    virtual uint32_t Text(Bitmap* target, int const* text, int16_t x, int16_t y, int16_t w, int16_t h, TRGBA* colour,
        TTextInfo* info, int32_t flags)
        = 0;
    virtual uint32_t Text(Bitmap* target, char const* text, int16_t x, int16_t y, int16_t w, int16_t h, TRGBA* colour,
        TTextInfo* info, int32_t flags)
        = 0;
    // UTF-8 text broken into the lines that fit `width`.
    virtual int DoLineBreak(std::string& text, std::vector<std::string>& lines, int16_t width) = 0;
    virtual int16_t GetTextWidth(int const* text, int16_t w, int16_t h, int32_t flags) = 0;
    virtual int16_t GetTextWidth(char const* text, int16_t w, int16_t h, int32_t flags) = 0;
    virtual int16_t GetTextHeight(int const* text, int16_t w, int16_t h, int32_t flags) = 0;
    virtual int16_t GetTextHeight(char const* text, int16_t w, int16_t h, int32_t flags) = 0;
    virtual int32_t Free() { return 0; }

    int32_t _Increment() { return ++m_counter; }
    int32_t _Decrement() { return --m_counter; }
    [[nodiscard]] int32_t _GetCounter() const { return m_counter; }

    [[nodiscard]] int16_t GetSize() const { return m_size; }
    [[nodiscard]] int16_t GetWidthOfA() const { return m_widthA; }
    // The cap height: the baseline of the first line.
    [[nodiscard]] int16_t GetCapHeight() const { return m_heightA; }
    [[nodiscard]] int16_t GetLineAdvance() const { return m_lineAdvance; }

protected:
    int16_t m_size { 0 };
    int16_t m_widthA { 0 };
    int16_t m_heightA { 0 };
    int16_t m_reserved { 0 };
    int16_t m_lineAdvance { 0 };
    // The height of a text measured without a width limit.
    int16_t m_unlimitedHeight { 0 };
    int16_t m_unused { 255 };
    int32_t m_counter { 0 };
};
