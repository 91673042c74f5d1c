#pragma once

#include "groundwork/core/refcount.h"
#include "groundwork/fontsystem/font.h"
#include "groundwork/fontsystem/fontmanager.h"
#include "groundwork/fontsystem/fontrender.h"
#include "groundwork/render/trgba.h"
#include "groundwork/value/rect.h"

#include <cstdint>
#include <string>
#include <vector>

// A TrueType font at one pixel size: lays text out on one line or wrapped at
// word boundaries, centred or right-aligned, measures it and draws it.
class TrueTypeFont : public CFont {
public:
    struct FontDesc {
        SmartPointer<FontManager::Font> face;
        int32_t size { 8 };
        TRGBA colour { 255, 255, 255, 255 };
    };

    // `lineAdvance` below 1 steps wrapped lines by the size, the font's
    // usual pitch; a larger one gives a text box room between its lines.
    explicit TrueTypeFont(int32_t size, int32_t lineAdvance = 0);
    TrueTypeFont(TrueTypeFont const&) = default;
    TrueTypeFont& operator=(TrueTypeFont const&) = default;
    ~TrueTypeFont() override = default;

    int32_t Load(char const* fileName, int16_t unused) override;
    int32_t CreateColor(TRGBA colour) override;
    uint32_t Text(Bitmap* target, int const* text, int16_t x, int16_t y, int16_t w, int16_t h, TRGBA* colour,
        TTextInfo* info, int32_t flags) override;
    uint32_t Text(Bitmap* target, char const* text, int16_t x, int16_t y, int16_t w, int16_t h, TRGBA* colour,
        TTextInfo* info, int32_t flags) override;
    int DoLineBreak(std::string& text, std::vector<std::string>& lines, int16_t width) override;
    int16_t GetTextWidth(int const* text, int16_t w, int16_t h, int32_t flags) override;
    int16_t GetTextWidth(char const* text, int16_t w, int16_t h, int32_t flags) override;
    int16_t GetTextHeight(int const* text, int16_t w, int16_t h, int32_t flags) override;
    int16_t GetTextHeight(char const* text, int16_t w, int16_t h, int32_t flags) override;

    // Takes the face of the file at this font's size; false when none opens.
    bool SetFont(char const* fileName);
    // Takes a face opened elsewhere (a font file in memory) and measures it
    // as Load does; 0 for an empty face.
    int32_t LoadFace(SmartPointer<FontManager::Font> face);
    [[nodiscard]] int32_t GetFontSize() const { return m_fontDesc.size; }
    [[nodiscard]] TRGBA const& GetColor() const { return m_fontDesc.colour; }
    // Red, green and blue of the colour; alpha 255.
    void SetColor(TRGBA const& colour);
    [[nodiscard]] CRect GetTextBoundingBox(int const* text);
    [[nodiscard]] CRect GetTextBoundingBox(char const* text);
    [[nodiscard]] SmartPointer<FontManager::Font> const& GetFace() const { return m_fontDesc.face; }
    FontRender& GetRender() { return m_render; }

    // The key of enciphered font files (16 bytes by default: the text and
    // its terminating zero).
    static void SetFontBufferKey(std::string const& key);

private:
    friend class TrueTypeFontTest;

    // Deciphers a font file in place: Blowfish in CBC mode with a zero
    // vector, whole 8-byte blocks from the start (a shorter tail stays).
    static void DecryptFontBuffer(char* buffer, int size);

    static std::vector<int> ToUcs4(char const* text);
    void RenderText(int const* text, Bitmap* target, int x, int y, bool right, int length, CRect const& clip);
    void renderTextNoWordWrapped(Bitmap* target, int const* text, int16_t& x, int16_t& y, int32_t w, int32_t h, int32_t flags);
    void renderTextWordWrapped(Bitmap* target, int const* text, int16_t& x, int16_t& y, int32_t w, int32_t h, int32_t flags);
    int checkLineBreak(int const* text, int width, CRect& box);
    CRect getWordWrapBB(int const* text, int width, int& lines);
    int Measure(int const* text, int length, CRect& box);
    // Reads a whole file into a zeroed buffer rounded up to 4 bytes (array
    // new); null when it cannot be read or is empty.
    static char* LoadFontFile(char const* path, int& size);

    FontDesc m_fontDesc;
    FontRender m_render;
};
