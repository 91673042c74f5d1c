#pragma once

// A light's position and projection plane. The scene keeps one for its
// callers; nothing is lit by it.
class CLight {
public:
    CLight() = default;

    void SetPosition(double x, double y, double z)
    {
        m_x = x;
        m_y = y;
        m_z = z;
    }
    void SetProjectionPlane(double plane) { m_plane = plane; }
    [[nodiscard]] double X() const { return m_x; }
    [[nodiscard]] double Y() const { return m_y; }
    [[nodiscard]] double Z() const { return m_z; }
    [[nodiscard]] double PP() const { return m_plane; }

private:
    double m_x { 10.5 };
    double m_y { 23.0 };
    double m_z { 4.0 };
    double m_plane { 10.0 };
};
