// Angles, rotation and the perspective divide, and how a polygon takes its
// texture and corners through them.
#include "feltscene/scene/camera.h"
#include "feltscene/scene/polygon.h"
#include "feltscene/scene/projection.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/testing/backbufferhost.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

TEST(Projection, AnglesBecomeTableIndicesTruncatedAndWrapped)
{
    struct Case {
        double degrees;
        int32_t index;
    };
    Case const cases[] = { { 0.0, 0 }, { 0.04, 0 }, { 0.05, 1 }, { 90.0, 2048 }, { 270.0, 6144 }, { -90.0, 6144 },
        { 360.0, 0 }, { 720.5, 11 }, { -0.04, 0 }, { -360.0, 0 }, { -3600.1, 8190 }, { 1e300, 0 },
        { std::numeric_limits<double>::quiet_NaN(), 0 }, { std::numeric_limits<double>::infinity(), 0 } };
    for (Case const c : cases)
        EXPECT_EQ(AngleIndex(c.degrees), c.index) << c.degrees;
}

TEST(Projection, RotationTurnsYAtZeroAndFollowsTheAxesInOrder)
{
    double x = 1, y = 2, z = 3;
    RotatePoint(x, y, z, 0, 0, 0);
    EXPECT_DOUBLE_EQ(x, 1);
    EXPECT_DOUBLE_EQ(y, -2);
    EXPECT_DOUBLE_EQ(z, 3);
    // A quarter turn about y takes x into z.
    x = 1, y = 0, z = 0;
    RotatePoint(x, y, z, 0, 90, 0);
    EXPECT_NEAR(x, 0, 1e-12);
    EXPECT_NEAR(z, 1, 1e-12);
    // Half a turn about x after the sign change gives y back, z turned.
    x = 0, y = 5, z = 7;
    RotatePoint(x, y, z, 180, 0, 0);
    EXPECT_NEAR(y, 5, 1e-12);
    EXPECT_NEAR(z, -7, 1e-12);
}

class ProjectionScreen : public ::testing::Test {
protected:
    void SetUp() override { SetCameraFOV(90.0, 90.0); }
    BackBufferHost m_host { 800, 600 };
};

TEST_F(ProjectionScreen, FieldOfViewFollowsTheActiveScreen)
{
    ProjectionSetup const& setup = GetProjection();
    EXPECT_EQ(setup.cx, 400);
    EXPECT_EQ(setup.cy, 300);
    EXPECT_NEAR(setup.fx, 400.0, 1e-9);
    EXPECT_NEAR(setup.fy, 300.0, 1e-9);
    int32_t sx = 0, sy = 0;
    ASSERT_TRUE(PerspectivePoint(0, 0, 5, sx, sy));
    EXPECT_EQ(sx, 800);
    EXPECT_EQ(sy, 600);
    ASSERT_TRUE(PerspectivePoint(10, -10, 10, sx, sy));
    EXPECT_EQ(sx, 1600);
    EXPECT_EQ(sy, 0);
    // At or behind the camera, or not a number: no point, nothing written.
    sx = sy = 7;
    for (double z : { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN() })
        EXPECT_FALSE(PerspectivePoint(1, 1, z, sx, sy)) << z;
    EXPECT_EQ(sx, 7);
    // Very close in front of it: held far off the screen, not wrapped.
    ASSERT_TRUE(PerspectivePoint(1, -1, 1e-300, sx, sy));
    EXPECT_EQ(sx, 1 << 30);
    EXPECT_EQ(sy, -(1 << 30));
}

TEST_F(ProjectionScreen, PolygonReachesThePerspectiveStepThroughTheTranslationChain)
{
    // Scale 2, position (3, 4, 50), camera at (1, 1, -10): with fx = 400 a
    // camera-space point (x, y, z) lands on (400 x / z + 400) x 2.
    CCamera camera;
    camera.SetPosition(1, 1, -10);
    auto screenX = [](double x, double z) { return int32_t((400.0 * x / z + 400.0) * 2.0); };
    auto screenY = [](double y, double z) { return int32_t((300.0 * y / z + 300.0) * 2.0); };
    for (bool rotated : { true, false }) {
        CPolygon polygon;
        polygon.Set3D(1, 2, 3, -1, 2, 3, -1, -2, 3, 1, -2, 3);
        polygon.SetScale(2);
        polygon.SetPosition(3, 4, 50);
        if (rotated)
            polygon.RotatePolygon();
        polygon.Project(&camera);
        ASSERT_TRUE(polygon.IsProjected());
        CPolygon::Corner const& c = polygon.GetCorner(0);
        double const x = 1 * 2 + 3 - 1;
        double const y = rotated ? 2 * 2 - 4 + 1 : -2 * 2 - 4 + 1;
        double const z = 3 * 2 + 50 + 10;
        EXPECT_EQ(c.screenX, screenX(x, z)) << rotated;
        EXPECT_EQ(c.screenY, screenY(y, z)) << rotated;
        EXPECT_DOUBLE_EQ(polygon.GetDepth(), z);
        polygon.ResetCoords();
        double px, py, pz;
        polygon.GetPoint(0, px, py, pz);
        EXPECT_DOUBLE_EQ(py, 4.0);
    }
}

TEST_F(ProjectionScreen, PolygonBehindTheCameraIsNeitherDrawnNorHit)
{
    CPolygon polygon;
    polygon.Set3D(-1, -1, 5, 1, -1, 5, 1, 1, -5, -1, 1, -5);
    polygon.Project(nullptr);
    EXPECT_FALSE(polygon.IsProjected());
    ManagedBitmap target(BitmapManager::Instance().Create(8, 8));
    EXPECT_EQ(polygon.DrawToSurface(target.get(), nullptr), 0);
    EXPECT_EQ(polygon.IsPointInside(400, 300), 0);
}

TEST(Polygon, TextureCoordinatesAreFixedPointOneBelowTheEdge)
{
    HostGlobals globals;
    ManagedBitmap texture(BitmapManager::Instance().Create(72, 96));
    CPolygon polygon;
    polygon.SetTexture(texture.get(), 72, 96, 0, 0, 1, 1);
    int32_t const whole[8] = { 0, 0, 72 * 65536 - 1, 0, 72 * 65536 - 1, 96 * 65536 - 1, 0, 96 * 65536 - 1 };
    EXPECT_TRUE(std::equal(whole, whole + 8, polygon.GetTextureCoords()));

    // A part: the right half of the bottom half.
    polygon.SetTexture(texture.get(), 72, 96, 0.5, 0.5, 1, 1);
    int32_t const part[8] = { 36 * 65536 - 1, 48 * 65536 - 1, 72 * 65536 - 1, 48 * 65536 - 1, 72 * 65536 - 1,
        96 * 65536 - 1, 36 * 65536 - 1, 96 * 65536 - 1 };
    EXPECT_TRUE(std::equal(part, part + 8, polygon.GetTextureCoords()));

    // Far fractions stay inside 32 bits.
    polygon.SetTexture(texture.get(), 72, 96, -1e9, 0, 1e9, 1);
    EXPECT_EQ(polygon.GetTextureCoords()[0], -32767 * 65536 - 1);
    EXPECT_EQ(polygon.GetTextureCoords()[2], 32767 * 65536 - 1);

    // A clone shows the whole of the part texture's bitmap, with every other field.
    polygon.SetTexture(texture.get(), 72, 96, 0.5, 0.5, 1, 1);
    polygon.SetPosition(1, 2, 3);
    polygon.SetStamp(1);
    CPolygon clone;
    clone.Clone(polygon);
    EXPECT_TRUE(std::equal(whole, whole + 8, clone.GetTextureCoords()));
    EXPECT_EQ(clone.GetTexture(), texture.get());
    EXPECT_EQ(clone.IsStamp(), 1);
    double x, y, z;
    clone.GetPosition(x, y, z);
    EXPECT_DOUBLE_EQ(z, 3.0);
}

} // namespace
