// Tracks, moves and move lists: the arithmetic of one step and the catch-up
// of a frame loop that fell behind.
#include "feltscene/move/3dmove.h"
#include "feltscene/move/3dmovelist.h"
#include "feltscene/move/pointmove.h"
#include "feltscene/scene/object.h"
#include "feltscene/scene/polygon.h"
#include "groundwork/core/globals.h"
#include "groundwork/testing/hostglobals.h"

#include <gtest/gtest.h>

namespace {

TEST(PointMove, LinearTrackRunsFromStartToEndAndStaysThere)
{
    CPointMove track;
    track.Set(10.0, 100.0, 10);
    struct Case {
        int32_t step;
        double value;
    };
    for (Case const c : { Case { 0, 10.0 }, Case { 3, 40.0 }, Case { 9, 100.0 }, Case { 10, 100.0 } }) {
        track.First();
        for (int32_t i = 0; i < c.step; ++i)
            track.Next();
        EXPECT_DOUBLE_EQ(track.GetPoint(), c.value) << "step " << c.step;
        EXPECT_EQ(track.Exists(), c.step <= 9 ? 1 : 0);
        EXPECT_EQ(track.IsLast(), c.step >= 9 ? 1 : 0);
    }
    // Setting again keeps the step; Prev stops at 0.
    track.Set(0.0, 9.0, 10);
    EXPECT_EQ(track.GetStep(), 10);
    track.First();
    track.Prev();
    EXPECT_EQ(track.GetStep(), 0);
    EXPECT_DOUBLE_EQ(CPointMove().GetPoint(), -1.0);
}

TEST(PointMove, CurvedTrackBulgesOnAGridOf128)
{
    // A = B = 0 lies on the straight line; with N = 128, A + B = 1 lifts the
    // middle by 32.
    CPointMove straight;
    straight.Set(0.0, 0.0, 128.0, 0.0, 129);
    CPointMove bulged;
    bulged.Set(0.0, 0.25, 128.0, 0.75, 129);
    for (int32_t k = 0; k <= 128; ++k) {
        EXPECT_DOUBLE_EQ(straight.GetPoint(), double(k)) << k;
        if (k == 64) {
            EXPECT_DOUBLE_EQ(bulged.GetPoint(), 64.0 + 32.0);
        }
        straight.Next();
        bulged.Next();
    }
    // A 50-step track uses T = 127: at k = 1, i = 2 of 127.
    CPointMove fifty;
    fifty.Set(0.0, 0.0, 127.0, 0.0, 50);
    fifty.Next();
    EXPECT_DOUBLE_EQ(fifty.GetPoint(), 2.0);
    fifty.Last();
    EXPECT_DOUBLE_EQ(fifty.GetPoint(), 127.0);
    // Set restarts a curve at step 0.
    fifty.Set(1.0, 0.0, 2.0, 0.0, 50);
    EXPECT_EQ(fifty.GetStep(), 0);
}

TEST(Move, InitFromATargetHoldsItStillUntilATrackIsSet)
{
    CObject object;
    object.SetPosition(1.0, 2.0, 3.0);
    object.SetRotate(10.0, 20.0, 30.0);
    object.SetScale(2.0);
    C3DMove move;
    move.Init(&object, 10);
    EXPECT_EQ(move.Exists(), 0);
    EXPECT_EQ(move.GetObjectPtr(), &object);
    object.SetPosition(0.0, 0.0, 0.0);
    move.Set3D();
    double x, y, z;
    object.GetPosition(x, y, z);
    EXPECT_DOUBLE_EQ(y, 2.0);
    object.GetRotate(x, y, z);
    EXPECT_DOUBLE_EQ(z, 30.0);
    EXPECT_DOUBLE_EQ(object.GetScale(), 2.0);

    move.SetX(1.0, 11.0);
    EXPECT_EQ(move.Exists(), 1);
    move.Last();
    move.Set3D();
    object.GetPosition(x, y, z);
    EXPECT_DOUBLE_EQ(x, 11.0);

    // The polygon target wins over the object target.
    CPolygon polygon;
    move.SetPolygonTarget(&polygon);
    EXPECT_EQ(move.GetObjectPtr(), &polygon);
}

// A list of two moves of five steps (k = 0 ... 4 and one more each).
void FillTwoMoves(C3DMoveList& list, CObject* target, int32_t continuous)
{
    list.Init(0, continuous);
    for (int i = 0; i < 2; ++i) {
        auto* move = new C3DMove;
        move->Init(double(i * 100), 0, 0, double(i * 100 + 40), 0, 0, 5);
        move->SetObjectTarget(target);
        ASSERT_EQ(list.AddMove(move), 1);
    }
}

double PositionX(CObject const& object)
{
    double x, y, z;
    object.GetPosition(x, y, z);
    return x;
}

TEST(MoveList, StepsThroughEachMoveAndOneMoreBeforeTheNext)
{
    HostGlobals globals;
    CObject object;
    for (int32_t continuous : { 0, 1 }) {
        // Stepping alone shows k = N + 1 (the end value again) before the
        // next move, which starts at k = 1 when continuous.
        C3DMoveList list;
        FillTwoMoves(list, &object, continuous);
        std::vector<double> seen;
        for (int i = 0; i < 8; ++i) {
            list.Set3D();
            seen.push_back(PositionX(object));
            list.Next(0);
        }
        std::vector<double> expected { 0, 10, 20, 30, 40, 40 };
        for (double v : continuous ? std::vector<double> { 110, 120 } : std::vector<double> { 100, 110 })
            expected.push_back(v);
        EXPECT_EQ(seen, expected) << "continuous " << continuous;

        // The scene's loop asks Exists first, which enters the next move
        // itself once a move has no steps left.
        FillTwoMoves(list, &object, continuous);
        seen.clear();
        while (list.Exists()) {
            list.Set3D();
            seen.push_back(PositionX(object));
            list.Next(0);
        }
        EXPECT_EQ(seen, (std::vector<double> { 0, 10, 20, 30, 40, 100, 110, 120, 130, 140 }));
        EXPECT_EQ(list.GetCurrentMove(), nullptr);
    }
}

TEST(MoveList, CatchUpAddsTheMissedFramesButNeverPassesALastStep)
{
    HostGlobals globals;
    FakeClock clock;
    clock.Freeze();
    glb->minimumFrameTime = 20;
    CObject object;
    C3DMoveList list;
    // One move of 10 steps.
    auto* move = new C3DMove;
    move->Init(0, 0, 0, 90, 0, 0, 10);
    list.Init(0, 0);
    list.AddMove(move);
    Tick(true).Update();
    list.First();

    clock.Advance(100);
    Tick(true).Update();
    list.Next(1);
    EXPECT_EQ(move->GetTrack(C3DMove::kX).GetStep(), 1 + 4);

    // A long stall stops on the last step (9), not after it.
    clock.Advance(10000);
    Tick(true).Update();
    list.Next(1);
    EXPECT_EQ(move->GetTrack(C3DMove::kX).GetStep(), 9);
    EXPECT_EQ(list.Exists(), 1);

    // Without a frame time there is no catch-up (and no division by zero).
    glb->minimumFrameTime = 0;
    list.First();
    clock.Advance(1000);
    Tick(true).Update();
    list.Next(1);
    EXPECT_EQ(move->GetTrack(C3DMove::kX).GetStep(), 1);
}

TEST(MoveList, AddingAMoveTwiceKeepsOneAndRewinds)
{
    C3DMoveList list;
    auto* move = new C3DMove;
    move->Init(0, 0, 0, 1, 0, 0, 3);
    ASSERT_EQ(list.AddMove(move), 1);
    list.Next(0);
    EXPECT_EQ(move->GetTrack(C3DMove::kX).GetStep(), 1);
    EXPECT_EQ(list.AddMove(move), 1);
    EXPECT_EQ(list.GetNumMoves(), 1);
    EXPECT_EQ(move->GetTrack(C3DMove::kX).GetStep(), 0);
}

TEST(MoveList, ListThatOwnsItsTargetsDeletesASharedTargetOnce)
{
    // Run under the address sanitizer, a second delete would end the test.
    {
        C3DMoveList list;
        list.Init(1, 0);
        auto* shared = new CObject;
        for (int i = 0; i < 3; ++i) {
            auto* move = new C3DMove;
            move->Init(shared, 4);
            list.AddMove(move);
        }
        auto* own = new CObject;
        auto* move = new C3DMove;
        move->Init(own, 4);
        list.AddMove(move);
    }
    // Init of an owning list empties it the same way.
    C3DMoveList list;
    list.Init(1, 0);
    auto* target = new CObject;
    for (int i = 0; i < 2; ++i) {
        auto* move = new C3DMove;
        move->Init(target, 2);
        list.AddMove(move);
    }
    list.Init(0, 0);
    EXPECT_EQ(list.GetNumMoves(), 0);
}

TEST(MoveList, PrevStepsBackIntoThePreviousMove)
{
    CObject object;
    C3DMoveList list;
    FillTwoMoves(list, &object, 0);
    for (int i = 0; i < 7; ++i)
        list.Next(0);
    ASSERT_EQ(list.GetCurrentMove(), list.MoveAt(1));
    list.Prev();
    EXPECT_EQ(list.GetCurrentMove(), list.MoveAt(1));
    EXPECT_EQ(list.GetCurrentMove()->GetTrack(C3DMove::kX).GetStep(), 0);
    list.Prev();
    EXPECT_EQ(list.GetCurrentMove(), list.MoveAt(1));
    // Stepping back past the first step of the second move: at k = 0 it
    // still has steps left, so it stays.
    list.Last();
    EXPECT_EQ(list.GetCurrentMove(), list.MoveAt(1));
    EXPECT_EQ(list.GetCurrentMove()->IsLast(), 1);
}

} // namespace
