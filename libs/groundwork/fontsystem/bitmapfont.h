#pragma once

#include "groundwork/container/llist.h"

#include <cstdint>
#include <string>

class Bitmap;
class CResData;
struct POINT;

// Text drawn with glyphs cut out of one picture, described by an item of a
// resource document's "Data" chunk. No kerning and no word wrap: 8-bit text
// byte by byte, a new line at every LF. Several rows of the glyph set may lie
// below each other in the picture; the caller picks the row. Not copied: its
// list owns the character objects.
class CBitmapFont {
public:
    // One glyph of the picture and the characters that share it.
    class CBitmapCharacter {
    public:
        CBitmapCharacter() = default;
        virtual ~CBitmapCharacter() = default;

        std::string characters;
        uint32_t x { 0 };
        uint32_t y { 0 };
        uint8_t width { 0 };
        uint8_t height { 0 };
    };

    CBitmapFont() = default;
    CBitmapFont(CBitmapFont const&) = delete;
    CBitmapFont& operator=(CBitmapFont const&) = delete;
    virtual ~CBitmapFont();

    // Reads the item `name` of the document's "Data" chunk and loads its
    // picture; 1, or 0 after logging. Orientation 1 right-aligns each line in
    // the width given to Print, 2 centres it, anything else left-aligns.
    int32_t Create(char const* name, CResData* resources, uint32_t orientation);
    // Prints from the position, each line `lineGap` pixels below the glyph
    // height from the one before, with glyphs of picture row `row`. Bytes
    // without a glyph are skipped.
    void Print(Bitmap* target, POINT* position, uint32_t width, uint32_t lineGap, char* text, uint32_t row);
    void SetPrintOrientation(uint32_t orientation) { m_orientation = orientation; }
    // Deletes the characters and releases the picture. Always 1.
    int32_t Destroy();

    [[nodiscard]] uint32_t GetHeight() const { return m_height; }
    [[nodiscard]] uint32_t GetSpacing() const { return m_spacing; }
    [[nodiscard]] Bitmap const* GetPicture() const { return m_picture; }

protected:
    // The first character object that holds the byte; null when none does.
    CBitmapCharacter* GetCharacter(char character);
    // Prints a list of character objects as one line.
    void PrintLine(Bitmap* target, POINT const* position, uint32_t width, CLList* line, uint32_t row);

private:
    CLList m_characters;
    Bitmap* m_picture { nullptr };
    uint32_t m_height { 0 };
    uint32_t m_spacing { 0 };
    uint32_t m_orientation { 0 };
};
