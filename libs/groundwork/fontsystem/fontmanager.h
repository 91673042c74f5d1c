#pragma once

#include "groundwork/core/refcount.h"
#include "groundwork/fontsystem/freetype.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct FT_FaceRec_;
struct FT_GlyphRec_;

// The process's opened font faces, each at one pixel size, shared by every
// font that draws with them. Main thread only.
class FontManager {
public:
    // A glyph's control box in 26.6 fixed point.
    struct GlyphBox {
        int32_t xMin { 0 };
        int32_t yMin { 0 };
        int32_t xMax { 0 };
        int32_t yMax { 0 };
    };

    // A glyph rasterised at one pen fraction: rows top to bottom, `pitch`
    // bytes each (8-bit coverage, or 1 bit per pixel from the most
    // significant for monochrome), placed at (left, -top) from the pen.
    struct RenderedGlyph {
        int left { 0 };
        int top { 0 };
        int width { 0 };
        int rows { 0 };
        int pitch { 0 };
        std::vector<uint8_t> buffer;
    };

    // One opened FreeType face at one pixel size, with the glyphs loaded so
    // far (codes 0 to 65534) and a bounded cache of rasterised glyphs.
    class Font : public RefCount {
    public:
        static constexpr int kGlyphCount = 65535;
        // Rasterised glyphs kept per face before the cache starts over.
        static constexpr size_t kRenderedGlyphLimit = 4096;
        // Slots of the direct-mapped cache of kerning pairs.
        static constexpr size_t kKerningSlots = 4096;

        // Takes the face; `library` keeps FreeType alive as long as the face.
        Font(FT_FaceRec_* face, CFreeType const& library);
        // The glyph table and the face belong to this object alone.
        Font(Font const&) = delete;
        Font& operator=(Font const&) = delete;
        virtual ~Font();

        // The glyph of the code, loaded without hinting on first use; null for
        // codes outside 0 .. 65534, codes the face has no glyph for, and
        // glyphs FreeType cannot load (tried again next time).
        FT_GlyphRec_* LoadGlyph(int code);
        int32_t GetGlyphAdvance(int code);
        int32_t GetGlyphVerticalBearing(int code);
        int32_t GetGlyphHotizontalBearingY(int code);
        // All zero without a glyph.
        GlyphBox GetBoundingBox(int code);
        // The horizontal kerning (26.6) of `previous` on the left and `code`
        // on the right; 0 without a previous code, kerning table or glyphs.
        int32_t GetKerning(int code, int previous);
        // The glyph rasterised after a shift right by `fraction` (0 .. 63,
        // 26.6), anti-aliased or monochrome; null without a glyph. Valid until
        // the next call on this face.
        RenderedGlyph const* GetRenderedGlyph(int code, int fraction, bool monochrome);
        // Copies the glyph, shifts the copy right by `fraction` and rasterises
        // it into `out`; false when FreeType fails.
        static bool Rasterise(FT_GlyphRec_* glyph, int fraction, bool monochrome, RenderedGlyph& out);

        void UpdateBaseLine(int baseline);
        [[nodiscard]] int GetBaseLine() const { return m_baseline; }
        [[nodiscard]] int GetVerticalAdvance(int) const { return 0; }
        // The memory the face was opened from; freed (delete[]) with the face.
        void SetFontBuffer(char* buffer) { m_fontBuffer.reset(buffer); }

        [[nodiscard]] std::string const& GetName() const { return m_name; }
        void SetName(std::string name) { m_name = std::move(name); }
        [[nodiscard]] int GetSize() const { return m_size; }
        void SetSize(int size) { m_size = size; }
        // Sets the face's pixel size (FreeType's current size of this face).
        bool SetPixelSizes(int width, int height);

        operator FT_FaceRec_*() const { return m_face; }
        bool operator==(Font const& other) const { return m_name == other.m_name && m_size == other.m_size; }

    private:
        struct Glyph {
            FT_GlyphRec_* glyph { nullptr };
            uint32_t index { 0 };
            GlyphBox box;
            int32_t advance { 0 };
            int32_t verticalBearing { 0 };
            int32_t horizontalBearingY { 0 };
        };
        Glyph const* Record(int code);

        std::string m_name;
        int m_size { 0 };
        FT_FaceRec_* m_face;
        CFreeType m_library;
        int m_baseline { 0 };
        std::unique_ptr<std::unique_ptr<Glyph>[]> m_glyphs;
        std::unique_ptr<char[]> m_fontBuffer;
        std::unordered_map<uint32_t, RenderedGlyph> m_rendered;
        struct KerningSlot {
            // (previous << 16 | code) + 1; 0 marks an empty slot.
            uint32_t key { 0 };
            int32_t value { 0 };
        };
        std::unique_ptr<KerningSlot[]> m_kerning;
        // The pixel size last set, so that setting it again costs nothing.
        int m_pixelWidth { -1 };
        int m_pixelHeight { -1 };
    };

    static FontManager& Instance();

    FontManager(FontManager const&) = delete;
    FontManager& operator=(FontManager const&) = delete;
    virtual ~FontManager();

    // The first face listed under exactly that name and size; empty when none.
    SmartPointer<Font> FindFont(char const* name, int size);
    // The face of the file at that size, opened when needed: from the path as
    // given, else by its file name from the system font folders. The face is
    // listed under the name as given. Empty on failure.
    SmartPointer<Font> LoadFont(char const* fileName, int size, int faceIndex);
    // The same from a font file in memory (array-new); the face takes the
    // buffer on success, the caller keeps it on failure.
    SmartPointer<Font> LoadFont(char* buffer, int bufferSize, char const* name, int size, int faceIndex);
    // Takes the face off the list; fonts that hold it keep it alive.
    void Detach(SmartPointer<Font> const& font);
    void DetachAll();

protected:
    FontManager() = default;

private:
    SmartPointer<Font> Add(FT_FaceRec_* face, char const* name, int size);

    std::list<SmartPointer<Font>> m_fonts;
    CFreeType m_freeType;
};
