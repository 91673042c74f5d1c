#include "platform/image/image.h"

#include "platform/file/atomicreplace.h"
#include "platform/system/errortext.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {

namespace {

// Bounded little- and big-endian reads over the file in memory.
class Bytes {
public:
    Bytes(uint8_t const* data, size_t length)
        : m_data(data)
        , m_length(length)
    {
    }
    [[nodiscard]] size_t Length() const { return m_length; }
    [[nodiscard]] bool Has(size_t offset, size_t count) const { return offset <= m_length && count <= m_length - offset; }
    [[nodiscard]] uint8_t U8(size_t at) const { return Has(at, 1) ? m_data[at] : 0; }
    [[nodiscard]] uint32_t U16le(size_t at) const { return uint32_t(U8(at)) | uint32_t(U8(at + 1)) << 8; }
    [[nodiscard]] uint32_t U16be(size_t at) const { return uint32_t(U8(at)) << 8 | uint32_t(U8(at + 1)); }
    [[nodiscard]] uint32_t U32le(size_t at) const { return U16le(at) | U16le(at + 2) << 16; }
    [[nodiscard]] uint32_t U32be(size_t at) const { return U16be(at) << 16 | U16be(at + 2); }
    [[nodiscard]] bool Starts(size_t at, char const* text) const
    {
        size_t const n = std::strlen(text);
        return Has(at, n) && std::memcmp(m_data + at, text, n) == 0;
    }

private:
    uint8_t const* m_data;
    size_t m_length;
};

constexpr int64_t kFarBeyondAnyLimit = int64_t(1) << 40;

// A claimed size; 0 x 0 when the header could not be read.
struct Claim {
    int64_t width { 0 };
    int64_t height { 0 };
};

Claim PngSize(Bytes const& b)
{
    if (!b.Has(16, 8) || !b.Starts(12, "IHDR"))
        return {};
    return { b.U32be(16), b.U32be(20) };
}

Claim GifSize(Bytes const& b)
{
    if (!b.Has(0, 13))
        return {};
    Claim screen { b.U16le(6), b.U16le(8) };
    size_t at = 13;
    if (b.U8(10) & 0x80)
        at += size_t(3) << ((b.U8(10) & 7) + 1);
    // The decoder makes a surface of the first image's own size: walk the
    // extension blocks up to its descriptor.
    while (b.Has(at, 1)) {
        uint8_t const kind = b.U8(at);
        if (kind == 0x2C) {
            if (!b.Has(at, 10))
                return {};
            int64_t const w = b.U16le(at + 5);
            int64_t const h = b.U16le(at + 7);
            // An empty image sends the decoder round its pixel loop without end.
            if (w == 0 || h == 0)
                return {};
            return { std::max(w, screen.width), std::max(h, screen.height) };
        }
        if (kind != 0x21)
            return {};
        at += 2;
        while (b.Has(at, 1) && b.U8(at) != 0)
            at += size_t(b.U8(at)) + 1;
        ++at;
    }
    return {};
}

Claim JpgSize(Bytes const& b)
{
    size_t at = 2;
    while (b.Has(at, 4)) {
        if (b.U8(at) != 0xFF)
            return {};
        uint8_t const marker = b.U8(at + 1);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA)
            return {};
        bool const frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (!b.Has(at, 9))
                return {};
            return { b.U16be(at + 7), b.U16be(at + 5) };
        }
        at += 2 + b.U16be(at + 2);
    }
    return {};
}

Claim BmpSize(Bytes const& b)
{
    if (!b.Has(14, 12))
        return {};
    if (b.U32le(14) == 12)
        return { b.U16le(18), b.U16le(20) };
    int64_t const w = int32_t(b.U32le(18));
    int64_t const h = int32_t(b.U32le(22));
    return { w < 0 ? -w : w, h < 0 ? -h : h };
}

// Every entry of the directory: the decoder picks one by its own rule, so the
// largest claim counts.
Claim IcoSize(Bytes const& b)
{
    uint32_t const count = b.U16le(4);
    if (count == 0 || !b.Has(6, size_t(count) * 16))
        return {};
    Claim largest;
    for (uint32_t i = 0; i < count; ++i) {
        size_t const entry = 6 + size_t(i) * 16;
        size_t const offset = b.U32le(entry + 12);
        Claim claim;
        if (b.Starts(offset, "\x89PNG")) {
            if (!b.Has(offset, 24))
                return {};
            claim = { b.U32be(offset + 16), b.U32be(offset + 20) };
        } else {
            if (!b.Has(offset, 12))
                return {};
            int64_t const w = int32_t(b.U32le(offset + 4));
            int64_t const h = int32_t(b.U32le(offset + 8));
            // The height counts the colour and the mask rows.
            claim = { w < 0 ? -w : w, (h < 0 ? -h : h) / 2 };
        }
        if (claim.width < 1 || claim.height < 1)
            return {};
        largest.width = std::max(largest.width, claim.width);
        largest.height = std::max(largest.height, claim.height);
    }
    return largest;
}

Claim TifSize(Bytes const& b)
{
    bool const little = b.U8(0) == 'I';
    auto u16 = [&](size_t at) { return little ? b.U16le(at) : b.U16be(at); };
    auto u32 = [&](size_t at) { return little ? b.U32le(at) : b.U32be(at); };
    size_t const ifd = u32(4);
    uint32_t const count = u16(ifd);
    if (!b.Has(ifd + 2, size_t(count) * 12))
        return {};
    Claim claim;
    for (uint32_t i = 0; i < count; ++i) {
        size_t const entry = ifd + 2 + size_t(i) * 12;
        uint32_t const tag = u16(entry);
        uint32_t const type = u16(entry + 2);
        if (tag != 256 && tag != 257)
            continue;
        int64_t const value = type == 3 ? u16(entry + 8) : type == 4 ? u32(entry + 8) : 0;
        (tag == 256 ? claim.width : claim.height) = value;
    }
    return claim;
}

Claim TgaSize(Bytes const& b)
{
    if (!b.Has(0, 18))
        return {};
    return { b.U16le(12), b.U16le(14) };
}

Claim PcxSize(Bytes const& b)
{
    if (!b.Has(0, 128))
        return {};
    // The decoder sizes its line buffer from planes x bytes per line, the
    // latter a signed 16-bit value: none, or a negative one, is no picture.
    uint32_t const planes = b.U8(65);
    int32_t const bytesPerLine = int16_t(b.U16le(66));
    if (planes == 0 || bytesPerLine <= 0)
        return {};
    // The decoder takes the window's corners as signed 16-bit values.
    int64_t const w = int64_t(int16_t(b.U16le(8))) - int16_t(b.U16le(4)) + 1;
    int64_t const h = int64_t(int16_t(b.U16le(10))) - int16_t(b.U16le(6)) + 1;
    return { w, h };
}

Claim PnmSize(Bytes const& b)
{
    size_t at = 2;
    int64_t values[2] = { 0, 0 };
    for (int64_t& value : values) {
        for (;;) {
            if (!b.Has(at, 1))
                return {};
            uint8_t const c = b.U8(at);
            if (c == '#') {
                while (b.Has(at, 1) && b.U8(at) != '\n' && b.U8(at) != '\r')
                    ++at;
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
                ++at;
            } else {
                break;
            }
        }
        int digits = 0;
        while (b.Has(at, 1) && b.U8(at) >= '0' && b.U8(at) <= '9') {
            // The whole number counts, leading zeros and all: it only stops
            // growing once it is far beyond any limit.
            ++digits;
            value = std::min<int64_t>(value * 10 + (b.U8(at) - '0'), kFarBeyondAnyLimit);
            ++at;
        }
        if (digits == 0)
            return {};
    }
    return { values[0], values[1] };
}

bool IsSpace(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The format by signature, in the decoder library's own order of tests.
ImageFormat Signature(Bytes const& b, bool& cursor)
{
    cursor = false;
    if (b.Has(0, 6) && b.U16le(0) == 0 && (b.U16le(2) == 1 || b.U16le(2) == 2) && b.U16le(4) > 0) {
        cursor = b.U16le(2) == 2;
        return ImageFormat::Ico;
    }
    if (b.Starts(0, "BM"))
        return ImageFormat::Bmp;
    if (b.Starts(0, "GIF87a") || b.Starts(0, "GIF89a"))
        return ImageFormat::Gif;
    if (b.Has(0, 4) && b.U8(0) == 0xFF && b.U8(1) == 0xD8)
        return ImageFormat::Jpg;
    if (b.Has(0, 3) && b.U8(0) == 0x0A && (b.U8(1) == 0 || b.U8(1) == 2 || b.U8(1) == 3 || b.U8(1) == 5) && b.U8(2) == 1)
        return ImageFormat::Pcx;
    if (b.Starts(0, "\x89PNG\r\n\x1a\n"))
        return ImageFormat::Png;
    if (b.Has(0, 3) && b.U8(0) == 'P' && b.U8(1) >= '1' && b.U8(1) <= '6' && IsSpace(b.U8(2)))
        return ImageFormat::Pnm;
    if ((b.Starts(0, "II") && b.U16le(2) == 42) || (b.Starts(0, "MM") && b.U16be(2) == 42))
        return ImageFormat::Tif;
    return ImageFormat::Unknown;
}

bool IsDecodable(int format)
{
    switch (ImageFormat(format)) {
    case ImageFormat::Bmp:
    case ImageFormat::Gif:
    case ImageFormat::Jpg:
    case ImageFormat::Png:
    case ImageFormat::Ico:
    case ImageFormat::Tif:
    case ImageFormat::Tga:
    case ImageFormat::Pcx:
    case ImageFormat::Pnm:
        return true;
    default:
        return false;
    }
}

Claim ClaimOf(ImageFormat format, Bytes const& b)
{
    switch (format) {
    case ImageFormat::Png: return PngSize(b);
    case ImageFormat::Gif: return GifSize(b);
    case ImageFormat::Jpg: return JpgSize(b);
    case ImageFormat::Bmp: return BmpSize(b);
    case ImageFormat::Ico: return IcoSize(b);
    case ImageFormat::Tif: return TifSize(b);
    case ImageFormat::Tga: return TgaSize(b);
    case ImageFormat::Pcx: return PcxSize(b);
    case ImageFormat::Pnm: return PnmSize(b);
    default: return {};
    }
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// giflib reads from the file in memory through this.
struct GifSource {
    uint8_t const* data;
    size_t length;
    size_t at;
};

int ReadGif(GifFileType* gif, GifByteType* target, int count)
{
    auto* source = static_cast<GifSource*>(gif->UserData);
    size_t const taken = std::min(size_t(std::max(count, 0)), source->length - source->at);
    std::memcpy(target, source->data + source->at, taken);
    source->at += taken;
    return int(taken);
}

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// The first picture of a GIF, in its own size, as 32-bit ARGB; a transparent
// index becomes alpha 0. Decoded with giflib: the image library's own GIF
// reader freed memory it did not own on a 184-byte file.
SDL_Surface* LoadGif(uint8_t const* data, size_t length, int sideLimit, std::string& reason)
{
    GifSource source { data, length, 0 };
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, &ReadGif, &error));
    if (!gif) {
        reason = GifErrorString(error) ? GifErrorString(error) : "unreadable GIF";
        return nullptr;
    }
    auto fail = [&]() -> SDL_Surface* {
        char const* text = GifErrorString(gif->Error);
        reason = text ? text : "corrupt GIF";
        return nullptr;
    };
    int transparent = -1;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR)
            return fail();
        if (record == TERMINATE_RECORD_TYPE) {
            reason = "no picture in the GIF";
            return nullptr;
        }
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR)
                return fail();
            if (code == GRAPHICS_EXT_FUNC_CODE && block) {
                GraphicsControlBlock control {};
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                    transparent = control.TransparentColor;
            }
            while (block) {
                if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR)
                    return fail();
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR)
            return fail();
        break;
    }
    GifImageDesc const& image = gif->Image;
    int const width = image.Width;
    int const height = image.Height;
    // Checked again on giflib's own reading, before any pixel is allocated.
    if (width < 1 || height < 1 || width > sideLimit || height > sideLimit) {
        reason = "image too large";
        return nullptr;
    }
    if (uint64_t(width) * uint64_t(height) > 4096 * (uint64_t(length) * 8 / 3 + 1)) {
        reason = "truncated image data";
        return nullptr;
    }
    ColorMapObject const* map = image.ColorMap ? image.ColorMap : gif->SColorMap;
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i) {
        if (map && i < map->ColorCount) {
            GifColorType const& c = map->Colors[i];
            palette[i] = 0xFF000000u | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | uint32_t(c.Blue);
        } else {
            palette[i] = 0xFF000000u;
        }
    }
    // Only the alpha: the colour stays readable to code that ignores alpha.
    if (transparent >= 0 && transparent < 256)
        palette[transparent] &= 0x00FFFFFFu;
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!surface) {
        reason = SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<GifPixelType[]> line(new GifPixelType[size_t(width)]);
    auto put = [&](int y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + size_t(surface->pitch) * size_t(y));
        for (int x = 0; x < width; ++x)
            row[x] = palette[line[size_t(x)]];
    };
    if (image.Interlace) {
        static constexpr int kStart[] = { 0, 4, 2, 1 };
        static constexpr int kStep[] = { 8, 8, 4, 2 };
        for (int pass = 0; pass < 4; ++pass) {
            for (int y = kStart[pass]; y < height; y += kStep[pass]) {
                if (DGifGetLine(gif.get(), line.get(), width) == GIF_ERROR)
                    return fail();
                put(y);
            }
        }
    } else {
        for (int y = 0; y < height; ++y) {
            if (DGifGetLine(gif.get(), line.get(), width) == GIF_ERROR)
                return fail();
            put(y);
        }
    }
    return surface.release();
}

SDL_Surface* LoadWith(ImageFormat format, bool cursor, SDL_RWops* source)
{
    switch (format) {
    case ImageFormat::Png: return IMG_LoadPNG_RW(source);
    case ImageFormat::Jpg: return IMG_LoadJPG_RW(source);
    case ImageFormat::Bmp: return IMG_LoadBMP_RW(source);
    case ImageFormat::Ico: return cursor ? IMG_LoadCUR_RW(source) : IMG_LoadICO_RW(source);
    case ImageFormat::Tif: return IMG_LoadTIF_RW(source);
    case ImageFormat::Tga: return IMG_LoadTGA_RW(source);
    case ImageFormat::Pcx: return IMG_LoadPCX_RW(source);
    case ImageFormat::Pnm: return IMG_LoadPNM_RW(source);
    default: return nullptr;
    }
}

// Every chunk up to IEND lies inside the file. The PNG reader takes a chunk's
// length on trust and reads (and checksums) that much even past the end: a
// cut file claiming a 2 GB chunk cost seconds per decode.
bool PngChunksFit(Bytes const& b)
{
    size_t at = 8;
    while (b.Has(at, 8)) {
        size_t const length = b.U32be(at);
        if (!b.Has(at + 8, length) || !b.Has(at + 8 + length, 4))
            return false;
        if (b.Starts(at + 4, "IEND"))
            return true;
        at += 12 + length;
    }
    return false;
}

// Deflate codes at most 1032 bytes in one: the IDAT chunks must hold at
// least the claimed pixels' bits over that. A 142-byte PNG claiming
// 16384 x 16384 pixels cost a gigabyte before it failed.
bool PngDataCovers(Bytes const& b, uint64_t pixels)
{
    uint64_t const depth = b.U8(24);
    uint64_t channels = 1;
    switch (b.U8(25)) {
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: break;
    }
    uint64_t idat = 0;
    size_t at = 8;
    while (b.Has(at, 8)) {
        size_t const length = b.U32be(at);
        if (b.Starts(at + 4, "IDAT"))
            idat += length;
        if (b.Starts(at + 4, "IEND"))
            break;
        at += 12 + length;
    }
    uint64_t const raw = (pixels * depth * channels + 7) / 8;
    return raw <= idat * 1032 + 1032;
}

// A Huffman-coded scan spends at least one bit on every 8 x 8 block, so the
// bytes from the first scan on must hold a bit per block of the picture. A
// 170-byte JPEG claiming 16384 x 16384 pixels cost 0.8 GB before it failed.
// Arithmetic coding can spend less than a bit; it only meets the side limit.
bool JpgDataCovers(Bytes const& b, ImageSize const& size)
{
    bool huffman = false;
    size_t at = 2;
    while (b.Has(at, 4)) {
        if (b.U8(at) != 0xFF)
            return true;
        uint8_t const marker = b.U8(at + 1);
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9)
            return true;
        if (marker == 0xDA) {
            if (!huffman)
                return true;
            uint64_t const blocks = (uint64_t(size.width) + 7) / 8 * ((uint64_t(size.height) + 7) / 8);
            return uint64_t(b.Length() - at) * 8 >= blocks;
        }
        if ((marker >= 0xC0 && marker <= 0xC3) || (marker >= 0xC5 && marker <= 0xC7))
            huffman = true;
        at += 2 + b.U16be(at + 2);
    }
    return true;
}

// Whether the file holds at least the bytes its uncompressed (or run-length)
// pixels need. The decoders allocate the whole picture first and read after:
// a 26-byte TGA claiming 8192 x 3624 pixels cost a 118 MB surface, an
// 83-byte GIF claiming 11308 x 11308 pixels half a gigabyte.
bool DataCoversClaim(ImageFormat kind, Bytes const& b, ImageSize const& size)
{
    uint64_t const pixels = uint64_t(size.width) * uint64_t(size.height);
    if (kind == ImageFormat::Tga) {
        uint32_t const type = b.U8(2);
        uint64_t const bytesPerPixel = (uint64_t(b.U8(16)) + 7) / 8;
        uint64_t const map = b.U8(1) ? uint64_t(b.U16le(5)) * ((uint64_t(b.U8(7)) + 7) / 8) : 0;
        uint64_t const header = 18 + uint64_t(b.U8(0)) + map;
        if (type >= 1 && type <= 3)
            return b.Length() >= header + pixels * bytesPerPixel;
        if (type >= 9 && type <= 11)
            return b.Length() >= header + (pixels + 127) / 128 * (1 + bytesPerPixel);
        return true;
    }
    if (kind == ImageFormat::Pcx) {
        // One run of two bytes repeats a byte at most 63 times, and a byte
        // holds at most 8 pixels of one plane.
        return pixels <= 8 * 63 * uint64_t(b.Length());
    }
    if (kind == ImageFormat::Gif) {
        // Every pixel comes from an LZW code of at least 3 bits, and one code
        // stands for at most 4096 pixels.
        return pixels <= 4096 * (uint64_t(b.Length()) * 8 / 3 + 1);
    }
    if (kind == ImageFormat::Png)
        return PngDataCovers(b, pixels);
    if (kind == ImageFormat::Jpg)
        return JpgDataCovers(b, size);
    if (kind == ImageFormat::Bmp) {
        bool const os2 = b.U32le(14) == 12;
        uint64_t const bits = os2 ? b.U16le(24) : b.U16le(28);
        uint32_t const compression = os2 ? 0 : b.U32le(30);
        if (compression != 0 && compression != 3)
            return true;
        uint64_t const row = (uint64_t(size.width) * bits + 31) / 32 * 4;
        return b.Length() >= uint64_t(b.U32le(10)) + row * uint64_t(size.height);
    }
    return true;
}

// Reads of the file in memory that zero the part of a request past the end.
// The PNG reader ignores short reads and would otherwise parse the stale
// buffer again and again: a truncated file looped forever on its ancillary
// chunks' CRC warnings. Zeros make it stop at an invalid chunk.
size_t SDLCALL ReadZeroPastEnd(SDL_RWops* context, void* target, size_t size, size_t count)
{
    if (size == 0 || count == 0)
        return 0;
    auto& memory = context->hidden.mem;
    size_t const available = size_t(memory.stop - memory.here);
    size_t const wanted = count > SIZE_MAX / size ? SIZE_MAX : size * count;
    size_t const taken = std::min(available, wanted - wanted % size);
    std::memcpy(target, memory.here, taken);
    memory.here += taken;
    if (taken < wanted && wanted != SIZE_MAX)
        std::memset(static_cast<uint8_t*>(target) + taken, 0, wanted - taken);
    return taken / size;
}

} // namespace

ImageStatus ReadImageSize(
    uint8_t const* data, size_t length, int format, ImageFormat& found, ImageSize& size, int sideLimit)
{
    sideLimit = std::clamp(sideLimit, 1, kMaxImageSide);
    found = ImageFormat::Unknown;
    size = {};
    if (!IsDecodable(format))
        return ImageStatus::Unsupported;
    Bytes const bytes(data, data ? length : 0);
    bool cursor = false;
    ImageFormat kind = Signature(bytes, cursor);
    if (kind == ImageFormat::Unknown) {
        // Only TGA has no signature; any other claim without one is not read.
        if (ImageFormat(format) != ImageFormat::Tga)
            return ImageStatus::Unrecognised;
        kind = ImageFormat::Tga;
    }
    Claim const claim = ClaimOf(kind, bytes);
    if (claim.width < 1 || claim.height < 1)
        return ImageStatus::Unrecognised;
    found = kind;
    if (claim.width > sideLimit || claim.height > sideLimit) {
        size = { int(std::min<int64_t>(claim.width, INT32_MAX)), int(std::min<int64_t>(claim.height, INT32_MAX)) };
        return ImageStatus::TooLarge;
    }
    size = { int(claim.width), int(claim.height) };
    return ImageStatus::Ok;
}

struct DecodedImage::Surface {
    SDL_Surface* surface { nullptr };
};

DecodedImage::DecodedImage() = default;

DecodedImage::~DecodedImage()
{
    Reset();
}

void DecodedImage::Reset()
{
    if (m_surface) {
        SDL_FreeSurface(m_surface->surface);
        m_surface.reset();
    }
    m_size = {};
}

ImageStatus DecodedImage::Decode(uint8_t const* data, size_t length, int format, std::string& reason, int sideLimit)
{
    Reset();
    sideLimit = std::clamp(sideLimit, 1, kMaxImageSide);
    ImageFormat found = ImageFormat::Unknown;
    ImageStatus const status = ReadImageSize(data, length, format, found, m_size, sideLimit);
    if (status != ImageStatus::Ok) {
        reason = status == ImageStatus::Unsupported ? "unsupported format"
            : status == ImageStatus::TooLarge       ? "image too large"
                                                    : "unrecognised image header";
        return status;
    }
    if (length > size_t(INT32_MAX)) {
        reason = "file too large";
        return ImageStatus::TooLarge;
    }
    if (found == ImageFormat::Png && !PngChunksFit(Bytes(data, length))) {
        reason = "truncated PNG chunk";
        return ImageStatus::Corrupt;
    }
    if (!DataCoversClaim(found, Bytes(data, length), m_size)) {
        reason = "truncated image data";
        return ImageStatus::Corrupt;
    }
    if (found == ImageFormat::Gif) {
        SurfacePtr decoded(LoadGif(data, length, sideLimit, reason));
        if (!decoded)
            return ImageStatus::Corrupt;
        m_size = { decoded->w, decoded->h };
        m_surface = std::make_unique<DecodedImage::Surface>();
        m_surface->surface = decoded.release();
        return ImageStatus::Ok;
    }
    bool cursor = false;
    Signature(Bytes(data, length), cursor);
    SDL_RWops* source = SDL_RWFromConstMem(data, int(length));
    if (!source) {
        reason = SDL_GetError();
        return ImageStatus::Corrupt;
    }
    source->read = &ReadZeroPastEnd;
    SurfacePtr decoded(LoadWith(found, cursor, source));
    SDL_RWclose(source);
    if (!decoded) {
        reason = SDL_GetError();
        return ImageStatus::Corrupt;
    }
    // The decoder had its own reading of the header: hold it to the same limit.
    if (decoded->w < 1 || decoded->h < 1 || decoded->w > sideLimit || decoded->h > sideLimit) {
        reason = "decoded size out of range";
        return ImageStatus::Corrupt;
    }
    m_size = { decoded->w, decoded->h };
    m_surface = std::make_unique<DecodedImage::Surface>();
    m_surface->surface = decoded.release();
    return ImageStatus::Ok;
}

bool DecodedImage::CopyPixels(void* target, std::string& reason) const
{
    if (!m_surface || !target) {
        reason = "nothing decoded";
        return false;
    }
    SDL_Surface* surface = m_surface->surface;
    int const pitch = m_size.width * 4;
    // Palettes and colour keys go through the surface conversion, which turns
    // a transparent index or key into alpha 0; everything else converts
    // straight into the target, without a second surface.
    if (!surface->format->palette && !SDL_HasColorKey(surface)) {
        if (SDL_LockSurface(surface) != 0) {
            reason = SDL_GetError();
            return false;
        }
        int const converted = SDL_ConvertPixels(m_size.width, m_size.height, surface->format->format, surface->pixels,
            surface->pitch, SDL_PIXELFORMAT_ARGB8888, target, pitch);
        SDL_UnlockSurface(surface);
        if (converted == 0)
            return true;
    }
    SurfacePtr converted(SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0));
    if (!converted || converted->w != m_size.width || converted->h != m_size.height) {
        reason = converted ? "conversion changed the size" : SDL_GetError();
        return false;
    }
    if (SDL_LockSurface(converted.get()) != 0) {
        reason = SDL_GetError();
        return false;
    }
    auto* to = static_cast<uint8_t*>(target);
    auto const* from = static_cast<uint8_t const*>(converted->pixels);
    for (int y = 0; y < m_size.height; ++y)
        std::memcpy(to + size_t(pitch) * size_t(y), from + size_t(converted->pitch) * size_t(y), size_t(pitch));
    SDL_UnlockSurface(converted.get());
    return true;
}

ImageStatus DecodeImage(uint8_t const* data, size_t length, int format, ImagePixelSink const& sink, ImageSize& size,
    std::string& reason, int sideLimit)
{
    DecodedImage image;
    ImageStatus const status = image.Decode(data, length, format, reason, sideLimit);
    size = image.GetSize();
    if (status != ImageStatus::Ok)
        return status;
    void* target = sink(size.width, size.height);
    if (!target) {
        reason = "no pixel buffer";
        return ImageStatus::Corrupt;
    }
    return image.CopyPixels(target, reason) ? ImageStatus::Ok : ImageStatus::Corrupt;
}

} // namespace platform

bool platform::SaveJpeg(void const* pixels, int width, int height, int quality, std::string const& path, std::string& reason)
{
    if (!pixels || width < 1 || height < 1 || width > 0x7FFF || height > 0x7FFF) {
        reason = "no pixels";
        return false;
    }
    // The surface only borrows the pixels; saving reads them.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<void*>(pixels), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) {
        reason = SDL_GetError();
        return false;
    }
    bool const saved = IMG_SaveJPG(surface, path.c_str(), std::clamp(quality, 0, 100)) == 0;
    if (!saved)
        reason = SDL_GetError();
    SDL_FreeSurface(surface);
    return saved;
}

namespace {

// An SDL stream that keeps what is written in memory, so that the file can be
// put in place whole.
struct MemoryOutput {
    std::vector<uint8_t> bytes;
    size_t at { 0 };
};

MemoryOutput& OutputOf(SDL_RWops* stream) { return *static_cast<MemoryOutput*>(stream->hidden.unknown.data1); }

Sint64 OutputSize(SDL_RWops* stream) { return static_cast<Sint64>(OutputOf(stream).bytes.size()); }

Sint64 OutputSeek(SDL_RWops* stream, Sint64 offset, int whence)
{
    MemoryOutput& output = OutputOf(stream);
    Sint64 const base = whence == RW_SEEK_SET ? 0
        : whence == RW_SEEK_CUR               ? static_cast<Sint64>(output.at)
                                              : static_cast<Sint64>(output.bytes.size());
    if (base + offset < 0)
        return SDL_SetError("seek before the start");
    output.at = static_cast<size_t>(base + offset);
    return static_cast<Sint64>(output.at);
}

size_t OutputRead(SDL_RWops*, void*, size_t, size_t) { return 0; }

size_t OutputWrite(SDL_RWops* stream, void const* data, size_t size, size_t count)
{
    MemoryOutput& output = OutputOf(stream);
    size_t const bytes = size * count;
    if (output.at + bytes > output.bytes.size())
        output.bytes.resize(output.at + bytes);
    std::memcpy(output.bytes.data() + output.at, data, bytes);
    output.at += bytes;
    return count;
}

int OutputClose(SDL_RWops* stream)
{
    SDL_FreeRW(stream);
    return 0;
}

} // namespace

bool platform::SavePng(void const* pixels, int width, int height, std::string const& path, std::string& reason)
{
    if (!pixels || width < 1 || height < 1 || width > 0x7FFF || height > 0x7FFF) {
        reason = "no pixels";
        return false;
    }
    // RGB888 reads the words as 0x..RRGGBB: a screen's alpha bytes mean nothing.
    SDL_Surface* surface
        = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<void*>(pixels), width, height, 32, width * 4, SDL_PIXELFORMAT_RGB888);
    if (!surface) {
        reason = SDL_GetError();
        return false;
    }
    MemoryOutput output;
    SDL_RWops* const stream = SDL_AllocRW();
    bool saved = false;
    if (stream) {
        stream->type = SDL_RWOPS_UNKNOWN;
        stream->size = OutputSize;
        stream->seek = OutputSeek;
        stream->read = OutputRead;
        stream->write = OutputWrite;
        stream->close = OutputClose;
        stream->hidden.unknown.data1 = &output;
        saved = IMG_SavePNG_RW(surface, stream, 1) == 0;
    }
    if (!saved)
        reason = SDL_GetError();
    SDL_FreeSurface(surface);
    // Never written through whatever stands at the name (a planted link
    // above all): a new file of our own is renamed over it.
    if (saved && !ReplaceFileAtomicallyAsGiven(path, output.bytes.data(), output.bytes.size())) {
        reason = ErrorDescription(errno);
        saved = false;
    }
    return saved;
}
