#pragma once

#include <cstdint>

class CCamera;

// The process's one projection: half the active screen and the focal lengths
// that SetCameraFOV derives from the field of view. Angles go through tables
// of 8192 steps per turn; screen points come out in half pixels, which is
// what the rasteriser takes.
struct ProjectionSetup {
    int32_t cx { 400 };
    int32_t cy { 300 };
    double fx { 0.0 };
    double fy { 0.0 };
    double fovX { 0.0 };
    double fovY { 0.0 };
};

inline constexpr int32_t kAngleSteps = 8192;

// Stores the angles (degrees) and derives cx, cy from the renderer's active
// size and fx, fy from the angles. Call it before anything is projected.
void SetCameraFOV(double horizontal, double vertical);

// The process's set-up, for reading.
[[nodiscard]] ProjectionSetup const& GetProjection();

// sin and cos of index x 2 pi / 8192, index 0 ... 8191.
[[nodiscard]] double SinTable(int32_t index);
[[nodiscard]] double CosTable(int32_t index);

// Degrees to a table index: truncated toward 0, then reduced into 0 ... 8191.
// Values that are not finite give 0.
[[nodiscard]] int32_t AngleIndex(double degrees);

// Rotates (x, y, z) about z, then y, then x; with all angles 0 the sign of y
// turns, as the scene's two rotations in a row expect.
void RotatePoint(double& x, double& y, double& z, double ax, double ay, double az);

// The screen point of a camera-space point, in half pixels. False, with the
// outputs untouched, for a point at or behind the camera (z <= 0) or one that
// is not finite; points far off the screen are held at +-2^30.
[[nodiscard]] bool PerspectivePoint(double x, double y, double z, int32_t& screenX, int32_t& screenY);

// The camera of polygons that are projected without one: all six values 0.
[[nodiscard]] CCamera* DefaultCamera();
