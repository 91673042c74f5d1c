#pragma once

// Where the scene is seen from: a position and a rotation in degrees about
// x, y and z. The scene lies in front of it at positive z.
class CCamera {
public:
    CCamera() = default;

    void SetPosition(double x, double y, double z)
    {
        m_x = x;
        m_y = y;
        m_z = z;
    }
    void GetPosition(double& x, double& y, double& z) const
    {
        x = m_x;
        y = m_y;
        z = m_z;
    }
    void SetRotate(double x, double y, double z)
    {
        m_rotX = x;
        m_rotY = y;
        m_rotZ = z;
    }
    void GetRotate(double& x, double& y, double& z) const
    {
        x = m_rotX;
        y = m_rotY;
        z = m_rotZ;
    }
    [[nodiscard]] double X() const { return m_x; }
    [[nodiscard]] double Y() const { return m_y; }
    [[nodiscard]] double Z() const { return m_z; }
    [[nodiscard]] double XRotate() const { return m_rotX; }
    [[nodiscard]] double YRotate() const { return m_rotY; }
    [[nodiscard]] double ZRotate() const { return m_rotZ; }

private:
    double m_x { 0.0 };
    double m_y { 0.0 };
    double m_z { 0.0 };
    double m_rotX { 0.0 };
    double m_rotY { 0.0 };
    double m_rotZ { 0.0 };
};
