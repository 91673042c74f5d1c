/*
 * Takes a quad from model corners to pixels through the rasteriser that all polygons share in glb.
 * Set3D and SetTexture supply shape and picture. RotatePolygon then turns the working corners,
 * Project adds scale, position and camera to get screen points and depth, and the draw and hit
 * tests load those points into the rasteriser. ResetCoords must follow before the next rotation,
 * or the turns add up.
 */
#include "feltscene/scene/polygon.h"

#include "feltscene/scene/camera.h"
#include "feltscene/scene/projection.h"
#include "groundwork/core/globals.h"
#include "groundwork/render/bitmap.h"
#include "groundwork/render/screenbase.h"
#include "groundwork/value/rect.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A fraction of the texture's size in 16.16 fixed point, one below the edge
// it names. Far fractions are held where the shift still fits 32 bits.
int32_t TextureCoordinate(double fraction, int32_t size)
{
    // With fraction 1.0 and size 64 this gives 64 texels, fixed is 4194304 and the result 4194303,
    // which still lies in texel 63. An edge at 0 stays 0.
    double const texels = std::trunc(fraction * double(size));
    // Tested before the clamp because NaN passes through std::clamp, and converting it to an
    // integer is undefined.
    if (!std::isfinite(texels))
        return 0;
    int64_t const whole = int64_t(std::clamp(texels, -32767.0, 32767.0));
    int64_t const fixed = whole * 65536;
    return int32_t(fixed != 0 ? fixed - 1 : 0);
}

} // namespace

int32_t CPolygon::Set3D(double x0, double y0, double z0, double x1, double y1, double z1, double x2, double y2,
    double z2, double x3, double y3, double z3)
{
    double const values[12] = { x0, y0, z0, x1, y1, z1, x2, y2, z2, x3, y3, z3 };
    return Set3D(values);
}

// Reads twelve doubles, so corner 2 comes from elements 6, 7 and 8. Any rotation already in the
// working corners is lost.
int32_t CPolygon::Set3D(double const* twelve)
{
    for (int i = 0; i < 4; ++i) {
        Corner& corner = m_corners[i];
        corner.x = corner.x0 = twelve[3 * i];
        corner.y = corner.y0 = twelve[3 * i + 1];
        corner.z = corner.z0 = twelve[3 * i + 2];
    }
    return 1;
}

void CPolygon::SetPosition(double x, double y, double z)
{
    m_posX = x;
    m_posY = y;
    m_posZ = z;
}

void CPolygon::GetPosition(double& x, double& y, double& z) const
{
    x = m_posX;
    y = m_posY;
    z = m_posZ;
}

void CPolygon::SetRotate(double x, double y, double z)
{
    m_rotX = x;
    m_rotY = y;
    m_rotZ = z;
}

void CPolygon::GetRotate(double& x, double& y, double& z) const
{
    x = m_rotX;
    y = m_rotY;
    z = m_rotZ;
}

// The scale is applied but the position is not, so the result is relative to the polygon's own
// origin.
void CPolygon::GetPoint(int32_t corner, double& x, double& y, double& z) const
{
    if (corner < 0 || corner > 3)
        return;
    Corner const& c = m_corners[corner];
    x = c.x * m_scale;
    y = c.y * m_scale;
    z = c.z * m_scale;
}

// Only stores the pointer and never reads the bitmap, so width and height must come from the
// caller. The coordinate pairs run left-top, right-top, right-bottom, left-bottom, matching
// corners 0 to 3.
int32_t CPolygon::SetTexture(Bitmap* texture, int32_t width, int32_t height, double a, double b, double c, double d)
{
    m_texture = texture;
    int32_t const left = TextureCoordinate(a, width);
    int32_t const top = TextureCoordinate(b, height);
    int32_t const right = TextureCoordinate(c, width);
    int32_t const bottom = TextureCoordinate(d, height);
    int32_t const coords[8] = { left, top, right, top, right, bottom, left, bottom };
    std::copy(coords, coords + 8, m_textureCoords);
    return 1;
}

// The assignment also copies parent, camera, stamp and rotated corners, so a clone meant for
// another object needs SetParent afterwards. Without a texture the copied coordinates stay.
void CPolygon::Clone(CPolygon const& other)
{
    *this = other;
    if (other.m_texture)
        SetTexture(other.m_texture, other.m_texture->GetWidth(), other.m_texture->GetHeight(), 0.0, 0.0, 1.0, 1.0);
}

void CPolygon::Rotate(double x, double y, double z)
{
    for (Corner& corner : m_corners)
        RotatePoint(corner.x, corner.y, corner.z, x, y, z);
}

void CPolygon::ResetCoords()
{
    for (Corner& corner : m_corners) {
        corner.x = corner.x0;
        corner.y = corner.y0;
        corner.z = corner.z0;
    }
}

void CPolygon::Project(CCamera* camera)
{
    CCamera const* used = m_camera ? m_camera : camera ? camera : DefaultCamera();
    m_depth = 0.0;
    m_projected = true;
    for (Corner& corner : m_corners) {
        // Scale acts on the rotated corner before the position is added, so the quad grows about
        // its own origin. The camera is subtracted before its rotation, which turns about the
        // camera.
        double x = corner.x * m_scale + m_posX - used->X();
        double y = corner.y * m_scale + m_posY - used->Y();
        double z = corner.z * m_scale + m_posZ - used->Z();
        RotatePoint(x, y, z, -used->XRotate(), -used->YRotate(), -used->ZRotate());
        m_depth += z;
        if (!PerspectivePoint(x, y, z, corner.screenX, corner.screenY))
            m_projected = false;
    }
    // The mean of the four camera-space z values. A depth that is not finite becomes the largest
    // double, since NaN would break the ordering of the scene's depth sort.
    m_depth *= 0.25;
    if (!std::isfinite(m_depth))
        m_depth = std::numeric_limits<double>::max();
}

// Replaces whatever quad the rasteriser held, so each user loads its own just before asking. On
// false the previous quad stays there and must not be queried.
bool CPolygon::SetOnRasteriser() const
{
    if (!m_projected || !glb || !glb->screenBase)
        return false;
    Corner const* c = m_corners;
    glb->screenBase->SetPolygon(c[0].screenX, c[0].screenY, 0.0f, c[1].screenX, c[1].screenY, 0.0f, c[2].screenX,
        c[2].screenY, 0.0f, c[3].screenX, c[3].screenY, 0.0f);
    return true;
}

int32_t CPolygon::DrawToSurface(Bitmap* target, CRect* region)
{
    if (!target || !SetOnRasteriser())
        return 0;
    CScreenBase* screen = glb->screenBase;
    int32_t const* t = m_textureCoords;
    screen->SetTextureCoords(t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]);
    screen->SetTexture(m_texture);
    return screen->DrawPolygonBitmap(target, region);
}

int CPolygon::IsPointInside(int32_t x, int32_t y)
{
    if (!SetOnRasteriser())
        return 0;
    return glb->screenBase->IsPointInsidePolygon(x, y);
}

CRect* CPolygon::GetBoundingBox()
{
    // Allocated here as well, so the caller owns the result on both paths.
    if (!SetOnRasteriser())
        return new CRect();
    return glb->screenBase->GetPolygonBoundingBox();
}
