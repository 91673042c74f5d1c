/*
 * Holds pixels in one contiguous buffer and keeps the size, the byte count and the bitmap's own
 * clip in step with it. Constructors and Realloc set all of these through SetSize, and the drawing
 * methods then walk the buffer by m_width and m_height. A bitmap of zero size has nothing to walk.
 */
#include "groundwork/render/bitmap.h"

#include "groundwork/log/log.h"
#include "groundwork/render/render.h"

#include <algorithm>
#include <cstring>
#include <limits>

static ox::log::Log const log("render.bitmap");

bool IsBitmapSizeValid(int width, int height)
{
    if (width < 0 || height < 0)
        return false;
    return int64_t(width) * height * 4 <= std::numeric_limits<int32_t>::max();
}

bool BitmapClip::Resize(int, int) const
{
    return true;
}

bool BitmapClip::GetPixel(int x, int y, Rgba& colour) const
{
    if (!m_source)
        return false;
    // Summed in 64 bits because a clip origin plus x may exceed an int; once inside the source's
    // bounds the values fit an int again.
    int64_t const sx = int64_t(m_rect.x) + x;
    int64_t const sy = int64_t(m_rect.y) + y;
    if (sx < 0 || sy < 0 || sx >= m_source->GetWidth() || sy >= m_source->GetHeight())
        return false;
    return m_source->GetPixel(int(sx), int(sy), colour);
}

Bitmap::Bitmap()
    : m_clip(this, {})
{
}

Bitmap::Bitmap(int width, int height)
    : m_clip(this, {})
{
    // The result is not needed: a refused size leaves the members at 0 x 0 with no buffer.
    Realloc(width, height);
}

// The buffer is owned even when the size is refused; the bitmap then stays 0 x 0 and still frees
// it.
Bitmap::Bitmap(int width, int height, Rgba* pixels)
    : m_pixels(pixels)
    , m_clip(this, {})
{
    if (IsBitmapSizeValid(width, height))
        SetSize(width, height);
}

Bitmap::Bitmap(Bitmap const* other)
    : m_clip(this, {})
{
    // Realloc has made a buffer of the same size by the time of the copy; an empty source has no
    // pixels to copy from.
    if (other && Realloc(other->m_width, other->m_height) && m_byteSize > 0)
        std::memcpy(m_pixels.get(), other->m_pixels.get(), size_t(m_byteSize));
}

Bitmap::~Bitmap() = default;

void Bitmap::SetSize(int width, int height)
{
    m_width = width;
    m_height = height;
    m_byteSize = width * height * 4;
    m_clip.Set(this, { 0, 0, width, height });
}

bool Bitmap::GetPixel(int x, int y, Rgba& colour) const
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return false;
    colour = m_pixels[size_t(y) * size_t(m_width) + size_t(x)];
    return true;
}

bool Bitmap::PutPixel(int x, int y, Rgba& colour)
{
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return false;
    m_pixels[size_t(y) * size_t(m_width) + size_t(x)] = colour;
    return true;
}

void Bitmap::Clear()
{
    if (m_byteSize > 0)
        std::fill_n(m_pixels.get(), size_t(m_width) * size_t(m_height), Rgba());
}

void Bitmap::Clear(Rgba&)
{
    Clear();
}

void Bitmap::Clear(Rgb& colour)
{
    if (m_byteSize > 0)
        std::fill_n(m_pixels.get(), size_t(m_width) * size_t(m_height), Rgba(colour.r, colour.g, colour.b, 255));
}

void Bitmap::FillRect(render::Rectangle<int> const& rect, Rgba const& colour)
{
    // Cutting to the bitmap first keeps each row's fill inside the buffer. In a bitmap 10 wide, an
    // area at (2, 3) starts at pixel 3 * 10 + 2 = 32.
    auto const area = rect.Intersect({ 0, 0, m_width, m_height });
    if (area.IsEmpty())
        return;
    for (int row = 0; row < area.height; ++row)
        std::fill_n(m_pixels.get() + size_t(area.y + row) * size_t(m_width) + size_t(area.x), size_t(area.width), colour);
}

void Bitmap::ClearRect(render::Rectangle<int>& rect)
{
    FillRect(rect, Rgba());
}

void Bitmap::ApplyOpacity(unsigned char opacity)
{
    Rgba* pixel = m_pixels.get();
    Rgba* const end = pixel + size_t(m_width) * size_t(m_height);
    // Integer division rounds down: alpha 200 at opacity 128 becomes 25600 / 255 = 100. Repeated
    // calls multiply up, and the colour channels stay as they are.
    for (; pixel != end; ++pixel)
        pixel->a = uint8_t(pixel->a * opacity / 255);
}

namespace {

uint8_t Shift(uint8_t channel, int delta)
{
    // The 64-bit sum cannot overflow for an extreme delta; 250 + 10 is cut to 255 instead of
    // wrapping to 4.
    return uint8_t(std::clamp(int64_t(channel) + delta, int64_t(0), int64_t(255)));
}

} // namespace

void Bitmap::Colorize(int dr, int dg, int db, int minAlpha)
{
    Rgba* pixel = m_pixels.get();
    Rgba* const end = pixel + size_t(m_width) * size_t(m_height);
    for (; pixel != end; ++pixel) {
        if (pixel->a < minAlpha)
            continue;
        pixel->r = Shift(pixel->r, dr);
        pixel->g = Shift(pixel->g, dg);
        pixel->b = Shift(pixel->b, db);
    }
}

bool Bitmap::Realloc(int width, int height)
{
    if (width < 0 || height < 0)
        return false;
    if (!IsBitmapSizeValid(width, height))
        return log.Error("Bitmap::Realloc: Size too large: %d x %d", width, height);
    // The old pixels go before the new ones are allocated, so the two buffers are not held at
    // once. Pointers from GetImage end here.
    m_pixels.reset();
    SetSize(width, height);
    if (m_byteSize > 0)
        m_pixels.reset(new Rgba[size_t(width) * size_t(height)]());
    return true;
}

int Bitmap::GetColorDepth()
{
    // Asked once, on the first call; a later change of the screen's depth is not seen.
    static int const depth = Render::ScreenColorDepth();
    return depth;
}
