#include "groundwork/fontsystem/bitmapfont.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/render.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/testing/tempfolder.h"
#include "groundwork/text/characterconvert.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

// A 24-bit BMP whose pixel (x, y) is red x, green y, blue 7.
std::string GlyphPicture(int width, int height)
{
    int const row = (width * 3 + 3) & ~3;
    auto le32 = [](uint32_t v) { return std::string { char(v), char(v >> 8), char(v >> 16), char(v >> 24) }; };
    std::string bmp = "BM" + le32(uint32_t(54 + row * height)) + le32(0) + le32(54);
    bmp += le32(40) + le32(uint32_t(width)) + le32(uint32_t(-height)) + std::string { 1, 0, 24, 0 } + le32(0)
        + le32(uint32_t(row * height)) + le32(2835) + le32(2835) + le32(0) + le32(0);
    for (int y = 0; y < height; ++y) {
        std::string line;
        for (int x = 0; x < width; ++x)
            line += std::string { char(7), char(y), char(x) };
        line.resize(size_t(row), '\0');
        bmp += line;
    }
    return bmp;
}

using OwnedBitmap = ManagedBitmap;

class BitmapFonts : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        Put(At("install/glyphs.bmp"), GlyphPicture(60, 300));
    }

    // Glyphs 12 wide: "aA" at 0, "b" at 12, "?" missing, "c" placed by the
    // sentinel in group 3 (3 x 12 = 36); glyph height and spacing as given.
    static std::string Document(std::string const& height, std::string const& extra = "")
    {
        return "{ = Data\n"
               "Digits = glyphs.bmp, 4, "
            + height
            + ", 2, aA, 0, 0, 12, b, 12, 0, 12, \"\", 24, 0, 12, c, 4294967295, 0, 12\n" + extra + "}\n";
    }

    // The picture's column of each target pixel on row y, -1 where nothing was drawn.
    static std::vector<int> Row(Bitmap const* target, int y)
    {
        std::vector<int> columns;
        for (int x = 0; x < target->GetWidth(); ++x) {
            Rgba const p = target->GetImage()[y * target->GetWidth() + x];
            columns.push_back(p.a == 0 ? -1 : p.r);
        }
        return columns;
    }

    static OwnedBitmap Target(int width, int height)
    {
        return OwnedBitmap(BitmapManager::Instance().Create(width, height));
    }
};

TEST_F(BitmapFonts, PrintsGlyphsSideBySideLineByLine)
{
    CResData resources;
    ASSERT_EQ(resources.Import(Document("10").c_str()), 1);
    CBitmapFont font;
    ASSERT_EQ(font.Create("Digits", &resources, 0), 1);
    EXPECT_EQ(font.GetHeight(), 10u);

    // Both letters of a group draw its glyph; a byte no group holds leaves no gap.
    auto target = Target(80, 40);
    POINT at { 3, 5 };
    char text[] = "aA?c\nb\n";
    font.Print(target.get(), &at, 80, 4, text, 0);
    std::vector<int> const first = Row(target.get(), 5);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(first[size_t(3 + i)], i);
        EXPECT_EQ(first[size_t(3 + 14 + i)], i);
        EXPECT_EQ(first[size_t(3 + 28 + i)], 36 + i); // "c" from x = 36
    }
    EXPECT_EQ(first[2], -1);
    EXPECT_EQ(first[size_t(3 + 12)], -1); // the spacing
    // The second line starts a glyph height plus the gap lower.
    EXPECT_EQ(Row(target.get(), 5 + 10 + 4)[3], 12);
    EXPECT_EQ(Row(target.get(), 5 + 10 + 3)[3], -1);
    EXPECT_EQ(at.x, 3); // the caller's position stays

    // Right-aligned and centred lines; a centred line wider than the width
    // starts left of the position.
    font.SetPrintOrientation(1);
    auto right = Target(80, 12);
    POINT origin { 0, 0 };
    char line[] = "ab";
    font.Print(right.get(), &origin, 60, 0, line, 0);
    EXPECT_EQ(Row(right.get(), 0)[60 - 26], 0);
    font.SetPrintOrientation(2);
    auto centred = Target(80, 12);
    POINT middle { 20, 0 };
    font.Print(centred.get(), &middle, 10, 0, line, 0);
    EXPECT_EQ(Row(centred.get(), 0)[12], 0); // 20 + (10 - 26) / 2
    EXPECT_EQ(Row(centred.get(), 0)[11], -1);

    // Row 1 takes the glyphs one glyph height further down the picture.
    font.SetPrintOrientation(0);
    auto second = Target(20, 12);
    char b[] = "b";
    font.Print(second.get(), &origin, 20, 0, b, 1);
    EXPECT_EQ(second->GetImage()[0].g, 10);

    EXPECT_EQ(font.Destroy(), 1);
    EXPECT_EQ(font.GetPicture(), nullptr);
    font.Print(second.get(), &origin, 20, 0, b, 0); // an empty font draws nothing
}

TEST_F(BitmapFonts, TallGlyphsKeepEightBitsWhileLinesStepTheFullHeight)
{
    CResData resources;
    ASSERT_EQ(resources.Import(Document("266").c_str()), 1);
    CBitmapFont font;
    ASSERT_EQ(font.Create("Digits", &resources, 0), 1);
    auto target = Target(20, 290);
    POINT at { 0, 0 };
    char text[] = "a\na";
    font.Print(target.get(), &at, 20, 1, text, 0);
    // Glyphs are 266 & 255 = 10 rows high; the second line is 267 lower.
    EXPECT_EQ(Row(target.get(), 9)[0], 0);
    EXPECT_EQ(Row(target.get(), 10)[0], -1);
    EXPECT_EQ(Row(target.get(), 267)[0], 0);
    // Row 1 would start at 266 + 10 rows in a 300-row picture: drawn; row 2 lies outside and draws nothing.
    auto rows = Target(20, 12);
    char a[] = "a";
    font.Print(rows.get(), &at, 20, 0, a, 2);
    EXPECT_EQ(Row(rows.get(), 0)[0], -1);
}

TEST_F(BitmapFonts, BrokenItemsFailWithTheirReason)
{
    struct Case {
        std::string document;
        char const* line;
    } const cases[] = {
        { "{ = Other\n}\n", "CBitmapFont::Create: Couldn't find datachunk in res script." },
        { Document("10"), "CBitmapFont::Create: Unable to find font data." },
        { "{ = Data\nMissing = glyphs.bmp, 1, 10\n}\n", "CBitmapFont::Create: Couldn't start of font data." },
        { "{ = Data\nMissing = glyphs.bmp, 2, 10, 0, a, 0, 0, 12, b, 12\n}\n",
            "CBitmapFont::Create: Couldn't get character coords." },
        { "{ = Data\nMissing = nothing.bmp, 1, 10, 0, a, 0, 0, 12\n}\n", "CBitmapFont::Create: Unable to load bitmap." },
    };
    for (Case const& c : cases) {
        CResData resources;
        ASSERT_EQ(resources.Import(c.document.c_str()), 1) << c.document;
        ox::log::CaptureSink sink;
        CBitmapFont font;
        EXPECT_EQ(font.Create("Missing", &resources, 0), 0) << c.line;
        EXPECT_TRUE(sink.Contains(std::string("font.bitmapfont: ") + c.line)) << c.line;
    }
}

TEST_F(BitmapFonts, CharacterTablesLoadFromAConvertChunk)
{
    Put(At("install/convert.xrs"), "{ = Convert\nA = 128, 8364\nB = 129, \"\xE2\x82\xAC\"\nC = 128, 66\n; comment = 1, 2\nD = 0, 65\n}\n");
    Put(At("install/noconvert.xrs"), "{ = Other\n}\n");
    CharacterConvert& table = CharacterConvert::Instance();
    table.Reset();
    std::string missing = "missing.xrs";
    EXPECT_TRUE(table.Load(missing));
    EXPECT_EQ(table.Convert2USC4(128), 128);
    table.Reset();
    std::string without = "noconvert.xrs";
    EXPECT_FALSE(table.Load(without));
    EXPECT_FALSE(table.IsLoaded());
    std::string name = "convert.xrs";
    EXPECT_TRUE(table.Load(name));
    EXPECT_EQ(table.Convert2USC4(128), 8364);
    EXPECT_EQ(table.Convert2USC4(129), 8364); // the euro sign written in UTF-8 (quoted, as KCBL wants)
    EXPECT_EQ(table.Convert2Special(8364), 128);
    EXPECT_EQ(table.Convert2USC4('0'), 65); // "0" is the character '0'
    // A second Load reads nothing.
    Put(At("install/convert.xrs"), "{ = Convert\nA = 130, 8364\n}\n");
    EXPECT_TRUE(table.Load(name));
    EXPECT_EQ(table.Convert2USC4(130), 130);
    table.Reset();
}

} // namespace
