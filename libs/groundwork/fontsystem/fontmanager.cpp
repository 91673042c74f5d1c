/*
 * Opens font faces through FreeType and remembers what is costly to ask for again. The manager's
 * LoadFont overloads open a face from a file, a system font or memory, and Add wraps it in a Font
 * and lists it. A Font loads each glyph on first use through Record, which the metric getters and
 * LoadGlyph share; GetRenderedGlyph turns such an outline into a bitmap and keeps that as well.
 * The pixel size must be set before glyphs are asked for.
 */
#include "groundwork/fontsystem/fontmanager.h"

#include "platform/file/fonts.h"
#include "platform/file/path.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

FontManager::Font::Font(FT_FaceRec_* face, CFreeType const& library)
    : m_face(face)
    , m_library(library)
    , m_glyphs(new std::unique_ptr<Glyph>[kGlyphCount])
    , m_kerning(new KerningSlot[kKerningSlots])
{
}

FontManager::Font::~Font()
{
    for (int code = 0; code < kGlyphCount; ++code)
        if (m_glyphs[code] && m_glyphs[code]->glyph)
            FT_Done_Glyph(m_glyphs[code]->glyph);
    m_glyphs.reset();
    if (m_face)
        FT_Done_Face(m_face);
    // The buffer goes after the face that reads it.
    m_fontBuffer.reset();
}

bool FontManager::Font::SetPixelSizes(int width, int height)
{
    if (!m_face || width < 0 || height < 0)
        return false;
    // Glyphs, kerning and bitmaps already remembered are not dropped when the size changes, so
    // they keep the measures of the size they were loaded at.
    if (width == m_pixelWidth && height == m_pixelHeight)
        return true;
    if (FT_Set_Pixel_Sizes(m_face, FT_UInt(width), FT_UInt(height)) != 0)
        return false;
    m_pixelWidth = width;
    m_pixelHeight = height;
    return true;
}

// The record's glyph is set only after the FreeType calls have succeeded, so a code that failed is
// tried again at the next call. A filled record stays in place until the Font is destroyed.
FontManager::Font::Glyph const* FontManager::Font::Record(int code)
{
    if (code < 0 || code >= kGlyphCount || !m_face)
        return nullptr;
    std::unique_ptr<Glyph>& record = m_glyphs[code];
    if (!record)
        record = std::make_unique<Glyph>();
    if (record->glyph)
        return record.get();
    FT_UInt const index = FT_Get_Char_Index(m_face, FT_ULong(code));
    // A code the face has no glyph for draws nothing, rather than the face's
    // missing-glyph box.
    if (index == 0 || FT_Load_Glyph(m_face, index, FT_LOAD_NO_HINTING) != 0)
        return nullptr;
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(m_face->glyph, &glyph) != 0)
        return nullptr;
    // Box and advance are in 1/64 pixel, so 640 means 10 pixels. The glyph is a copy, but the
    // face's slot is overwritten by the next load, so its metrics must be read now.
    FT_BBox box;
    FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_UNSCALED, &box);
    record->glyph = glyph;
    record->index = index;
    record->box = { int32_t(box.xMin), int32_t(box.yMin), int32_t(box.xMax), int32_t(box.yMax) };
    record->advance = int32_t(m_face->glyph->advance.x);
    int32_t const vertical = int32_t(m_face->glyph->metrics.vertBearingY);
    int32_t const horizontal = int32_t(m_face->glyph->metrics.horiBearingY);
    record->verticalBearing = vertical != 0 ? vertical : record->box.yMax;
    record->horizontalBearingY = horizontal != 0 ? horizontal : record->box.yMax;
    return record.get();
}

// The glyph still belongs to the Font, whose destructor releases it; a caller must not.
FT_GlyphRec_* FontManager::Font::LoadGlyph(int code)
{
    Glyph const* record = Record(code);
    return record ? record->glyph : nullptr;
}

int32_t FontManager::Font::GetGlyphAdvance(int code)
{
    Glyph const* record = Record(code);
    return record ? record->advance : 0;
}

int32_t FontManager::Font::GetGlyphVerticalBearing(int code)
{
    Glyph const* record = Record(code);
    return record ? record->verticalBearing : 0;
}

int32_t FontManager::Font::GetGlyphHotizontalBearingY(int code)
{
    Glyph const* record = Record(code);
    return record ? record->horizontalBearingY : 0;
}

FontManager::GlyphBox FontManager::Font::GetBoundingBox(int code)
{
    Glyph const* record = Record(code);
    return record ? record->box : GlyphBox {};
}

int32_t FontManager::Font::GetKerning(int code, int previous)
{
    if (previous == 0 || !m_face || !FT_HAS_KERNING(m_face) || code < 0 || previous < 0)
        return 0;
    // Pairs of table codes are remembered; others are asked each time.
    bool const cacheable = code < kGlyphCount && previous < kGlyphCount;
    uint32_t const key = (uint32_t(previous) << 16 | uint32_t(code)) + 1;
    // The product wraps in 32 bits and the shift keeps its top 12 bits, reduced to a slot number.
    // Pairs that share a slot replace each other, and comparing the key tells them apart. For 65
    // followed by 86 the key is 4259927.
    KerningSlot& slot = m_kerning[(key * 2654435761u >> 20) % kKerningSlots];
    if (cacheable && slot.key == key)
        return slot.value;
    FT_UInt const left = FT_Get_Char_Index(m_face, FT_ULong(previous));
    FT_UInt const right = FT_Get_Char_Index(m_face, FT_ULong(code));
    FT_Vector delta { 0, 0 };
    if (left == 0 || right == 0 || FT_Get_Kerning(m_face, left, right, FT_KERNING_DEFAULT, &delta) != 0)
        delta.x = 0;
    if (cacheable)
        slot = { key, int32_t(delta.x) };
    return int32_t(delta.x);
}

bool FontManager::Font::Rasterise(FT_GlyphRec_* glyph, int fraction, bool monochrome, RenderedGlyph& out)
{
    // FT_Glyph_To_Bitmap destroys its source here (last argument 1), so it gets a copy and the
    // remembered outline survives. When it fails, the copy is left and has to be released.
    FT_Glyph copy = nullptr;
    if (!glyph || FT_Glyph_Copy(glyph, &copy) != 0)
        return false;
    // The shift is in 1/64 pixel: 32 moves the outline half a pixel to the right.
    FT_Vector shift { fraction & 63, 0 };
    FT_Glyph_Transform(copy, nullptr, &shift);
    if (FT_Glyph_To_Bitmap(&copy, monochrome ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL, nullptr, 1) != 0) {
        FT_Done_Glyph(copy);
        return false;
    }
    auto const* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(copy);
    FT_Bitmap const& bitmap = bitmapGlyph->bitmap;
    out.left = bitmapGlyph->left;
    out.top = bitmapGlyph->top;
    out.width = int(bitmap.width);
    out.rows = int(bitmap.rows);
    // Rows are measured by pitch, not width, since a monochrome row packs 8 pixels into a byte.
    out.pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
    out.buffer.resize(size_t(out.pitch) * size_t(out.rows));
    for (int row = 0; row < out.rows; ++row) {
        // A negative pitch stores the rows bottom-up.
        int const from = bitmap.pitch < 0 ? out.rows - 1 - row : row;
        std::memcpy(out.buffer.data() + size_t(row) * size_t(out.pitch),
            bitmap.buffer + size_t(from) * size_t(out.pitch), size_t(out.pitch));
    }
    FT_Done_Glyph(copy);
    return true;
}

FontManager::RenderedGlyph const* FontManager::Font::GetRenderedGlyph(int code, int fraction, bool monochrome)
{
    FT_Glyph const glyph = LoadGlyph(code);
    if (!glyph)
        return nullptr;
    fraction &= 63;
    // The fraction fills bits 1 to 6 and the mode bit 0: code 65, fraction 32, monochrome gives
    // 16640 + 64 + 1 = 16705.
    uint32_t const key = uint32_t(code) << 8 | uint32_t(fraction) << 1 | (monochrome ? 1u : 0u);
    if (auto found = m_rendered.find(key); found != m_rendered.end())
        return &found->second;
    RenderedGlyph rendered;
    if (!Rasterise(glyph, fraction, monochrome, rendered))
        return nullptr;
    // Emptying the map bounds its size but ends the pointers returned before, so a caller must
    // finish with one bitmap before asking for the next.
    if (m_rendered.size() >= kRenderedGlyphLimit)
        m_rendered.clear();
    return &m_rendered.emplace(key, std::move(rendered)).first->second;
}

void FontManager::Font::UpdateBaseLine(int baseline)
{
    m_baseline = std::max(m_baseline, baseline);
}

FontManager& FontManager::Instance()
{
    static FontManager manager;
    return manager;
}

FontManager::~FontManager() = default;

SmartPointer<FontManager::Font> FontManager::FindFont(char const* name, int size)
{
    if (!name)
        return {};
    // The name is compared as given at load, not as a resolved path, so two spellings of one file
    // become two fonts.
    for (auto const& font : m_fonts)
        if (font->GetSize() == size && font->GetName() == name)
            return font;
    return {};
}

SmartPointer<FontManager::Font> FontManager::Add(FT_FaceRec_* face, char const* name, int size)
{
    SmartPointer<Font> font(new Font(face, m_freeType));
    font->SetName(name);
    font->SetSize(size);
    m_fonts.push_back(font);
    return font;
}

SmartPointer<FontManager::Font> FontManager::LoadFont(char const* fileName, int size, int faceIndex)
{
    if (!fileName || !*fileName)
        return {};
    if (SmartPointer<Font> found = FindFont(fileName, size))
        return found;
    FT_Library const library = m_freeType;
    if (!library)
        return {};
    FT_Face face = nullptr;
    std::string const path = platform::ResolvePath(fileName);
    std::error_code error;
    bool opened = std::filesystem::is_regular_file(path, error)
        && FT_New_Face(library, path.c_str(), FT_Long(faceIndex), &face) == 0;
    // This is also reached when the file exists but FreeType cannot open it. The font keeps the
    // requested name either way, so the next request finds it.
    if (!opened) {
        std::string const system = platform::FindSystemFont(fileName);
        opened = !system.empty() && FT_New_Face(library, system.c_str(), FT_Long(faceIndex), &face) == 0;
    }
    if (!opened)
        return {};
    return Add(face, fileName, size);
}

SmartPointer<FontManager::Font> FontManager::LoadFont(
    char* buffer, int bufferSize, char const* name, int size, int faceIndex)
{
    FT_Library const library = m_freeType;
    if (!buffer || bufferSize < 1 || !library)
        return {};
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, reinterpret_cast<FT_Byte const*>(buffer), FT_Long(bufferSize), FT_Long(faceIndex),
            &face)
        != 0)
        return {};
    SmartPointer<Font> font = Add(face, name ? name : "", size);
    // FreeType reads the memory in place, so the buffer has to outlive the face: the Font takes it
    // over and drops it after closing the face. On the failure returns above it stays with the
    // caller.
    font->SetFontBuffer(buffer);
    return font;
}

void FontManager::Detach(SmartPointer<Font> const& font)
{
    for (auto it = m_fonts.begin(); it != m_fonts.end(); ++it) {
        if (*it == font) {
            // Erasing invalidates the iterator, so the search must end here.
            m_fonts.erase(it);
            return;
        }
    }
}

void FontManager::DetachAll()
{
    m_fonts.clear();
}
