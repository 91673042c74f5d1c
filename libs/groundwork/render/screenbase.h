#pragma once

#include "groundwork/render/bitmap.h"
#include "groundwork/value/rect.h"

#include <cstdint>

// Draws one textured four-cornered polygon at a time into a 32-bit pixel
// buffer. Polygon coordinates are given at twice the pixel resolution: the
// plain mode halves them, the filter mode draws at the doubled resolution and
// averages each 2 x 2 block into one pixel, which smooths the edges. The
// vertices go clockwise on the screen; texture coordinates are 16.16 fixed
// point and are clamped to the texture when sampled.
class CScreenBase {
public:
    static constexpr int kRows = 2048;

    CScreenBase();
    CScreenBase(CScreenBase const&) = delete;
    CScreenBase& operator=(CScreenBase const&) = delete;

    // Not owned; must outlive the draws that use it.
    virtual void SetTexture(Bitmap* texture);
    virtual void SetTextureCoords(int32_t u0, int32_t v0, int32_t u1, int32_t v1, int32_t u2, int32_t v2, int32_t u3, int32_t v3);
    virtual void SetPolygon(int32_t x0, int32_t y0, float z0, int32_t x1, int32_t y1, float z1, int32_t x2, int32_t y2, float z2,
        int32_t x3, int32_t y3, float z3);
    // Halves the stored polygon again on every call (as drawing does).
    virtual int IsPointInsidePolygon(int32_t x, int32_t y);
    // The first argument is not read; a nonzero mode is the filter mode.
    virtual void SetPolygonMode(int32_t unused, int32_t mode);
    // Draws into the whole target; *outBounds (when given) receives the
    // polygon's bounds, normalised. 1 when the polygon has rows on the screen
    // range, else 0.
    virtual int32_t DrawPolygonBitmap(Bitmap* target, CRect*& outBounds);
    virtual int32_t MakeDrawList(int32_t& minX, int32_t& minY, int32_t& maxX, int32_t& maxY);
    virtual int32_t MakeFilterDrawList(
        int32_t& offsetX, int32_t& offsetY, int32_t& minX, int32_t& minY, int32_t& maxX, int32_t& maxY);
    virtual int32_t CalcDrawList(int32_t& minX, int32_t& minY, int32_t& maxX, int32_t& maxY);
    // Reduces the source's 2 x 2 blocks into the target at (x, y), blending
    // each averaged pixel; pixels outside the target are skipped.
    virtual void CopyFiltered(int x, int y, unsigned char* target, int targetPitch, int targetHeight, unsigned char* source,
        int sourcePitch, int sourceHeight);
    // Draws into a buffer of `height` rows of `pitch` bytes, 4 bytes per pixel
    // (other pixel sizes draw nothing), inside the clip. *drawn receives the
    // clipped bounds in pixels (0, 0, 0, 0 when empty).
    virtual int32_t DrawPolygonSoftware(
        unsigned char* target, CRect* clip, int32_t pitch, int32_t height, int32_t bytesPerPixel, CRect* drawn, CRect*& outBounds);
    // New rectangles owned by the caller.
    virtual CRect* GetPolygonBoundingBox();
    virtual CRect* GetCardPolygonBox();
    virtual ~CScreenBase();
    virtual CRect* GetLastDrawnRegion() { return &m_lastDrawn; }

protected:
    void DrawSpans(unsigned char* target, int32_t pitch, CRect const& area, int32_t listOffsetX, int32_t listOffsetY);
    void DrawFiltered(
        unsigned char* target, CRect* clip, int32_t pitch, int32_t height, CRect* drawn, CRect*& outBounds, int32_t& result);

    int32_t m_mode { 0 };
    Bitmap* m_texture { nullptr };
    int32_t m_u[4] {};
    int32_t m_v[4] {};
    int32_t m_x[4] {};
    int32_t m_y[4] {};
    float m_z[4] {};
    int32_t m_firstRow { 0 };
    int32_t m_lastRow { 0 };
    int32_t m_leftX[kRows] {};
    int32_t m_rightX[kRows] {};
    int32_t m_leftU[kRows] {};
    int32_t m_leftV[kRows] {};
    int32_t m_rightU[kRows] {};
    int32_t m_rightV[kRows] {};
    CRect m_lastDrawn;
};
