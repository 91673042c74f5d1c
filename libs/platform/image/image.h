#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

// The image formats the bitmap manager names by number. Only those with a
// decoder here are listed; every other number is unsupported.
enum class ImageFormat : int {
    Unknown = 0,
    Bmp = 1,
    Gif = 2,
    Jpg = 3,
    Png = 4,
    Ico = 5,
    Tif = 6,
    Tga = 7,
    Pcx = 8,
    Pnm = 14,
};

// No side limit can go past this, so width x height x 4 always fits a signed
// 32-bit byte count.
constexpr int kMaxImageSide = 16384;
// Larger sides are refused before anything is decoded unless the caller's
// setting says otherwise. Animation strips are wide: a frame row of 8192.
constexpr int kDefaultImageSideLimit = 8192;

enum class ImageStatus {
    Ok,
    // The format number has no decoder here.
    Unsupported,
    // No header of a supported format could be read (too short, no signature,
    // a claimed size of 0).
    Unrecognised,
    // The header claims more than the side limit on a side.
    TooLarge,
    // The decoder failed on the data.
    Corrupt,
};

struct ImageSize {
    int width { 0 };
    int height { 0 };
};

// Where the decoded pixels go: returns a buffer of width x height 32-bit words,
// or null to give up (the decode then fails as Corrupt).
using ImagePixelSink = std::function<void*(int width, int height)>;

// Reads the size that the image's own header claims, without decoding. A file
// whose content carries a signature is read as what the signature says,
// whatever `format` names; content without one is read as `format` (TGA is
// the one format without a signature).
// `sideLimit` is taken within 1..kMaxImageSide.
ImageStatus ReadImageSize(uint8_t const* data, size_t length, int format, ImageFormat& found, ImageSize& size,
    int sideLimit = kDefaultImageSideLimit);

// An image decoded by the image library, waiting to be copied out: the file's
// bytes may go before the pixels are taken.
class DecodedImage {
public:
    DecodedImage();
    ~DecodedImage();
    DecodedImage(DecodedImage const&) = delete;
    DecodedImage& operator=(DecodedImage const&) = delete;

    // Reads the header (ReadImageSize's rules and limits) and decodes; on
    // failure `reason` says why, in a few words.
    ImageStatus Decode(uint8_t const* data, size_t length, int format, std::string& reason,
        int sideLimit = kDefaultImageSideLimit);
    [[nodiscard]] ImageSize GetSize() const { return m_size; }
    // Writes width x height words 0xAARRGGBB, top-down, to `target`.
    bool CopyPixels(void* target, std::string& reason) const;
    void Reset();

private:
    struct Surface;
    std::unique_ptr<Surface> m_surface;
    ImageSize m_size;
};

// Decodes an image in memory into top-down words 0xAARRGGBB (bytes b, g, r, a
// on this machine). Palette images keep their palette's alpha; a transparent
// palette index becomes alpha 0; images without alpha are opaque. On failure
// `reason` says why, in a few words.
ImageStatus DecodeImage(uint8_t const* data, size_t length, int format, ImagePixelSink const& sink, ImageSize& size,
    std::string& reason, int sideLimit = kDefaultImageSideLimit);

// Writes width x height top-down words 0xAARRGGBB as a JPEG file of that
// quality (0 to 100); alpha is dropped. On failure `reason` says why.
bool SaveJpeg(void const* pixels, int width, int height, int quality, std::string const& path, std::string& reason);

// Writes width x height top-down words 0xAARRGGBB as an opaque PNG file (the
// alpha byte is ignored). On failure `reason` says why.
bool SavePng(void const* pixels, int width, int height, std::string const& path, std::string& reason);

} // namespace platform
