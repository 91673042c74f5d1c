#pragma once

#include "groundwork/render/bitmapclip.h"
#include "groundwork/render/rectangle.h"
#include "groundwork/render/rgb.h"
#include "groundwork/render/rgba.h"

#include <cstdint>
#include <memory>
#include <string>

// A 32-bit pixel buffer: width x height Rgba words, rows top to bottom with a
// pitch of width x 4 bytes. Only the bitmap manager creates and deletes
// bitmaps (BitmapManager::Create, Destroy).
class Bitmap {
public:
    Bitmap(Bitmap const&) = delete;
    Bitmap& operator=(Bitmap const&) = delete;

    [[nodiscard]] int GetWidth() const { return m_width; }
    [[nodiscard]] int GetHeight() const { return m_height; }
    [[nodiscard]] int GetPitch() const { return m_width * 4; }
    [[nodiscard]] static int GetPixelSize() { return 4; }
    [[nodiscard]] int32_t GetByteSize() const { return m_byteSize; }
    // The pixel buffer (null for an empty bitmap); valid until Realloc or destruction.
    [[nodiscard]] Rgba* GetImage() { return m_pixels.get(); }
    [[nodiscard]] Rgba const* GetImage() const { return m_pixels.get(); }
    // The clip of the whole bitmap; lives as long as the bitmap.
    [[nodiscard]] BitmapClip const* ToBitmapClip() const { return &m_clip; }
    [[nodiscard]] std::string const& GetFilename() const { return m_filename; }
    void SetFilename(std::string name) { m_filename = std::move(name); }

    // False outside 0 <= x < width, 0 <= y < height (colour or pixel unchanged).
    bool GetPixel(int x, int y, Rgba& colour) const;
    bool PutPixel(int x, int y, Rgba& colour);

    // Transparent black.
    void Clear();
    // Transparent black as well: no caller fills with a colour here.
    void Clear(Rgba& colour);
    // Every pixel the colour, opaque.
    void Clear(Rgb& colour);
    // Stores the colour (no blending) in the part of rect inside the bitmap.
    void FillRect(render::Rectangle<int> const& rect, Rgba const& colour);
    void ClearRect(render::Rectangle<int>& rect);
    // alpha = alpha * opacity / 255 for every pixel.
    void ApplyOpacity(unsigned char opacity);
    // Adds the deltas (clamped to 0..255) to every pixel whose alpha >= minAlpha.
    void Colorize(int dr, int dg, int db, int minAlpha);
    // A new zero-filled buffer of that size; false (unchanged) for a negative
    // size or one whose byte size does not fit in 32 signed bits.
    bool Realloc(int width, int height);

    // The screen's bits per pixel.
    [[nodiscard]] static int GetColorDepth();

protected:
    Bitmap();
    // Zero-filled; an empty bitmap when the size is negative or too large.
    Bitmap(int width, int height);
    // Takes ownership of a buffer of width x height pixels filled by the caller.
    Bitmap(int width, int height, Rgba* pixels);
    // A deep copy of size and pixels, not of the file name.
    explicit Bitmap(Bitmap const* other);
    virtual ~Bitmap();

private:
    friend class BitmapManager;

    void SetSize(int width, int height);

    std::string m_filename;
    int m_width { 0 };
    int m_height { 0 };
    int32_t m_byteSize { 0 };
    std::unique_ptr<Rgba[]> m_pixels;
    BitmapClip m_clip;
};

// Whether a bitmap of that size has a byte size that fits in 32 signed bits.
[[nodiscard]] bool IsBitmapSizeValid(int width, int height);
