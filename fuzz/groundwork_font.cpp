// Font files from memory, then a fixed text drawn and measured every way.
#include "groundwork/fontsystem/fontmanager.h"
#include "groundwork/fontsystem/truetypefont.h"
#include "groundwork/render/bitmapmanager.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// Loads the input as a font face at size 14, then draws, measures and breaks one text that mixes
// kerning pairs, a tab, a line break and multi-byte UTF-8. Empty input and input above 1 MiB are
// skipped.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    // The copy is deleted here only if LoadFont gives no face; after a success this function must
    // not free it.
    char* buffer = new char[size];
    std::memcpy(buffer, data, size);
    FontManager& manager = FontManager::Instance();
    SmartPointer<FontManager::Font> face = manager.LoadFont(buffer, int(size), "fuzz", 14, 0);
    if (!face) {
        delete[] buffer;
        return 0;
    }
    {
        // The inner scope destroys the font before its face is detached from the manager.
        TrueTypeFont font(14);
        if (font.LoadFace(face)) {
            Bitmap* target = BitmapManager::Instance().Create(96, 48);
            TRGBA colour(200, 100, 50, 255);
            char const* text = "Wave AVA\tfi\xC3\xA9\n\xE2\x82\xAC 12,50 Spieler und Tische";
            for (int32_t flags : { 0, TEXT_SINGLELINE, TEXT_CENTER | TEXT_VCENTER, TEXT_RIGHT, TEXT_SINGLELINE | TEXT_RIGHT })
                font.Text(target, text, int16_t(-3), int16_t(2), 90, 40, &colour, nullptr, flags);
            font.GetTextWidth(text, 60, -1, 0);
            font.GetTextHeight(text, 60, -1, 0);
            std::string copy = text;
            std::vector<std::string> lines;
            font.DoLineBreak(copy, lines, 50);
            BitmapManager::Instance().Destroy(target);
        }
    }
    manager.Detach(face);
    return 0;
}
