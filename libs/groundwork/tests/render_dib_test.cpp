/*
 * Checks the copying of bitmap headers with their colour tables, the palettes made from them, and
 * the conversion of back buffer pixels to the front buffer's depths. Header builds the raw input
 * bytes; CDib copies header and colours from them, and CDIBPal then takes its entries from the
 * CDib. The same dib and palette objects are reused from case to case, so later checks also show
 * that earlier contents are replaced. The conversion test needs no screen, as it writes into plain
 * byte vectors.
 */
#include "groundwork/log/capturesink.h"
#include "groundwork/render/dib.h"
#include "groundwork/render/dibpal.h"
#include "groundwork/render/frontconvert.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A header followed by room for a full colour table.
std::vector<uint8_t> Header(uint16_t bitCount, uint32_t colorsUsed)
{
    std::vector<uint8_t> bytes(CDib::kInfoSize + 64, 0xEE);
    BITMAPINFOHEADER header {};
    header.size = 40;
    header.width = 7;
    header.height = -3;
    header.planes = 1;
    header.bitCount = bitCount;
    header.colorsUsed = colorsUsed;
    std::memcpy(bytes.data(), &header, sizeof header);
    for (int i = 0; i < 256; ++i) {
        // The order is blue, green, red, so entry 3 has blue 3 and red 5. The casts wrap: entry
        // 254 has red 0.
        RGBQUAD const entry { uint8_t(i), uint8_t(i + 1), uint8_t(i + 2), 0 };
        std::memcpy(bytes.data() + 40 + 4 * i, &entry, 4);
    }
    return bytes;
}

TEST(Dib, CopiesTheHeaderAndItsColourEntries)
{
    CDib dib;
    CDIBPal palette;
    auto truecolour = Header(24, 0);
    unsigned char bits[4] {};
    EXPECT_EQ(dib.Create(reinterpret_cast<BITMAPINFO*>(truecolour.data()), bits), 1);
    EXPECT_EQ(dib.GetNumColorEntries(), 0);
    EXPECT_EQ(dib.GetWidth(), 7);
    EXPECT_EQ(dib.GetHeight(), -3);
    EXPECT_EQ(dib.GetBits(), bits);
    // Entry 0 of the input has red 2, so a copied table would show here.
    EXPECT_EQ(dib.GetColTabAddress()[0].red, 0); // only the header was copied
    EXPECT_EQ(palette.Create(&dib), 0);

    auto sixteen = Header(8, 16);
    EXPECT_EQ(dib.Create(reinterpret_cast<BITMAPINFO*>(sixteen.data()), bits), 1);
    EXPECT_EQ(dib.GetNumColorEntries(), 16);
    EXPECT_EQ(dib.GetColTabAddress()[15].red, 17);
    // The input holds red 18 at this index; 0 shows that the copy stopped after 16 entries.
    EXPECT_EQ(dib.GetColTabAddress()[16].red, 0);
    EXPECT_EQ(palette.Create(&dib), 1);
    ASSERT_EQ(palette.GetEntries().size(), 16u);
    EXPECT_EQ(palette.GetEntries()[3].red, 5);
    EXPECT_EQ(palette.GetEntries()[3].blue, 3);

    // A count of 0 at 8 bits means the full table of 256.
    auto full = Header(8, 0);
    EXPECT_EQ(dib.Create(reinterpret_cast<BITMAPINFO*>(full.data()), bits), 1);
    EXPECT_EQ(dib.GetNumColorEntries(), 256);

    // More entries than the copy holds are refused.
    ox::log::CaptureSink sink;
    auto overrun = Header(8, 300);
    EXPECT_EQ(dib.Create(reinterpret_cast<BITMAPINFO*>(overrun.data()), bits), 0);
    EXPECT_TRUE(sink.Contains("render.dib: CDib::Create: Too many colour entries: 300"));

    // The older 12-byte header has no colour count, so the number follows from its 4 bits: 1 << 4
    // = 16.
    BITMAPCOREHEADER core { 12, 5, 6, 1, 4 };
    EXPECT_EQ(CDib::NumColorEntries(reinterpret_cast<BITMAPINFO*>(&core)), 16u);
    EXPECT_EQ(dib.Create(1, 2, 3), 1);

    EXPECT_EQ(palette.Create(), 1);
    EXPECT_EQ(palette.GetEntries()[200].green, 200);
    EXPECT_EQ(palette.SetSysPalColors(nullptr), 0);
    EXPECT_EQ(palette.GetEntries().size(), 256u);
}

TEST(FrontConversion, DepthsOfTheScreen)
{
    EXPECT_EQ(To555(Rgba(255, 255, 255, 255)), 0x7FFF);
    EXPECT_EQ(To555(Rgba(255, 0, 0, 255)), 0x7C00);
    EXPECT_EQ(ToGrey8(Rgba(255, 255, 255, 255)), 255);
    // The shares of green, red and blue, 145 + 79 + 31, add up to the 255 of white.
    EXPECT_EQ(ToGrey8(Rgba(0, 255, 0, 255)), 145);
    EXPECT_EQ(ToGrey8(Rgba(255, 0, 0, 255)), 79);
    EXPECT_EQ(ToGrey8(Rgba(0, 0, 255, 255)), 31);
    // Three pixels take 9 bytes, rounded up to a multiple of 4.
    EXPECT_EQ(FrontRowBytes(24, 3), 12);

    Rgba const back[4] = { Rgba(1, 2, 3, 4), Rgba(5, 6, 7, 8), Rgba(9, 10, 11, 12), Rgba(13, 14, 15, 16) };
    std::vector<uint8_t> front(size_t(FrontRowBytes(24, 3)) * 3, 0);
    // The rectangle takes column 1 of both back rows, and the last two arguments move it by (1,
    // 1). Front row 1 starts at byte 12 and column 2 at 6 more.
    UpdateFrontBuffer(back, 2, front.data(), FrontRowBytes(24, 3), 24, { 1, 0, 1, 2 }, 1, 1);
    // Back (1, 0) lands at front (2, 1) as b, g, r.
    EXPECT_EQ(front[12 + 6], 7);
    EXPECT_EQ(front[12 + 8], 5);
    EXPECT_EQ(front[24 + 6], 15);

    std::vector<uint8_t> words(2 * 2 * 4, 0);
    // At 32 bits the pixels keep their layout, alpha included, so the bytes must be identical.
    UpdateFrontBuffer(back, 2, words.data(), 8, 32, { 0, 0, 2, 2 });
    EXPECT_EQ(0, std::memcmp(words.data(), back, 16));
}

} // namespace
