/*
 * Does the scene's angle and perspective arithmetic. SetCameraFOV fills the shared set-up that
 * PerspectivePoint reads, while RotatePoint works from sine and cosine tables built on first use.
 * Until SetCameraFOV runs the focal lengths are 0, so every accepted point lands on the centre,
 * (800, 600) in half pixels.
 */
#include "feltscene/scene/projection.h"

#include "feltscene/scene/camera.h"
#include "groundwork/render/render.h"

#include <array>
#include <cmath>
#include <numbers>

namespace {

// The set-up is the process's own, named by the scene's interface; one
// thread (the frame loop's) sets and reads it.
ProjectionSetup s_setup;

struct Tables {
    std::array<double, kAngleSteps> sine {};
    std::array<double, kAngleSteps> cosine {};
    Tables()
    {
        for (int32_t i = 0; i < kAngleSteps; ++i) {
            double const angle = double(i) * 2.0 * std::numbers::pi / double(kAngleSteps);
            sine[size_t(i)] = std::sin(angle);
            cosine[size_t(i)] = std::cos(angle);
        }
    }
};

// Constant once made, so a rotation before the first SetCameraFOV is still right.
Tables const& GetTables()
{
    static Tables const tables;
    return tables;
}

constexpr double kScreenLimit = double(1 << 30);

// Converting a double outside the int32_t range is undefined, hence the limits. NaN would pass
// both comparisons, so callers must rule it out first.
int32_t ToScreen(double value)
{
    if (value > kScreenLimit)
        return 1 << 30;
    if (value < -kScreenLimit)
        return -(1 << 30);
    return int32_t(value);
}

} // namespace

void SetCameraFOV(double horizontal, double vertical)
{
    s_setup.fovX = horizontal;
    s_setup.fovY = vertical;
    auto& render = Render::Instance();
    s_setup.cx = render.GetActiveWidth() / 2;
    s_setup.cy = render.GetActiveHeight() / 2;
    // Dividing by 360 rather than 180 halves the angle. A width of 800 and 90 degrees give cx 400,
    // tan(45) = 1 and fx 400. An angle of 0 makes fx infinite, and PerspectivePoint then rejects
    // every point.
    s_setup.fx = double(s_setup.cx) / std::tan(horizontal * std::numbers::pi / 360.0);
    s_setup.fy = double(s_setup.cy) / std::tan(vertical * std::numbers::pi / 360.0);
    (void)GetTables();
}

ProjectionSetup const& GetProjection()
{
    return s_setup;
}

double SinTable(int32_t index)
{
    // The mask wraps any index, negative ones too, because kAngleSteps is a power of two: -1 reads
    // entry 8191.
    return GetTables().sine[size_t(index & (kAngleSteps - 1))];
}

double CosTable(int32_t index)
{
    return GetTables().cosine[size_t(index & (kAngleSteps - 1))];
}

// 90 degrees give 2048; -90 give -2048, which becomes 6144. Angles smaller than one step, about
// 0.044 degrees, count as 0.
int32_t AngleIndex(double degrees)
{
    double const steps = std::trunc(degrees * double(kAngleSteps) / 360.0);
    if (!std::isfinite(steps))
        return 0;
    // fmod keeps the sign of the steps and is exact, so no integer conversion
    // of a huge angle can overflow.
    double reduced = std::fmod(steps, double(kAngleSteps));
    if (reduced < 0)
        reduced += double(kAngleSteps);
    return int32_t(reduced) % kAngleSteps;
}

void RotatePoint(double& x, double& y, double& z, double ax, double ay, double az)
{
    Tables const& t = GetTables();
    size_t const a = size_t(AngleIndex(ax));
    size_t const b = size_t(AngleIndex(ay));
    size_t const c = size_t(AngleIndex(az));
    // This first step mirrors as well as turns: with az 0, y1 is -y. Each step feeds the next, so
    // their order matters, and x, y and z are overwritten only at the end.
    double const x1 = x * t.cosine[c] + y * t.sine[c];
    double const y1 = x * t.sine[c] - y * t.cosine[c];
    double const x2 = x1 * t.cosine[b] - z * t.sine[b];
    double const z2 = x1 * t.sine[b] + z * t.cosine[b];
    double const y3 = y1 * t.cosine[a] - z2 * t.sine[a];
    double const z3 = y1 * t.sine[a] + z2 * t.cosine[a];
    x = x2;
    y = y3;
    z = z3;
}

bool PerspectivePoint(double x, double y, double z, int32_t& screenX, int32_t& screenY)
{
    // Written as a negation so that a NaN z is refused too.
    if (!(z > 0.0) || !std::isfinite(z))
        return false;
    // With fx 400 and cx 400, a point with x equal to z gives (400 + 400) * 2 = 1600 half pixels,
    // the right edge of an 800 pixel screen.
    double const sx = (s_setup.fx * x / z + double(s_setup.cx)) * 2.0;
    double const sy = (s_setup.fy * y / z + double(s_setup.cy)) * 2.0;
    if (!std::isfinite(sx) || !std::isfinite(sy))
        return false;
    screenX = ToScreen(sx);
    screenY = ToScreen(sy);
    return true;
}

// Every caller shares this one camera, and each call resets it, so changes made through an earlier
// pointer do not last.
CCamera* DefaultCamera()
{
    static CCamera camera;
    camera = CCamera();
    return &camera;
}
