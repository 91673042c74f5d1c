#pragma once

#include <cstdint>

class Bitmap;
class CCamera;
class CObject;
class CRect;

// One textured quadrilateral of the scene. Its corners have model
// coordinates and working coordinates: a frame rotates the working ones
// (RotatePolygon), projects them (Project), draws them (DrawToSurface) and
// puts them back (ResetCoords). Copying copies every field; no pointer of a
// polygon owns anything.
class CPolygon {
public:
    struct Corner {
        double x { 0.0 };
        double y { 0.0 };
        double z { 0.0 };
        double x0 { 0.0 };
        double y0 { 0.0 };
        double z0 { 0.0 };
        // Half pixels, written by Project.
        int32_t screenX { 0 };
        int32_t screenY { 0 };
    };

    CPolygon() = default;

    // The object this polygon belongs to; not owned, null for none.
    void SetParent(CObject* parent) { m_parent = parent; }
    [[nodiscard]] CObject* GetParent() const { return m_parent; }
    void On() { m_on = 1; }
    void Off() { m_on = 0; }
    [[nodiscard]] int32_t OnFlag() const { return m_on; }
    // A stamped polygon is drawn in the resting style by the next frame.
    void SetStamp(int32_t stamp) { m_stamp = stamp; }
    [[nodiscard]] int32_t IsStamp() const { return m_stamp; }
    [[nodiscard]] Bitmap* GetTexture() const { return m_texture; }

    // x, y, z of corners 0 to 3, into both model and working coordinates. 1.
    int32_t Set3D(double x0, double y0, double z0, double x1, double y1, double z1, double x2, double y2, double z2,
        double x3, double y3, double z3);
    int32_t Set3D(double const* twelve);

    void SetPosition(double x, double y, double z);
    void GetPosition(double& x, double& y, double& z) const;
    void SetRotate(double x, double y, double z);
    void GetRotate(double& x, double& y, double& z) const;
    void SetScale(double scale) { m_scale = scale; }
    [[nodiscard]] double GetScale() const { return m_scale; }
    // The working coordinates of a corner (0 ... 3) times the scale; other
    // indices leave the outputs untouched.
    void GetPoint(int32_t corner, double& x, double& y, double& z) const;

    // Shows the part (a, b) - (c, d) of the bitmap, given as fractions of its
    // width and height: (0, 0, 1, 1) is the whole picture. The bitmap is not
    // owned and must outlive every draw of this polygon. 1.
    int32_t SetTexture(Bitmap* texture, int32_t width, int32_t height, double a, double b, double c, double d);
    // Every field of `other`, showing the whole of its texture.
    void Clone(CPolygon const& other);

    // Rotates the working coordinates in place (degrees).
    void Rotate(double x, double y, double z);
    void RotatePolygon() { Rotate(m_rotX, m_rotY, m_rotZ); }
    void ResetCoords();
    // Projects the corners through the polygon's own camera, else `camera`,
    // else the default camera. A corner at or behind the camera leaves the
    // polygon unprojected: it is then neither drawn nor hit.
    void Project(CCamera* camera);
    [[nodiscard]] bool IsProjected() const { return m_projected; }

    // Draws the projected quad with the rasteriser of the globals into
    // `target`; `region`, when given, receives the drawn area in pixels. The
    // rasteriser's result (nonzero when the quad has rows on the target), 0
    // when nothing could be drawn.
    int32_t DrawToSurface(Bitmap* target, CRect* region);
    // Whether the pixel (x, y) lies inside the projected quad.
    int IsPointInside(int32_t x, int32_t y);
    // A new rectangle (the caller's) of the rows the rasteriser computed last.
    [[nodiscard]] CRect* GetBoundingBox();

    // The polygon's own camera (not owned), null for none.
    void SetCamera(CCamera* camera) { m_camera = camera; }
    [[nodiscard]] CCamera* GetCamera() const { return m_camera; }
    [[nodiscard]] double GetDepth() const { return m_depth; }
    [[nodiscard]] Corner const& GetCorner(int32_t corner) const { return m_corners[corner & 3]; }
    // u0, v0, u1, v1, u2, v2, u3, v3 in 16.16 fixed point.
    [[nodiscard]] int32_t const* GetTextureCoords() const { return m_textureCoords; }

private:
    bool SetOnRasteriser() const;

    CObject* m_parent { nullptr };
    Bitmap* m_texture { nullptr };
    int32_t m_on { 0 };
    int32_t m_stamp { 0 };
    Corner m_corners[4] {};
    int32_t m_textureCoords[8] {};
    double m_posX { 0.0 };
    double m_posY { 0.0 };
    double m_posZ { 0.0 };
    double m_rotX { 0.0 };
    double m_rotY { 0.0 };
    double m_rotZ { 0.0 };
    double m_scale { 1.0 };
    double m_depth { 0.0 };
    CCamera* m_camera { nullptr };
    bool m_projected { false };
};
