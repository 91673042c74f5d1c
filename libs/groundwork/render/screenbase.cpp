/*
 * Draws a textured four-cornered polygon into a 32-bit pixel buffer in software. The setters store
 * texture, texture coordinates and corners; a draw call turns the corners into a left and a right
 * edge per row, and DrawSpans fills the pixels between them. In mode 0 the spans go straight to
 * the target, otherwise to a buffer of twice the size that is averaged down and blended for smooth
 * edges. Building the row list changes the stored corners, so SetPolygon must come before each
 * draw or hit test.
 */
#include "groundwork/render/screenbase.h"

#include "groundwork/render/clipblit.h"
#include "groundwork/render/render.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Far beyond any screen, and small enough that no sum of coordinates or
// 16.16 step can leave 64 bits (or a stored value 32 bits).
constexpr int32_t kCoordinateLimit = 1 << 28;

int32_t Limit(int32_t value)
{
    return std::clamp(value, -kCoordinateLimit, kCoordinateLimit);
}

// Rounds down for negative values too, where plain division rounds towards zero: -3 gives -2, not
// -1, and -4 gives -2.
int64_t FloorHalf(int64_t value)
{
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

// Writes the texel opaque as one 32-bit word (pixels are little-endian, alpha
// in the high byte); member-wise, the compiler stores four single bytes.
void PutOpaque(Rgba* out, Rgba const* texel)
{
    uint32_t word;
    std::memcpy(&word, texel, sizeof word);
    word |= 0xFF000000u;
    std::memcpy(static_cast<void*>(out), &word, sizeof word);
}

// A span that reads along one texture row; every u lies inside it.
void DrawRow(Rgba* out, int64_t count, Rgba const* line, int64_t u, int64_t du)
{
    int64_t i = 0;
    // Four at a time: the reads of one step do not wait on each other's address.
    for (; i + 4 <= count; i += 4, u += 4 * du) {
        // u is 16.16 fixed point, so u >> 16 is the texel column: 98304 stands for 1.5 and reads
        // column 1.
        PutOpaque(out + i, line + (u >> 16));
        PutOpaque(out + i + 1, line + ((u + du) >> 16));
        PutOpaque(out + i + 2, line + ((u + 2 * du) >> 16));
        PutOpaque(out + i + 3, line + ((u + 3 * du) >> 16));
    }
    for (; i < count; ++i, u += du)
        PutOpaque(out + i, line + (u >> 16));
}

// A span that crosses texture rows; every (u, v) lies inside the texture.
void DrawSlanted(Rgba* out, int64_t count, Rgba const* texels, int width, int64_t u, int64_t du, int64_t v, int64_t dv)
{
    for (int64_t i = 0; i < count; ++i, u += du, v += dv)
        PutOpaque(out + i, texels + size_t(v >> 16) * size_t(width) + size_t(u >> 16));
}

} // namespace

CScreenBase::CScreenBase() = default;

CScreenBase::~CScreenBase() = default;

void CScreenBase::SetTexture(Bitmap* texture)
{
    m_texture = texture;
}

// Texel positions in 16.16 fixed point, 65536 for one texel, in the same corner order as
// SetPolygon.
void CScreenBase::SetTextureCoords(
    int32_t u0, int32_t v0, int32_t u1, int32_t v1, int32_t u2, int32_t v2, int32_t u3, int32_t v3)
{
    int32_t const u[4] = { u0, u1, u2, u3 };
    int32_t const v[4] = { v0, v1, v2, v3 };
    std::copy(u, u + 4, m_u);
    std::copy(v, v + 4, m_v);
}

// Positions are in half pixels: x 200 is target column 100. The corners must follow each other
// around the outline, because CalcDrawList walks from neighbour to neighbour.
void CScreenBase::SetPolygon(int32_t x0, int32_t y0, float z0, int32_t x1, int32_t y1, float z1, int32_t x2, int32_t y2,
    float z2, int32_t x3, int32_t y3, float z3)
{
    int32_t const x[4] = { x0, x1, x2, x3 };
    int32_t const y[4] = { y0, y1, y2, y3 };
    float const z[4] = { z0, z1, z2, z3 };
    for (int i = 0; i < 4; ++i) {
        m_x[i] = Limit(x[i]);
        m_y[i] = Limit(y[i]);
        m_z[i] = z[i];
    }
}

// Only the second argument counts: 0 draws directly, other values take the filtered path.
void CScreenBase::SetPolygonMode(int32_t, int32_t mode)
{
    m_mode = mode;
}

// Halves the stored corners in place, from half pixels to pixels, rounding down (7 becomes 3, -3
// becomes -2). A second call without a new SetPolygon would halve them again.
int32_t CScreenBase::MakeDrawList(int32_t& minX, int32_t& minY, int32_t& maxX, int32_t& maxY)
{
    for (int i = 0; i < 4; ++i) {
        m_x[i] >>= 1;
        m_y[i] >>= 1;
    }
    return CalcDrawList(minX, minY, maxX, maxY);
}

// Keeps the half-pixel precision and moves the polygon so that its smallest x and y are 0. Its
// rows then start at the top of the row tables; the caller adds the offsets back.
int32_t CScreenBase::MakeFilterDrawList(
    int32_t& offsetX, int32_t& offsetY, int32_t& minX, int32_t& minY, int32_t& maxX, int32_t& maxY)
{
    offsetX = *std::min_element(m_x, m_x + 4);
    offsetY = *std::min_element(m_y, m_y + 4);
    for (int i = 0; i < 4; ++i) {
        m_x[i] -= offsetX;
        m_y[i] -= offsetY;
    }
    return CalcDrawList(minX, minY, maxX, maxY);
}

// minX to maxY are returned uncut, while m_firstRow and m_lastRow are cut to the kRows rows of the
// tables. The result is 0 when none of the polygon's rows lies in them.
int32_t CScreenBase::CalcDrawList(int32_t& minX, int32_t& minY, int32_t& maxX, int32_t& maxY)
{
    int top = 0;
    int bottom = 0;
    for (int i = 1; i < 4; ++i) {
        if (m_y[i] < m_y[top])
            top = i;
        if (m_y[i] > m_y[bottom])
            bottom = i;
    }
    minX = *std::min_element(m_x, m_x + 4);
    maxX = *std::max_element(m_x, m_x + 4);
    minY = m_y[top];
    maxY = m_y[bottom];
    m_firstRow = minY;
    m_lastRow = maxY;

    // The left side runs from the top vertex to the bottom one through the
    // previous vertices, the right side through the next ones. Rows outside
    // the list are skipped by position, which gives the same values as
    // stepping through them.
    auto walk = [&](int step, int32_t* xs, int32_t* us, int32_t* vs) {
        // A step of 3 is one corner back, as (0 + 3) & 3 is 3. An edge that runs upwards is
        // skipped. A flat edge writes its start corner into one row, and a falling edge after it
        // overwrites that row: with a flat top from corner 0 to 1, the right side begins at corner
        // 1.
        int i = top;
        while (i != bottom) {
            int const next = (i + step) & 3;
            int64_t const ya = m_y[i];
            int64_t const dy = int64_t(m_y[next]) - ya;
            if (dy >= 0) {
                // x gets 16 fraction bits for the division; u and v already have them. From x 10
                // to 20 over 4 rows the step is 2.5, giving columns 10, 12, 15, 17 and 20.
                int64_t const xStep = dy ? (int64_t(m_x[next] - m_x[i]) << 16) / dy : 0;
                int64_t const uStep = dy ? (int64_t(m_u[next]) - m_u[i]) / dy : 0;
                int64_t const vStep = dy ? (int64_t(m_v[next]) - m_v[i]) / dy : 0;
                int64_t const from = std::max<int64_t>(ya, 0);
                int64_t const to = std::min<int64_t>(ya + dy, kRows - 1);
                for (int64_t y = from; y <= to; ++y) {
                    // k counts from the corner even when rows above the table are left out: with
                    // ya -5, row 0 uses k 5.
                    int64_t const k = y - ya;
                    xs[y] = int32_t(((int64_t(m_x[i]) << 16) + k * xStep) >> 16);
                    us[y] = int32_t(m_u[i] + k * uStep);
                    vs[y] = int32_t(m_v[i] + k * vStep);
                }
            }
            i = next;
        }
    };
    walk(3, m_leftX, m_leftU, m_leftV);
    walk(1, m_rightX, m_rightU, m_rightV);

    m_firstRow = std::max(m_firstRow, 0);
    m_lastRow = std::min(m_lastRow, kRows - 1);
    return m_firstRow < kRows && m_lastRow >= 0 && m_firstRow <= m_lastRow ? 1 : 0;
}

// The area is in target pixels, its right and bottom edges excluded. A list offset is added to a
// target position to get the list position: with listOffsetX 30, list column 50 lands on target
// column 20.
void CScreenBase::DrawSpans(unsigned char* target, int32_t pitch, CRect const& area, int32_t listOffsetX, int32_t listOffsetY)
{
    if (!m_texture || m_texture->GetWidth() < 1 || m_texture->GetHeight() < 1)
        return;
    Rgba const* texels = m_texture->GetImage();
    int const textureWidth = m_texture->GetWidth();
    int const lastColumn = textureWidth - 1;
    int const lastRow = m_texture->GetHeight() - 1;
    for (int32_t row = area.top; row < area.bottom; ++row) {
        int64_t const listRow = int64_t(row) + listOffsetY;
        if (listRow < m_firstRow || listRow > m_lastRow)
            continue;
        int64_t const left = int64_t(m_leftX[listRow]) - listOffsetX;
        int64_t const right = int64_t(m_rightX[listRow]) - listOffsetX;
        if (right < area.left || left >= area.right)
            continue;
        // A span one pixel wide has n 0, and swapped edges give a negative n; 2 keeps the
        // divisions below valid, and swapped spans are dropped by the end test.
        int64_t n = right - left;
        if (n < 1)
            n = 2;
        int64_t const du = (int64_t(m_rightU[listRow]) - m_leftU[listRow]) / n;
        int64_t const dv = (int64_t(m_rightV[listRow]) - m_leftV[listRow]) / n;
        int64_t u = m_leftU[listRow];
        int64_t v = m_leftV[listRow];
        int64_t start = left;
        // Pixels left of the area are skipped, but the texture still advances: a span starting at
        // -4 with area.left 0 begins 4 steps in.
        if (start < area.left) {
            u += (area.left - start) * du;
            v += (area.left - start) * dv;
            start = area.left;
        }
        // The right column belongs to the span, unlike the area's right edge: 10 to 14 draws 5
        // pixels in 4 steps.
        int64_t const end = std::min<int64_t>(right, area.right - 1);
        if (end < start)
            continue;
        auto* out = reinterpret_cast<Rgba*>(target + int64_t(row) * pitch) + start;
        int64_t const count = end - start + 1;
        // u and v move in straight lines: when both ends of the span read inside
        // the texture, so does every pixel between them, and no read needs a clamp.
        auto inside = [](int64_t value, int last) { return value >= 0 && (value >> 16) <= last; };
        if (inside(u, lastColumn) && inside(u + (count - 1) * du, lastColumn) && inside(v, lastRow)
            && inside(v + (count - 1) * dv, lastRow)) {
            if (dv == 0)
                DrawRow(out, count, texels + size_t(v >> 16) * size_t(textureWidth), u, du);
            else
                DrawSlanted(out, count, texels, textureWidth, u, du, v, dv);
            continue;
        }
        for (int64_t i = 0; i < count; ++i, u += du, v += dv) {
            int const column = int(std::clamp<int64_t>(u >> 16, 0, lastColumn));
            int const line = int(std::clamp<int64_t>(v >> 16, 0, lastRow));
            PutOpaque(out + i, texels + size_t(line) * size_t(textureWidth) + size_t(column));
        }
    }
}

// Returns 0 for unusable arguments or an empty row list, with drawn left untouched, and 1
// otherwise, even when the clip leaves nothing and drawn comes back empty.
int32_t CScreenBase::DrawPolygonSoftware(
    unsigned char* target, CRect* clip, int32_t pitch, int32_t height, int32_t bytesPerPixel, CRect* drawn, CRect*& outBounds)
{
    if (!target || !clip || bytesPerPixel != 4 || pitch < 4 || height < 1)
        return 0;
    int32_t result = 0;
    if (m_mode != 0) {
        DrawFiltered(target, clip, pitch, height, drawn, outBounds, result);
        return result;
    }
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    if (!MakeDrawList(minX, minY, maxX, maxY))
        return 0;
    if (outBounds)
        outBounds->Set(minX, minY, maxX, maxY);
    CRect const bounds(minX, minY, maxX, maxY);
    int32_t x = minX;
    int32_t y = minY;
    int32_t w = bounds.Width();
    int32_t h = bounds.Height();
    // The block's position is its own source position: only the two clips cut it.
    if (!xClipBlit(x, y, w, h, bounds, x, y, *clip)) {
        if (drawn)
            drawn->SetEmpty();
        return 1;
    }
    m_lastDrawn.Set(x, y, x + w, y + h);
    if (drawn)
        drawn->Copy(&m_lastDrawn);
    // Spans end before the clip's right and bottom edges, and never leave the buffer.
    CRect const area(std::max(clip->left, 0), std::max(clip->top, 0), std::min(clip->right, pitch / 4), std::min(clip->bottom, height));
    DrawSpans(target, pitch, area, 0, 0);
    return 1;
}

void CScreenBase::DrawFiltered(
    unsigned char* target, CRect* clip, int32_t pitch, int32_t height, CRect* drawn, CRect*& outBounds, int32_t& result)
{
    int32_t offsetX = 0, offsetY = 0, minX = 0, minY = 0, maxX = 0, maxY = 0;
    if (!MakeFilterDrawList(offsetX, offsetY, minX, minY, maxX, maxY))
        return;
    result = 1;
    if (outBounds)
        outBounds->Set((minX + offsetX) / 2, (minY + offsetY) / 2, (maxX + offsetX) / 2, (maxY + offsetY) / 2);
    // A polygon without area (a card seen edge-on) covers nothing; the span
    // list holds no row of its own for it.
    if (maxX <= minX || maxY <= minY) {
        if (drawn)
            drawn->SetEmpty();
        return;
    }
    // The target pixels the doubled polygon touches, cut to the clip and the
    // target: the temporary buffer and the write-back never leave either.
    int64_t const left = std::max<int64_t>({ FloorHalf(int64_t(minX) + offsetX), clip->left, 0 });
    int64_t const top = std::max<int64_t>({ FloorHalf(int64_t(minY) + offsetY), clip->top, 0 });
    int64_t const right = std::min<int64_t>({ FloorHalf(int64_t(maxX) + offsetX) + 1, clip->right, pitch / 4 });
    int64_t const bottom = std::min<int64_t>({ FloorHalf(int64_t(maxY) + offsetY) + 1, clip->bottom, height });
    if (right <= left || bottom <= top) {
        if (drawn)
            drawn->SetEmpty();
        return;
    }
    m_lastDrawn.Set(int32_t(left), int32_t(top), int32_t(right), int32_t(bottom));
    if (drawn)
        drawn->Copy(&m_lastDrawn);

    int const tw = int(2 * (right - left));
    int const th = int(2 * (bottom - top));
    // Starts as a copy of the target, two by two samples per pixel, with alpha 0; DrawSpans then
    // writes alpha 255 where the polygon covers it. Averaged, alpha becomes the coverage: two
    // covered samples of four give 510 >> 2, or 127. The target's colour in the other samples
    // keeps the edges from darkening towards black.
    std::vector<Rgba> doubled(size_t(tw) * size_t(th));
    for (int ty = 0; ty < th; ++ty) {
        auto const* from = reinterpret_cast<Rgba const*>(target + (top + ty / 2) * pitch) + left;
        Rgba* to = doubled.data() + size_t(ty) * size_t(tw);
        for (int tx = 0; tx < tw; ++tx) {
            Rgba pixel = from[tx / 2];
            pixel.a = 0;
            to[tx] = pixel;
        }
    }
    // Buffer column 0 is doubled column 2 * left. With offsetX 5 and left 2 the list offset is -1,
    // so the polygon's column 0 lands on buffer column 1.
    DrawSpans(reinterpret_cast<unsigned char*>(doubled.data()), tw * 4, CRect(0, 0, tw, th), int32_t(2 * left - offsetX),
        int32_t(2 * top - offsetY));
    CopyFiltered(int(left), int(top), target, pitch, height, reinterpret_cast<unsigned char*>(doubled.data()), tw * 4, th);
}

void CScreenBase::CopyFiltered(
    int x, int y, unsigned char* target, int targetPitch, int targetHeight, unsigned char* source, int sourcePitch, int sourceHeight)
{
    if (!target || !source)
        return;
    int const targetWidth = targetPitch / 4;
    int const sourceWidth = sourcePitch / 4;
    for (int j = 0; j < sourceHeight / 2; ++j) {
        int64_t const ty = int64_t(y) + j;
        if (ty < 0 || ty >= targetHeight)
            continue;
        auto const* upper = reinterpret_cast<Rgba const*>(source + int64_t(2 * j) * sourcePitch);
        auto const* lower = reinterpret_cast<Rgba const*>(source + int64_t(2 * j + 1) * sourcePitch);
        auto* out = reinterpret_cast<Rgba*>(target + ty * targetPitch);
        for (int i = 0; i < sourceWidth / 2; ++i) {
            int64_t const tx = int64_t(x) + i;
            if (tx < 0 || tx >= targetWidth)
                continue;
            // Four bytes add up to at most 1020, so the averages stay within 255.
            Rgba const a = upper[2 * i], b = upper[2 * i + 1], c = lower[2 * i], d = lower[2 * i + 1];
            out[tx].Blend((a.r + b.r + c.r + d.r) >> 2, (a.g + b.g + c.g + d.g) >> 2, (a.b + b.b + c.b + d.b) >> 2,
                (a.a + b.a + c.a + d.a) >> 2);
        }
    }
}

int32_t CScreenBase::DrawPolygonBitmap(Bitmap* target, CRect*& outBounds)
{
    if (!target || target->GetWidth() < 1 || target->GetHeight() < 1)
        return 0;
    CRect clip(0, 0, target->GetWidth(), target->GetHeight());
    CRect drawn;
    int32_t const result = DrawPolygonSoftware(reinterpret_cast<unsigned char*>(target->GetImage()), &clip, target->GetPitch(),
        target->GetHeight(), 4, &drawn, outBounds);
    if (result && outBounds)
        outBounds->Normalize();
    return result;
}

// x and y are target pixels, and both edge columns count as inside. The list is rebuilt, which
// halves the corners, so each test needs a fresh SetPolygon.
int CScreenBase::IsPointInsidePolygon(int32_t x, int32_t y)
{
    int32_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    if (!MakeDrawList(minX, minY, maxX, maxY))
        return 0;
    // Must come before the table reads: it keeps y a valid row index.
    if (y < m_firstRow || y > m_lastRow)
        return 0;
    if (m_rightX[y] < 0 || m_leftX[y] >= Render::Instance().GetActiveWidth())
        return 0;
    return m_leftX[y] <= x && x <= m_rightX[y] ? 1 : 0;
}

// Measures the rows of the last list built, in that list's coordinates: after a filtered draw
// these are half pixels counted from the polygon's smallest x and y. The caller owns the returned
// box.
CRect* CScreenBase::GetPolygonBoundingBox()
{
    int32_t smallest = INT32_MAX;
    int32_t largest = 0;
    for (int32_t row = std::max(m_firstRow, 0); row <= std::min(m_lastRow, kRows - 1); ++row) {
        smallest = std::min({ smallest, m_leftX[row], m_rightX[row] });
        largest = std::max({ largest, m_leftX[row], m_rightX[row] });
    }
    return new CRect(smallest, m_firstRow, largest, m_lastRow);
}

// Takes its sides from corners 0 and 1 as the last list left them, not from the row tables. The
// caller owns the returned box.
CRect* CScreenBase::GetCardPolygonBox()
{
    if (m_firstRow == 0)
        m_firstRow = 50;
    return new CRect(m_x[0] ? m_x[0] : 50, m_firstRow, m_x[1] ? m_x[1] : 50, m_lastRow);
}
