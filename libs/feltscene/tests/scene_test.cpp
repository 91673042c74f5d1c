// The scene handler's frame: moves stepped, polygons drawn plain or at rest,
// in list order or back to front, and what it remembers of the frame.
#include "feltscene/move/3dmove.h"
#include "feltscene/move/3dmovelist.h"
#include "feltscene/scene/camera.h"
#include "feltscene/scene/object.h"
#include "feltscene/scene/polygon.h"
#include "feltscene/scene/projection.h"
#include "feltscene/scene/scenehandler.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/screenbase.h"
#include "groundwork/testing/backbufferhost.h"
#include "groundwork/testing/solidbitmap.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

Rgba const kRed(255, 0, 0, 255);
Rgba const kBlue(0, 0, 255, 255);

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        glb->screenBase = &m_screen;
        SetCameraFOV(90.0, 90.0);
        m_scene.SetActiveCamera(&m_camera);
        m_scene.SetTargetBitmap(m_target.get());
    }
    void TearDown() override { glb->screenBase = nullptr; }

    // A square object of half size `half` at depth z (in front of the camera
    // at the origin) showing a texture of one colour. Its corners go round
    // clockwise on the screen when it is not turned: the rasteriser draws
    // only that side.
    CObject* MakeSquare(double half, double x, double y, double z, Rgba colour)
    {
        m_textures.push_back(SolidBitmap(4, 4, colour));
        auto* polygon = new CPolygon;
        polygon->Set3D(-half, -half, 0, half, -half, 0, half, half, 0, -half, half, 0);
        polygon->SetTexture(m_textures.back().get(), 4, 4, 0, 0, 1, 1);
        auto object = std::make_unique<CObject>();
        object->AddPolygon(polygon);
        object->SetPosition(x, y, z);
        object->On();
        m_scene.AddObject(object.get());
        m_objects.push_back(std::move(object));
        return m_objects.back().get();
    }

    Rgba Pixel(int x, int y) const
    {
        Rgba colour;
        m_target->GetPixel(x, y, colour);
        return colour;
    }

    BackBufferHost m_host { 800, 600 };
    CScreenBase m_screen;
    ManagedBitmap m_target { BitmapManager::Instance().Create(800, 600) };
    std::vector<ManagedBitmap> m_textures;
    CCamera m_camera;
    CSceneHandler m_scene;
    std::vector<std::unique_ptr<CObject>> m_objects;
};

bool Same(Rgba a, Rgba b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

TEST_F(SceneTest, SwitchedOffPolygonIsNeitherDrawnNorTouchesItsRegion)
{
    CObject* square = MakeSquare(10, 0, 0, 100, kRed);
    square->Off();
    m_scene.Handler();
    EXPECT_FALSE(Same(Pixel(400, 300), kRed));
    EXPECT_EQ(square->GetClip()->left, -1);
    EXPECT_EQ(m_scene.LastDrawnRectsBegin(), m_scene.LastDrawnRectsEnd());

    square->On();
    m_scene.Handler();
    EXPECT_TRUE(Same(Pixel(400, 300), kRed));
    // 10 units at 100 with a focal length of 400: 40 pixels each way.
    ASSERT_EQ(m_scene.LastDrawnRectsEnd() - m_scene.LastDrawnRectsBegin(), 1);
    CRect const drawn = *m_scene.LastDrawnRectsBegin();
    EXPECT_NEAR(drawn.left, 360, 1);
    EXPECT_NEAR(drawn.right, 440, 1);
    EXPECT_NEAR(drawn.top, 270, 1);
    EXPECT_EQ(square->GetClip()->left, drawn.left);
}

TEST_F(SceneTest, RestingPolygonDrawsTwiceOrNotAtAllWithBothSkipsButLosesItsStamp)
{
    struct Case {
        int32_t skipFirst, skipSecond;
        long draws;
    };
    for (Case const c : { Case { 0, 0, 2 }, Case { 1, 0, 1 }, Case { 0, 1, 1 }, Case { 1, 1, 0 } }) {
        m_target->Clear();
        CObject* square = MakeSquare(10, 0, 0, 100, kBlue);
        square->StampObject();
        m_scene.m_skipFirstStampDraw = c.skipFirst;
        m_scene.m_skipSecondStampDraw = c.skipSecond;
        m_scene.Handler();
        EXPECT_EQ(m_scene.LastDrawnRectsEnd() - m_scene.LastDrawnRectsBegin(), c.draws);
        EXPECT_EQ(Same(Pixel(400, 300), kBlue), c.draws > 0);
        EXPECT_EQ(square->GetFrontPoly()->IsStamp(), 0);
        ASSERT_NE(square->GetClearPoly(), nullptr);
        EXPECT_EQ(square->GetClearPoly()->GetTexture(), square->GetFrontPoly()->GetTexture());
        m_scene.RemoveObject(square);
    }
}

TEST_F(SceneTest, SortedModeDrawsFarToNearAndKeepsListOrderAtEqualDepth)
{
    // Listed near first: unsorted, the far one covers it; sorted, not.
    MakeSquare(10, 0, 0, 100, kRed);
    MakeSquare(40, 0, 0, 200, kBlue);
    m_scene.Handler();
    EXPECT_TRUE(Same(Pixel(400, 300), kBlue));
    m_scene.m_depthSorted = 1;
    m_scene.Handler();
    EXPECT_TRUE(Same(Pixel(400, 300), kRed));
    EXPECT_TRUE(Same(Pixel(400 - 60, 300), kBlue));

    // Equal depth: the later in the list lies on top, in both modes.
    for (auto& object : m_objects)
        m_scene.RemoveObject(object.get());
    MakeSquare(10, 0, 0, 100, kBlue);
    MakeSquare(10, 0, 0, 100, kRed);
    m_scene.Handler();
    EXPECT_TRUE(Same(Pixel(400, 300), kRed));
}

TEST_F(SceneTest, RemovingTheActiveCameraLeavesTheSceneWithoutOne)
{
    CCamera other;
    m_scene.AddCamera(&m_camera);
    m_scene.AddCamera(&other);
    m_scene.RemoveCamera(&other);
    EXPECT_EQ(m_scene.GetActiveCamera(), &m_camera);
    m_scene.RemoveCamera(&m_camera);
    EXPECT_EQ(m_scene.GetActiveCamera(), nullptr);
    // Drawing then goes through the default camera at the origin.
    MakeSquare(10, 0, 0, 100, kRed);
    m_scene.Handler();
    EXPECT_TRUE(Same(Pixel(400, 300), kRed));
}

TEST_F(SceneTest, StartAnimAimsEveryMoveAtTheObjectAndRunsToRest)
{
    CObject* square = MakeSquare(10, 0, 0, 100, kRed);
    square->Off();
    C3DMoveList list;
    for (int i = 0; i < 3; ++i) {
        auto* move = new C3DMove;
        move->Init(double(i * 30), 0, 100, double(i * 30 + 30), 0, 100, 10);
        list.AddMove(move);
    }
    list.Next(0);
    m_scene.StartAnim(&list, square);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list.MoveAt(i)->GetObjectTarget(), square) << i;
    EXPECT_EQ(list.GetCurrentMove(), list.MoveAt(0));
    EXPECT_EQ(list.GetCurrentMove()->GetTrack(C3DMove::kX).GetStep(), 0);
    EXPECT_EQ(square->GetFrontPoly()->OnFlag(), 1);
    EXPECT_EQ(m_scene.IsAnyPolyAnim(), 1);

    // 30 steps; the frame that takes the last one finds the end, stamps the
    // object, drops the record and draws the object at rest.
    int frames = 0;
    while (m_scene.GetNumMoveLists() > 0 && frames < 100) {
        m_scene.Handler();
        ++frames;
    }
    EXPECT_EQ(frames, 30);
    EXPECT_EQ(m_scene.IsAnyPolyAnim(), 0);
    double x, y, z;
    square->GetPosition(x, y, z);
    EXPECT_DOUBLE_EQ(x, 90.0);
    EXPECT_EQ(square->GetFrontPoly()->IsStamp(), 0);
    EXPECT_NE(square->GetClearPoly(), nullptr);

    m_scene.StartAnim(nullptr, square);
    EXPECT_EQ(m_scene.GetNumMoveLists(), 0);
}

TEST_F(SceneTest, DeletedObjectLeavesTheSceneAndTheMovesAimedAtIt)
{
    ox::log::CaptureSink capture;
    auto square = std::make_unique<CObject>();
    auto* polygon = new CPolygon;
    polygon->Set3D(-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0);
    square->AddPolygon(polygon);
    C3DMoveList list;
    auto* move = new C3DMove;
    move->Init(0, 0, 50, 10, 0, 50, 5);
    list.AddMove(move);
    m_scene.StartAnim(&list, square.get());
    ASSERT_EQ(m_scene.GetPolygons().size(), 1u);
    square.reset();
    EXPECT_TRUE(m_scene.GetPolygons().empty());
    EXPECT_EQ(move->GetObjectTarget(), nullptr);
    m_scene.Handler();

    // A scene that goes first is forgotten by its objects.
    auto scene = std::make_unique<CSceneHandler>();
    CObject survivor;
    scene->AddObject(&survivor);
    scene.reset();
    EXPECT_EQ(survivor.AddPolygon(new CPolygon), 1);
    EXPECT_EQ(survivor.IsAttachedTo(&m_scene), 0);

    CObject object;
    m_scene.DrawLastFrame(&list, nullptr, m_target.get());
    EXPECT_TRUE(capture.Contains("CSceneHandler::DrawLastFrame no valid activeObject"));
}

TEST_F(SceneTest, ObjectDrawRecordsRegionAndPointTestsHitTheProjectedQuad)
{
    CObject* square = MakeSquare(10, 0, 0, 100, kRed);
    C3DMoveList list;
    auto* move = new C3DMove;
    move->Init(0, 0, 100, 25, 0, 100, 5);
    list.AddMove(move);
    m_scene.DrawLastFrame(&list, square, m_target.get());
    // Moved right by 25 units = 100 pixels.
    EXPECT_TRUE(Same(Pixel(500, 300), kRed));
    EXPECT_NEAR(square->GetClip()->left, 460, 1);
    EXPECT_EQ(m_scene.IsPointInside(500, 300, square), 1);
    EXPECT_EQ(m_scene.IsPointInside(400, 300, square), 0);
    int32_t sx = 0, sy = 0;
    ASSERT_EQ(m_scene.ProjectPoint2Screen(25, 0, 100, sx, sy), 1);
    EXPECT_EQ(sx, 1000);
    EXPECT_EQ(sy, 600);
    EXPECT_EQ(m_scene.ProjectPoint2Screen(0, 0, -1, sx, sy), 0);
}

} // namespace
