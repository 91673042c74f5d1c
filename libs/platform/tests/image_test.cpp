#include "platform/image/image.h"

#include "casino_test_paths.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string Le16(unsigned v) { return { char(v & 255), char(v >> 8 & 255) }; }
std::string Be16(unsigned v) { return { char(v >> 8 & 255), char(v & 255) }; }
std::string Le32(unsigned v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
std::string Be32(unsigned v) { return Be16(v >> 16) + Be16(v & 0xFFFF); }

platform::ImageStatus Claim(std::string const& bytes, int format, platform::ImageSize& size)
{
    platform::ImageFormat found {};
    return platform::ReadImageSize(reinterpret_cast<uint8_t const*>(bytes.data()), bytes.size(), format, found, size);
}

// Every reader's header claiming 20,000 pixels on one side is refused before
// the decoder sees it; the same header at 20 x 10 passes with that size.
TEST(ImageHeader, EveryFormatsClaimIsCheckedBeforeDecoding)
{
    auto png = [](unsigned w, unsigned h) {
        return std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + Be32(w) + Be32(h) + std::string("\x08\x06\0\0\0", 5);
    };
    // The logical screen is small; the first image's own descriptor is what counts.
    auto gif = [](unsigned w, unsigned h) {
        return std::string("GIF89a") + Le16(1) + Le16(1) + std::string("\0\0\0", 3) + "\x21\xF9\x04" + std::string(4, '\0')
            + std::string(1, '\0') + "\x2C" + Le16(0) + Le16(0) + Le16(w) + Le16(h) + std::string(1, '\0');
    };
    auto jpg = [](unsigned w, unsigned h) {
        return std::string("\xFF\xD8\xFF\xE0", 4) + Be16(4) + "JF" + std::string("\xFF\xC2", 2) + Be16(11) + "\x08" + Be16(h)
            + Be16(w) + "\x01\x01\x11\x00";
    };
    auto bmp = [](unsigned w, unsigned h) {
        return "BM" + std::string(12, '\0') + Le32(40) + Le32(w) + Le32(unsigned(-int(h))) + std::string(28, '\0');
    };
    auto ico = [](unsigned w, unsigned h) {
        return Le16(0) + Le16(1) + Le16(1) + std::string(8, '\0') + Le32(0) + Le32(22) + Le32(40) + Le32(w) + Le32(2 * h);
    };
    auto tif = [](unsigned w, unsigned h) {
        return "MM" + Be16(42) + Be32(8) + Be16(2) + Be16(256) + Be16(4) + Be32(1) + Be32(w) + Be16(257) + Be16(3)
            + Be32(1) + Be16(h) + Be16(0) + Be32(0);
    };
    auto tga = [](unsigned w, unsigned h) {
        return std::string("\0\0\x02", 3) + std::string(9, '\0') + Le16(w) + Le16(h) + "\x20\x28";
    };
    auto pcx = [](unsigned w, unsigned h) {
        return std::string("\x0A\x05\x01\x08", 4) + Le16(0) + Le16(0) + Le16(w - 1) + Le16(h - 1) + std::string(53, '\0')
            + "\x01" + Le16(w < 32768 ? w : 32767) + std::string(60, '\0');
    };
    auto pnm = [](unsigned w, unsigned h) { return "P6\n# made by hand\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n"; };

    struct Case {
        char const* name;
        std::string (*make)(unsigned, unsigned);
        int format;
    } const cases[] = {
        { "png", +png, 4 }, { "gif", +gif, 2 }, { "jpg", +jpg, 3 }, { "bmp", +bmp, 1 }, { "ico", +ico, 5 },
        { "tif", +tif, 6 }, { "tga", +tga, 7 }, { "pcx", +pcx, 8 }, { "pnm", +pnm, 14 },
    };
    for (Case const& c : cases) {
        platform::ImageSize size;
        EXPECT_EQ(Claim(c.make(20, 10), c.format, size), platform::ImageStatus::Ok) << c.name;
        EXPECT_EQ(size.width, 20) << c.name;
        EXPECT_EQ(size.height, 10) << c.name;
        EXPECT_EQ(Claim(c.make(20000, 10), c.format, size), platform::ImageStatus::TooLarge) << c.name;
        EXPECT_EQ(Claim(c.make(10, 20000), c.format, size), platform::ImageStatus::TooLarge) << c.name;
        // The side limit is the caller's setting: 8192 unless it says otherwise.
        EXPECT_EQ(Claim(c.make(8192, 8192), c.format, size), platform::ImageStatus::Ok) << c.name;
        EXPECT_EQ(Claim(c.make(8193, 10), c.format, size), platform::ImageStatus::TooLarge) << c.name;
        platform::ImageFormat found {};
        std::string const large = c.make(16384, 16384);
        EXPECT_EQ(platform::ReadImageSize(reinterpret_cast<uint8_t const*>(large.data()), large.size(), c.format, found,
                      size, 16384),
            platform::ImageStatus::Ok)
            << c.name;
        // Signatures win over the number the name gave, except for TGA's lack of one.
        if (c.format != 7) {
            EXPECT_EQ(Claim(c.make(20, 10), 4, size), platform::ImageStatus::Ok) << c.name;
        }
        // Cut short, the header cannot be read.
        EXPECT_NE(Claim(c.make(20, 10).substr(0, 10), c.format, size), platform::ImageStatus::Ok) << c.name;
    }
}

TEST(ImageHeader, NumbersWithoutADecoderAndUnsignedContentAreRefused)
{
    platform::ImageSize size;
    std::string const text = "not an image at all, only some words";
    for (int format : { 0, 9, 10, 11, 12, 13, 15, 16, -1 })
        EXPECT_EQ(Claim(text, format, size), platform::ImageStatus::Unsupported) << format;
    EXPECT_EQ(Claim(text, 4, size), platform::ImageStatus::Unrecognised);
    EXPECT_EQ(Claim("", 1, size), platform::ImageStatus::Unrecognised);

    std::string reason;
    platform::ImageSize decoded;
    auto const sink = [](int, int) -> void* { return nullptr; };
    EXPECT_EQ(platform::DecodeImage(nullptr, 0, 4, sink, decoded, reason), platform::ImageStatus::Unrecognised);
    EXPECT_FALSE(reason.empty());
}

// Found by fuzzing: a PNG whose chunk reaches past the end made the reader
// checksum up to 2 GB of nothing, seconds per decode. It is refused at once.
TEST(ImageHeader, PngChunksReachingPastTheEndAreRefused)
{
    std::ifstream in(CASINO_TEST_DATA_DIR "/png-chunk-past-end.png", std::ios::binary);
    std::string const bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(bytes.empty()) << "fixture missing: " CASINO_TEST_DATA_DIR "/png-chunk-past-end.png";
    std::string reason;
    platform::ImageSize size;
    auto const sink = [](int, int) -> void* { return nullptr; };
    for (int format : { 4, 1, 7 }) {
        EXPECT_EQ(platform::DecodeImage(reinterpret_cast<uint8_t const*>(bytes.data()), bytes.size(), format, sink, size, reason),
            platform::ImageStatus::Corrupt);
        EXPECT_EQ(reason, "truncated PNG chunk");
    }
}

// Found by fuzzing: 26 bytes of TGA claiming 8192 x 3624 pixels made the
// decoder allocate the whole picture before finding no data.
TEST(ImageHeader, PicturesWhoseDataCannotCoverTheirSizeAreRefused)
{
    std::string const tga = std::string("\x60\0\x02\x24\xfe\x07\0\0\0\xfe\0\x01\0\x20\x28\x0e\x20\x28\x0e", 19) + std::string(7, '\0');
    std::string reason;
    platform::ImageSize size;
    auto const sink = [](int, int) -> void* { return nullptr; };
    EXPECT_EQ(platform::DecodeImage(reinterpret_cast<uint8_t const*>(tga.data()), tga.size(), 7, sink, size, reason),
        platform::ImageStatus::Corrupt);
    EXPECT_EQ(reason, "truncated image data");

    // A GIF far too short to code the pixels it claims (found by fuzzing),
    // under the largest side limit a caller can set.
    std::string const gif = std::string("GIF89a\x02\0\x02\0", 10) + std::string(30, ',') + std::string("\0\0\0\0", 4)
        + "\x2c" + Le16(0) + Le16(0) + Le16(11308) + Le16(11308) + std::string("\0\x02\x02\x44\x24\x05\0\x3b", 8);
    EXPECT_EQ(platform::DecodeImage(reinterpret_cast<uint8_t const*>(gif.data()), gif.size(), 2, sink, size, reason, 16384),
        platform::ImageStatus::Corrupt);
    EXPECT_EQ(reason, "truncated image data");

    // A GIF image of width 0 (found by fuzzing: the decoder looped without end).
    std::string const empty = std::string("GIF89a\x02\0\x02\0\0\0\0", 13) + "\x2c" + Le16(0) + Le16(0) + Le16(0) + Le16(2)
        + std::string("\0\x02\x02\x44\x24\x05\0\x3b", 8);
    EXPECT_EQ(platform::DecodeImage(reinterpret_cast<uint8_t const*>(empty.data()), empty.size(), 2, sink, size, reason),
        platform::ImageStatus::Unrecognised);

    // A run-length PCX of 14407 x 6131 pixels in 184 bytes (found by fuzzing).
    std::string pcx = std::string("\x0A\x05\x01\x01", 4) + Le16(0) + Le16(0) + Le16(14406) + Le16(6130) + std::string(53, '\0')
        + "\x01" + Le16(1802) + std::string(60, '\0') + std::string(56, '\xC1');
    EXPECT_EQ(platform::DecodeImage(reinterpret_cast<uint8_t const*>(pcx.data()), pcx.size(), 8, sink, size, reason, 16384),
        platform::ImageStatus::Corrupt);
    EXPECT_EQ(reason, "truncated image data");

    // A bitmap whose rows end early.
    std::string bmp = "BM" + Le32(0) + Le32(0) + Le32(54) + Le32(40) + Le32(100) + Le32(100) + Le16(1) + Le16(24) + Le32(0)
        + std::string(20, '\0') + std::string(300, '\x7f');
    EXPECT_EQ(platform::DecodeImage(reinterpret_cast<uint8_t const*>(bmp.data()), bmp.size(), 1, sink, size, reason),
        platform::ImageStatus::Corrupt);
    EXPECT_EQ(reason, "truncated image data");
}

std::string ReadFixture(char const* name)
{
    std::ifstream in(std::string(CASINO_TEST_DATA_DIR "/") + name, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), {} };
}

// Tiny files claiming huge pictures are refused before a pixel is allocated:
// the decoders made the whole surface first (0.8 to 3.9 GB) and failed after.
TEST(ImageHeader, TinyFilesClaimingHugePicturesAreRefusedBeforeDecoding)
{
    std::string const idat = std::string(100, '\x78');
    std::string const png = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + Be32(8192) + Be32(8192)
        + std::string("\x08\x06\0\0\0", 5) + Be32(0) + Be32(unsigned(idat.size())) + "IDAT" + idat + Be32(0) + Be32(0)
        + "IEND" + Be32(0);
    std::string const jpg = std::string("\xFF\xD8\xFF\xC0", 4) + Be16(11) + "\x08" + Be16(8192) + Be16(8192)
        + std::string("\x01\x01\x11\x00", 4) + std::string("\xFF\xDA", 2) + Be16(8) + std::string("\x01\x01\x00\x00\x3F\x00", 6)
        + std::string(60, '\x55') + "\xFF\xD9";
    // The logical screen is small; the image descriptor claims the size.
    std::string const gif = std::string("GIF89a\x01\0\x01\0\0\0\0", 13) + "\x2c" + Le16(0) + Le16(0) + Le16(8192)
        + Le16(8192) + std::string("\0\x08", 2) + std::string(120, '\xFF') + "\0\x3b";
    struct Case {
        char const* name;
        std::string bytes;
        int format;
        platform::ImageStatus status;
        char const* reason;
    } const cases[] = {
        { "png", png, 4, platform::ImageStatus::Corrupt, "truncated image data" },
        { "jpg", jpg, 3, platform::ImageStatus::Corrupt, "truncated image data" },
        { "gif", gif, 2, platform::ImageStatus::Corrupt, "truncated image data" },
        // Leading zeros once hid a 10^9 row count from the check.
        { "pnm", "P6\n1 0000001000000000\n255\n", 14, platform::ImageStatus::TooLarge, "image too large" },
        { "pnm", "P6 00000000000000000000000000002 0002 255\n" + std::string(12, '\x10'), 14, platform::ImageStatus::Ok, "" },
    };
    for (Case const& c : cases) {
        std::string reason;
        platform::DecodedImage image;
        EXPECT_EQ(image.Decode(reinterpret_cast<uint8_t const*>(c.bytes.data()), c.bytes.size(), c.format, reason), c.status)
            << c.name;
        if (c.status != platform::ImageStatus::Ok) {
            EXPECT_EQ(reason, c.reason) << c.name;
        }
    }
}

// Decodes `bytes` into `pixels` (0xAARRGGBB, rows of the image's width).
platform::ImageStatus DecodeToPixels(
    std::string const& bytes, int format, std::vector<uint32_t>& pixels, platform::ImageSize& size, std::string& reason)
{
    return platform::DecodeImage(reinterpret_cast<uint8_t const*>(bytes.data()), bytes.size(), format,
        [&](int width, int height) -> void* {
            pixels.assign(size_t(width) * size_t(height), 0);
            return pixels.data();
        },
        size, reason);
}

// GIFs keep their palette, their transparent index and their interlaced rows.
TEST(ImageDecode, GifPaletteTransparencyAndInterlacedRows)
{
    std::string const bytes = ReadFixture("interlaced-transparent.gif");
    ASSERT_FALSE(bytes.empty()) << "fixture missing: interlaced-transparent.gif";
    std::vector<uint32_t> pixels;
    platform::ImageSize size;
    std::string reason;
    ASSERT_EQ(DecodeToPixels(bytes, 2, pixels, size, reason), platform::ImageStatus::Ok) << reason;
    ASSERT_EQ(size.width, 2);
    ASSERT_EQ(size.height, 5);
    std::vector<uint32_t> const expected { 0xFFFF0000, 0xFFFF0000, 0xFF00FF00, 0xFF00FF00, 0xFF0000FF, 0xFF0000FF,
        0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000, 0x00000000 };
    EXPECT_EQ(pixels, expected);

    // Cut inside the pixel data, it fails cleanly.
    EXPECT_EQ(platform::DecodeImage(reinterpret_cast<uint8_t const*>(bytes.data()), bytes.size() - 8, 2,
                  [&](int, int) -> void* { return pixels.data(); }, size, reason),
        platform::ImageStatus::Corrupt);
}

// A 2 x 1 GIF of four palette colours, pixels p0 and p1, and a transparent
// index when `transparent` is 0 or more.
std::string TwoPixelGif(uint32_t const (&palette)[4], int transparent, unsigned p0, unsigned p1)
{
    std::string gif = "GIF89a" + Le16(2) + Le16(1) + std::string("\xF1\0\0", 3);
    for (uint32_t colour : palette)
        gif += { char(colour >> 16 & 255), char(colour >> 8 & 255), char(colour & 255) };
    if (transparent >= 0)
        gif += std::string("\x21\xF9\x04\x01\0\0", 6) + char(transparent) + std::string(1, '\0');
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on a literal plus a temporary.
    gif += '\x2C';
    gif += Le16(0) + Le16(0) + Le16(2) + Le16(1);
    gif += '\0';
    // Minimum code size 2: clear (4), the two pixels, end (5), three bits each.
    unsigned const codes = 4u | p0 << 3 | p1 << 6 | 5u << 9;
    gif += std::string("\x02\x02", 2) + char(codes & 255) + char(codes >> 8 & 255) + std::string("\0\x3B", 2);
    return gif;
}

// The transparent index loses its alpha only: its colour bytes stay, so
// code that reads colour without alpha sees the palette's colour.
TEST(ImageDecode, GifTransparentIndexKeepsItsColour)
{
    uint32_t const palette[4] = { 0xFF0000, 0x00FF00, 0x336699, 0x000000 };
    struct Case {
        char const* name;
        int transparent;
        unsigned p0, p1;
        uint32_t expected0, expected1;
    } const cases[] = {
        { "no transparent index", -1, 0, 1, 0xFFFF0000, 0xFF00FF00 },
        { "green transparent", 1, 0, 1, 0xFFFF0000, 0x0000FF00 },
        { "the first entry transparent", 0, 0, 2, 0x00FF0000, 0xFF336699 },
        { "a mixed colour transparent", 2, 2, 3, 0x00336699, 0xFF000000 },
        { "black transparent", 3, 3, 1, 0x00000000, 0xFF00FF00 },
    };
    for (Case const& c : cases) {
        std::string const bytes = TwoPixelGif(palette, c.transparent, c.p0, c.p1);
        std::vector<uint32_t> pixels;
        platform::ImageSize size;
        std::string reason;
        ASSERT_EQ(DecodeToPixels(bytes, 2, pixels, size, reason), platform::ImageStatus::Ok) << c.name << ": " << reason;
        EXPECT_EQ(pixels, (std::vector<uint32_t> { c.expected0, c.expected1 })) << c.name;
    }
}

// Two LZW table entries that name each other: the image library's GIF loader
// followed that chain without end past its stack, which crashed the process
// (SIGSEGV; under ASan, a free of memory it had not allocated). Whatever
// format number the caller gives, the signature sends it to our decoder,
// which stops at the bad code.
TEST(ImageDecode, GifWhoseCodesFormALoopFailsCleanly)
{
    std::string const bytes = ReadFixture("gif-lzw-code-cycle.gif");
    ASSERT_FALSE(bytes.empty()) << "fixture missing: gif-lzw-code-cycle.gif";
    for (int format : { 2, 4 }) {
        std::vector<uint32_t> pixels;
        platform::ImageSize size;
        std::string reason;
        EXPECT_EQ(platform::DecodeImage(
                      reinterpret_cast<uint8_t const*>(bytes.data()), bytes.size(), format,
                      [&](int width, int height) -> void* {
                          pixels.assign(size_t(width) * size_t(height), 0);
                          return pixels.data();
                      },
                      size, reason),
            platform::ImageStatus::Corrupt)
            << format;
        EXPECT_FALSE(reason.empty()) << format;
    }
}

// Found by fuzzing: a PCX header with a negative line length made the
// decoder ask for an allocation of nearly 2^64 bytes.
TEST(ImageHeader, PcxLinesOfNegativeLengthAreRefused)
{
    std::ifstream in(CASINO_TEST_DATA_DIR "/pcx-negative-line-length.pcx", std::ios::binary);
    std::string const bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(bytes.empty()) << "fixture missing: " CASINO_TEST_DATA_DIR "/pcx-negative-line-length.pcx";
    std::string reason;
    platform::ImageSize size;
    auto const sink = [](int, int) -> void* { return nullptr; };
    EXPECT_EQ(platform::DecodeImage(reinterpret_cast<uint8_t const*>(bytes.data()), bytes.size(), 8, sink, size, reason),
        platform::ImageStatus::Unrecognised);
}

} // namespace
