#include "groundwork/core/globals.h"
#include "groundwork/crypto/blowfish.h"
#include "groundwork/fontsystem/fontmanager.h"
#include "groundwork/fontsystem/fontrender.h"
#include "groundwork/fontsystem/textcolormanager.h"
#include "groundwork/fontsystem/textoverlay.h"
#include "groundwork/fontsystem/truetypefont.h"
#include "groundwork/fontsystem/truetypefontcache.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/testing/tempfolder.h"
#include "groundwork/text/characterconvert.h"
#include "platform/file/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// Reaches the private helpers of the font.
class TrueTypeFontTest {
public:
    static void Decrypt(char* buffer, int size) { TrueTypeFont::DecryptFontBuffer(buffer, size); }
};

namespace {

std::string const kFontFile = "DejaVuSans.ttf";

std::vector<int> Codes(std::string const& text)
{
    std::vector<int> codes(text.begin(), text.end());
    codes.push_back(0);
    return codes;
}

// FreeType's own numbers for DejaVuSans at a pixel size, read without our code.
class Reference {
public:
    Reference(std::string const& path, int size)
    {
        FT_Init_FreeType(&m_library);
        FT_New_Face(m_library, path.c_str(), 0, &m_face);
        FT_Set_Pixel_Sizes(m_face, FT_UInt(size), FT_UInt(size));
    }
    ~Reference()
    {
        FT_Done_Face(m_face);
        FT_Done_FreeType(m_library);
    }
    Reference(Reference const&) = delete;
    Reference& operator=(Reference const&) = delete;

    int Advance(int code) { return Load(code) ? int(m_face->glyph->advance.x) : 0; }
    int InkRight(int code)
    {
        if (!Load(code))
            return 0;
        FT_Glyph glyph;
        FT_Get_Glyph(m_face->glyph, &glyph);
        FT_BBox box;
        FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_UNSCALED, &box);
        FT_Done_Glyph(glyph);
        return int(box.xMax);
    }
    int Kerning(int left, int right)
    {
        if (!FT_HAS_KERNING(m_face))
            return 0;
        FT_Vector delta;
        FT_Get_Kerning(m_face, FT_Get_Char_Index(m_face, FT_ULong(left)), FT_Get_Char_Index(m_face, FT_ULong(right)),
            FT_KERNING_DEFAULT, &delta);
        return int(delta.x);
    }
    // The one-line width in pixels: advances and kerning, the last glyph to its ink.
    int Width(std::string const& text)
    {
        int pen = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            int const code = static_cast<unsigned char>(text[i]);
            pen += i + 1 == text.size() && code != ' ' ? InkRight(code) : Advance(code);
            if (i > 0)
                pen += Kerning(static_cast<unsigned char>(text[i - 1]), code);
        }
        return (pen + 63) >> 6;
    }
    bool HasKerning() const { return FT_HAS_KERNING(m_face); }

private:
    bool Load(int code)
    {
        FT_UInt const index = FT_Get_Char_Index(m_face, FT_ULong(code));
        return index != 0 && FT_Load_Glyph(m_face, index, FT_LOAD_NO_HINTING) == 0;
    }

    FT_Library m_library {};
    FT_Face m_face {};
};

class Fonts : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        m_path = platform::FindSystemFont(kFontFile);
        if (m_path.empty())
            GTEST_SKIP() << "DejaVuSans.ttf is not installed (fonts-dejavu-core)";
        // The font under its own name in the current folder.
        std::filesystem::copy_file(m_path, At("install/" + kFontFile));
    }
    void TearDown() override
    {
        TrueTypeFontCache::Clear();
        FontManager::Instance().DetachAll();
        SetTextOverlayHooks({});
        TempFolder::TearDown();
    }

    std::unique_ptr<TrueTypeFont> Open(int size)
    {
        auto font = std::make_unique<TrueTypeFont>(size);
        EXPECT_EQ(font->Load(kFontFile.c_str(), 0), 1);
        return font;
    }

    std::string m_path;
};

using OwnedBitmap = ManagedBitmap;

OwnedBitmap Canvas(int width, int height)
{
    return OwnedBitmap(BitmapManager::Instance().Create(width, height));
}

// Columns (left, right inclusive) and rows holding ink; -1 when none.
struct Ink {
    int left { -1 };
    int right { -1 };
    int top { -1 };
    int bottom { -1 };
};

Ink FindInk(Bitmap const* bitmap)
{
    Ink ink;
    for (int y = 0; y < bitmap->GetHeight(); ++y) {
        for (int x = 0; x < bitmap->GetWidth(); ++x) {
            if (bitmap->GetImage()[y * bitmap->GetWidth() + x].a == 0)
                continue;
            ink.left = ink.left < 0 ? x : std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = ink.top < 0 ? y : ink.top;
            ink.bottom = y;
        }
    }
    return ink;
}

TEST_F(Fonts, TheCacheSharesOneFontPerFileAndSize)
{
    std::filesystem::copy_file(m_path, At("install/Shout.TTF"));
    std::filesystem::copy_file(m_path, At("install/other.otf"));

    auto const first = TrueTypeFontCache::Load("Title", kFontFile, 16);
    auto const second = TrueTypeFontCache::Load("Body", kFontFile, 16);
    auto const larger = TrueTypeFontCache::Load("Large", kFontFile, 24);
    ASSERT_FALSE(first.IsEmpty());
    EXPECT_EQ(first.GetFont(), second.GetFont());
    EXPECT_NE(first.GetFont(), larger.GetFont());
    EXPECT_EQ(TrueTypeFontCache::Find("Body").GetFont(), first.GetFont());
    EXPECT_TRUE(TrueTypeFontCache::Find("body").IsEmpty());

    EXPECT_FALSE(TrueTypeFontCache::Load("Shout", "Shout.TTF", 12).IsEmpty());
    EXPECT_TRUE(TrueTypeFontCache::Load("Other", "other.otf", 12).IsEmpty());
    EXPECT_TRUE(TrueTypeFontCache::Find("Other").IsEmpty());

    // A line advance of its own is another font; the size's own advance is the plain one.
    auto const spaced = TrueTypeFontCache::Load("Spaced", kFontFile, 16, 22);
    ASSERT_FALSE(spaced.IsEmpty());
    EXPECT_NE(spaced.GetFont(), first.GetFont());
    EXPECT_EQ(spaced.GetFont()->GetLineAdvance(), 22);
    EXPECT_EQ(first.GetFont()->GetLineAdvance(), 16);
    EXPECT_EQ(TrueTypeFontCache::Load("Spaced2", kFontFile, 16, 22).GetFont(), spaced.GetFont());
    EXPECT_EQ(TrueTypeFontCache::Load("Plain", kFontFile, 16, 16).GetFont(), first.GetFont());

    // Size 0 draws at 8 pixels, but the entry keeps 0 and is found again by it.
    auto const tiny = TrueTypeFontCache::Load("Tiny", kFontFile, 0);
    ASSERT_FALSE(tiny.IsEmpty());
    EXPECT_EQ(tiny.GetFont()->GetSize(), 8);
    EXPECT_EQ(tiny.GetSize(), 0);
    EXPECT_EQ(TrueTypeFontCache::Load("Tiny2", kFontFile, 0).GetFont(), tiny.GetFont());

    // A failed load leaves an earlier entry under that name.
    ox::log::CaptureSink sink;
    EXPECT_TRUE(TrueTypeFontCache::Load("Title", "missing.ttf", 16).IsEmpty());
    EXPECT_TRUE(sink.Contains("font.truetypefont: TrueTypeFont::Load(\"missing.ttf\") failed"));
    EXPECT_EQ(TrueTypeFontCache::Find("Title").GetFont(), first.GetFont());

    // While the translator's dialog is shown every load makes a new font.
    SetTextOverlayHooks({ [] { return true; }, nullptr });
    auto const fresh = TrueTypeFontCache::Load("Fresh", kFontFile, 16);
    EXPECT_NE(fresh.GetFont(), first.GetFont());
    SetTextOverlayHooks({});
    EXPECT_EQ(TrueTypeFontCache::Load("Again", kFontFile, 16).GetFont(), first.GetFont());

    // The frame loop's exit empties both tables through its hook.
    TrueTypeFontCache::JoinFrame();
    ASSERT_NE(FrameHookTable().clearFontCaches, nullptr);
    FrameHookTable().clearFontCaches();
    TrueTypeFontCache::LeaveFrame();
    EXPECT_TRUE(TrueTypeFontCache::Find("Title").IsEmpty());
    EXPECT_EQ(first.GetFont()->_GetCounter(), 2); // only first and second hold it now
}

TEST_F(Fonts, FacesComeFromTheSystemFoldersUnderTheNameGiven)
{
    FontManager& manager = FontManager::Instance();
    // Not in the current folder under this spelling, but a system font.
    auto const face = manager.LoadFont("dejavusans.TTF", 16, 0);
    ASSERT_TRUE(face);
    EXPECT_EQ(face->GetName(), "dejavusans.TTF");
    EXPECT_EQ(manager.FindFont("dejavusans.TTF", 16), face);
    EXPECT_FALSE(manager.FindFont("dejavusans.TTF", 17));
    EXPECT_FALSE(manager.LoadFont("no-such-font.ttf", 16, 0));
    manager.Detach(face);
    EXPECT_FALSE(manager.FindFont("dejavusans.TTF", 16));
    EXPECT_TRUE(face->LoadGlyph('A')); // still alive while held

    // Glyph codes outside the table give nothing.
    for (int code : { -1, -2147483647 - 1, 65535, 70000 }) {
        EXPECT_EQ(face->LoadGlyph(code), nullptr) << code;
        EXPECT_EQ(face->GetGlyphAdvance(code), 0) << code;
    }

    // From memory: the face takes the buffer; rubbish is refused and stays the caller's.
    std::string const bytes = TempFolder::Get(m_path);
    char* buffer = new char[bytes.size()];
    std::memcpy(buffer, bytes.data(), bytes.size());
    auto const inMemory = manager.LoadFont(buffer, int(bytes.size()), "memory", 12, 0);
    ASSERT_TRUE(inMemory);
    TrueTypeFont font(12);
    EXPECT_EQ(font.LoadFace(inMemory), 1);
    EXPECT_GT(font.GetCapHeight(), 0);
    std::unique_ptr<char[]> rubbish(new char[64]());
    EXPECT_FALSE(manager.LoadFont(rubbish.get(), 64, "rubbish", 12, 0));
}

TEST_F(Fonts, MeasuresAreFreeTypesAdvancesAndKerning)
{
    auto font = Open(16);
    Reference reference(m_path, 16);
    EXPECT_EQ(font->GetLineAdvance(), 16);
    EXPECT_EQ(font->GetWidthOfA(), reference.Width("A"));

    for (std::string const text : { "AVATAR Wave", "Hello, World", "To", "x" })
        EXPECT_EQ(font->GetTextWidth(text.c_str(), -1, -1, 0), reference.Width(text)) << text;

    // An empty text: width 0, top 255, bottom -255.
    CRect const empty = font->GetTextBoundingBox("");
    EXPECT_EQ(empty.right - empty.left, 0);
    EXPECT_EQ(empty.top, 255);
    EXPECT_EQ(empty.bottom, -255);

    // Wrapping: lines of whole words that fit, the widest line's width.
    std::string const text = "one two three four";
    int const width = std::max(reference.Width("one two"), reference.Width("three four"));
    ASSERT_GT(reference.Width("one two three"), width);
    EXPECT_EQ(font->GetTextWidth(text.c_str(), int16_t(width), -1, 0), width);
    int const cap = font->GetCapHeight();
    EXPECT_EQ(font->GetTextHeight(text.c_str(), int16_t(width), -1, 0), 16 + cap);
    EXPECT_EQ(font->GetTextHeight(text.c_str(), int16_t(reference.Width("three") + 1), -1, 0), 3 * 16 + cap);
    std::string copy = text;
    std::vector<std::string> lines;
    font->DoLineBreak(copy, lines, int16_t(width));
    EXPECT_EQ(lines, (std::vector<std::string> { "one two", "three four" }));

    // Line feeds: two letters around one are two lines; a final one adds a
    // line advance. A line keeps the break that ended it.
    EXPECT_EQ(font->GetTextHeight("a\nb", 200, -1, 0), 16 + cap);
    EXPECT_EQ(font->GetTextHeight("a\n", 200, -1, 0), cap);
    lines.clear();
    copy = "a\n\nb";
    font->DoLineBreak(copy, lines, 200);
    EXPECT_EQ(lines, (std::vector<std::string> { "a\n", "", "b" }));

    // A word wider than the line breaks after the last letter that fits;
    // when not even one fits, wrapping stops.
    lines.clear();
    copy = "abcdefgh";
    font->DoLineBreak(copy, lines, int16_t(reference.Width("abc")));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "abc");
    lines.clear();
    font->DoLineBreak(copy, lines, 1);
    EXPECT_TRUE(lines.empty());

    // A TAB is a break opportunity but takes no room.
    lines.clear();
    copy = "ab\tcd";
    font->DoLineBreak(copy, lines, int16_t(reference.Width("ab")));
    EXPECT_EQ(lines, (std::vector<std::string> { "ab", "\tcd" }));
}

TEST_F(Fonts, DrawsWhereTheLayoutSays)
{
    auto font = Open(16);
    Reference reference(m_path, 16);
    TRGBA white(255, 255, 255, 255);

    // Centred on one line: the text's box starts at x + (w - width) / 2.
    std::string const text = "Wave";
    int const width = reference.Width(text);
    auto centred = Canvas(200, 40);
    uint32_t const result = font->Text(centred.get(), text.c_str(), 0, 0, 200, 40, &white, nullptr, TEXT_SINGLELINE | TEXT_CENTER);
    EXPECT_EQ(int(result & 0xFFFF), width);
    Ink const ink = FindInk(centred.get());
    int const start = (200 - width) >> 1;
    EXPECT_GE(ink.left, start - 1);
    EXPECT_LE(ink.right, start + width);
    EXPECT_GE(ink.right, start + width - 2);

    // Right-aligned text ends at x + w, on one line and wrapped.
    for (int32_t flags : { int32_t(TEXT_SINGLELINE | TEXT_RIGHT), int32_t(TEXT_RIGHT) }) {
        auto right = Canvas(200, 40);
        font->Text(right.get(), text.c_str(), 10, 0, 150, 40, &white, nullptr, flags);
        Ink const r = FindInk(right.get());
        int const end = flags & TEXT_SINGLELINE ? 150 : 160;
        EXPECT_LE(r.right, end) << flags;
        EXPECT_GE(r.right, end - 3) << flags;
    }

    // A TAB neither draws nor moves the pen; codes above 65534 draw nothing.
    auto plain = Canvas(100, 30);
    auto tabbed = Canvas(100, 30);
    font->Text(plain.get(), Codes("ab").data(), 0, 0, 100, 30, &white, nullptr, TEXT_SINGLELINE);
    std::vector<int> withTab { 'a', 9, 'b', 70000, 0x10FFFF, 0 };
    font->Text(tabbed.get(), withTab.data(), 0, 0, 100, 30, &white, nullptr, TEXT_SINGLELINE);
    EXPECT_EQ(std::memcmp(plain->GetImage(), tabbed->GetImage(), size_t(plain->GetByteSize())), 0);

    // A glyph that would start above or left of the bitmap starts at 0.
    auto corner = Canvas(40, 40);
    font->Text(corner.get(), "W", -30, -30, 40, 40, &white, nullptr, TEXT_SINGLELINE);
    Ink const c = FindInk(corner.get());
    EXPECT_EQ(c.left, 0);
    EXPECT_EQ(c.top, 0);

    // No bitmap draws nothing and says so.
    EXPECT_EQ(font->Text(nullptr, "x", 0, 0, 10, 10, nullptr, nullptr, 0), 0u);

    // The overlay sees every text's box.
    static int seen = 0;
    SetTextOverlayHooks({ nullptr, [](Bitmap*, int16_t w, int16_t, CFont*) { seen = w; } });
    font->Text(plain.get(), "x", 0, 0, 77, 30, &white, nullptr, TEXT_SINGLELINE);
    EXPECT_EQ(seen, 77);
}

TEST_F(Fonts, ALineAdvanceOfItsOwnSpacesWrappedLinesAndTheirMeasure)
{
    auto plain = Open(16);
    TrueTypeFont spaced(16, 24);
    ASSERT_EQ(spaced.Load(kFontFile.c_str(), 0), 1);
    Reference reference(m_path, 16);
    std::string const text = "Hq Hq";
    int16_t const width = int16_t(reference.Width("Hq") + 2);
    int const cap = plain->GetCapHeight();
    EXPECT_EQ(plain->GetTextHeight(text.c_str(), width, -1, 0), 16 + cap);
    EXPECT_EQ(spaced.GetTextHeight(text.c_str(), width, -1, 0), 24 + cap);

    // A line's baseline sits one advance below the one before it, the first
    // one advance below the top: 8 rows lower for the first line, 16 for the second.
    TRGBA white(255, 255, 255, 255);
    auto inkRows = [&](TrueTypeFont& font) {
        auto canvas = Canvas(width, 80);
        font.Text(canvas.get(), text.c_str(), 0, 0, width, 80, &white, nullptr, 0);
        std::vector<int> rows;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < width; ++x)
                if (canvas->GetImage()[y * width + x].a != 0) {
                    rows.push_back(y);
                    break;
                }
        return rows;
    };
    std::vector<int> const tight = inkRows(*plain);
    std::vector<int> const loose = inkRows(spaced);
    ASSERT_FALSE(tight.empty());
    ASSERT_EQ(loose.size(), tight.size());
    EXPECT_EQ(loose.front(), tight.front() + 8);
    EXPECT_EQ(loose.back(), tight.back() + 16);
}

TEST_F(Fonts, CachedGlyphsDrawTheSamePixelsAtEveryPenFraction)
{
    auto face = FontManager::Instance().LoadFont(kFontFile.c_str(), 16, 0);
    ASSERT_TRUE(face);
    CFreeType library;
    FontRender cached(library);
    FontRender straight(library);
    straight.SetRenderedGlyphCache(false);
    cached.SetCharacterSize(face, 16, 16, 0, 0);
    std::vector<int> const text = Codes("AVWgjy%&@");
    Pixel const pixel { 10, 200, 30, 180 };
    for (auto mode : { FontRender::RENDER_ANTIALIASED, FontRender::RENDER_ANTIALIASED_SCALED, FontRender::RENDER_MONOCHROME }) {
        for (int fraction = 0; fraction < 64; ++fraction) {
            auto a = Canvas(200, 30);
            auto b = Canvas(200, 30);
            for (FontRender* render : { &cached, &straight }) {
                render->SetRenderMode(mode);
                render->SetBaseline(12);
                render->SetCursor(5 * 64 + fraction, 2 * 64);
                render->RenderString(face, text.data(), render == &cached ? a.get() : b.get(), pixel, CRect(), 0);
                // Drawing never moves the pen.
                EXPECT_EQ(render->GetCursorX(), 5 * 64 + fraction);
            }
            ASSERT_EQ(std::memcmp(a->GetImage(), b->GetImage(), size_t(a->GetByteSize())), 0)
                << "mode " << mode << " fraction " << fraction;
        }
    }
}

// The second drawing path draws inside its area from its corner, stops at
// the area's right edge and tells where it stopped.
TEST_F(Fonts, TheSecondDrawingPathDrawsInsideItsAreaAndMovesX)
{
    auto face = FontManager::Instance().LoadFont(kFontFile.c_str(), 16, 0);
    ASSERT_TRUE(face);
    CFreeType library;
    FontRender render(library);
    render.SetCharacterSize(face, 16, 16, 0, 0);
    std::vector<int> const text = Codes("HHHHHHHHHH");
    Pixel const pixel { 255, 255, 255, 255 };
    auto canvas = Canvas(200, 40);
    int16_t x = 10;
    int16_t y = 5;
    render.NewRenderText(face, canvas.get(), text.data(), x, y, 60, 30, 0, pixel);
    Ink const ink = FindInk(canvas.get());
    EXPECT_GE(ink.left, 10);
    EXPECT_GE(ink.top, 5);
    EXPECT_LE(ink.right, 70) << "nothing past the area's right edge";
    EXPECT_LE(ink.bottom, 35);
    EXPECT_GT(ink.right, 40) << "several glyphs drawn";
    EXPECT_GT(x, 40);
    EXPECT_LE(x, 70);
    EXPECT_EQ(y, 5);
    EXPECT_EQ(render.GetCursorX(), 0) << "the pen stays";
}

TEST(TextColorManager, NamesIgnoreCase)
{
    TextColorManager& colours = TextColorManager::Instance();
    colours.AddColor("gold", new TRGBA(255, 200, 0, 255));
    colours.AddColor("Gold", new TRGBA(250, 190, 0, 255)); // replaces
    TRGBA colour(1, 2, 3, 4);
    EXPECT_TRUE(colours.GetColor("GOLD", colour));
    EXPECT_EQ(colour, TRGBA(250, 190, 0, 255));
    TRGBA unchanged(1, 2, 3, 4);
    EXPECT_FALSE(colours.GetColor("silver", unchanged));
    EXPECT_EQ(unchanged, TRGBA(1, 2, 3, 4));
    colours.Free();
    EXPECT_FALSE(colours.GetColor("gold", colour));
}

TEST(CharacterConvert, MapsBothWaysAndKeepsTheFirstPair)
{
    CharacterConvert& table = CharacterConvert::Instance();
    EXPECT_EQ(table.Convert2USC4(128), 128);
    table.AddPair(128, 8364);
    table.AddPair(128, 65); // the same special code keeps its first mapping
    EXPECT_EQ(table.Convert2USC4(128), 8364);
    EXPECT_EQ(table.Convert2Special(8364), 128);
    EXPECT_EQ(table.Convert2USC4(-1), -1);
    table.Reset();
    EXPECT_EQ(table.Convert2USC4(128), 128);
    EXPECT_FALSE(table.IsLoaded());
}

TEST_F(Fonts, ASpecialCodeDrawsTheCharacterOfTheLoadedTable)
{
    // The euro sign written as the data files write it.
    Put(At("install/convert.xrs"), "{ = Convert\nA = 128, \"\xE2\x82\xAC\"\n}\n");
    auto const font = Open(24);
    TRGBA white(255, 255, 255, 255);
    auto const draw = [&](int code) {
        OwnedBitmap canvas = Canvas(40, 40);
        int const text[] = { code, 0 };
        font->Text(canvas.get(), text, 0, 0, 40, 40, &white, nullptr, 0);
        std::vector<uint32_t> pixels;
        for (int i = 0; i < 40 * 40; ++i)
            pixels.push_back(canvas->GetImage()[i].ToWord());
        return pixels;
    };
    CharacterConvert& table = CharacterConvert::Instance();
    table.Reset();
    auto const euro = draw(8364);
    auto const unmapped = draw(128);
    std::string name = "convert.xrs";
    ASSERT_TRUE(table.Load(name));
    auto const mapped = draw(128);
    table.Reset();
    EXPECT_EQ(mapped, euro);
    EXPECT_NE(mapped, unmapped);
}

TEST(TrueTypeFontBuffer, DecryptsWholeBlocksAndLeavesTheTail)
{
    // Enciphered here in CBC mode with a zero vector and the default key.
    uint8_t plain[12] = { 'F', 'O', 'N', 'T', 'D', 'A', 'T', 'A', 1, 2, 3, 4 };
    CBlowfish cipher;
    std::string const key("D93F0E4C51B6D08", 16);
    cipher.Init(reinterpret_cast<uint8_t const*>(key.data()), 16);
    uint32_t left = uint32_t(plain[0]) | uint32_t(plain[1]) << 8 | uint32_t(plain[2]) << 16 | uint32_t(plain[3]) << 24;
    uint32_t right = uint32_t(plain[4]) | uint32_t(plain[5]) << 8 | uint32_t(plain[6]) << 16 | uint32_t(plain[7]) << 24;
    cipher.Encrypt(&left, &right);
    char buffer[12];
    for (int i = 0; i < 4; ++i) {
        buffer[i] = char(left >> (8 * i));
        buffer[4 + i] = char(right >> (8 * i));
    }
    std::memcpy(buffer + 8, plain + 8, 4);
    TrueTypeFontTest::Decrypt(buffer, 12);
    EXPECT_EQ(std::memcmp(buffer, plain, 12), 0);

    // Another key in the setting deciphers something else.
    std::memcpy(buffer, plain, 12);
    TrueTypeFont::SetFontBufferKey("another key");
    TrueTypeFontTest::Decrypt(buffer, 12);
    TrueTypeFont::SetFontBufferKey(key);
    EXPECT_NE(std::memcmp(buffer, plain, 8), 0);
    EXPECT_EQ(std::memcmp(buffer + 8, plain + 8, 4), 0);
}

} // namespace
