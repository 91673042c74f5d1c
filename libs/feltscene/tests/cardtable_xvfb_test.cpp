// A full deal on a real window under Xvfb: 52 cards fly from the deck into
// five pockets of a table seen through a camera tilted down by 30 degrees,
// one frame per 20 ms of a fake clock; the screenshot is then checked card
// by card.
#include "cardsheet.h"
#include "feltscene/cards/cardtable.h"
#include "feltscene/cards/pocket.h"
#include "feltscene/move/3dmove.h"
#include "feltscene/move/3dmovelist.h"
#include "feltscene/scene/object.h"
#include "feltscene/scene/polygon.h"
#include "feltscene/scene/projection.h"
#include "groundwork/core/globals.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/gui/window.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/render.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/screenscene.h"
#include "groundwork/testing/solidbitmap.h"

#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// SDL's X11 start-up opens a D-Bus connection and leaves libdbus's own global
// state behind at SDL_Quit (only dbus_shutdown() frees it, which SDL leaves to
// the program). That block lies wholly inside libdbus.
extern "C" char const* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

constexpr int kCards = 52;
constexpr int kPockets = 5;
constexpr int kFlight = 25;
constexpr int kStagger = 3;
constexpr double kHalfX = 20.0;
constexpr double kHalfY = 28.0;
// Each later card of a pocket lies 10 units right and 4 farther: the earlier
// (nearer) one covers its left part, which only depth sorting gets right,
// because the deal adds the farther cards later.
constexpr double kFanX = 10.0;
constexpr double kFanZ = 4.0;

struct Spot {
    double x, z;
};
Spot const kPocketSpots[kPockets] = { { -190, 140 }, { 40, 140 }, { -130, -60 }, { 30, -60 }, { -75, 40 } };
// The deck, far behind the table's centre and a little above it.
Spot const kDeck { 0, 260 };

int CodeOf(int deal) { return (deal * 7) % kCards; }

void Callback(int32_t, int32_t, intptr_t, intptr_t, void*) { }

TEST(CardTableOnScreen, DealOfTheWholeDeckIntoFivePockets)
{
    ScreenScene screen;
    if (!screen.Unavailable().empty())
        GTEST_SKIP() << screen.Unavailable();
    ASSERT_TRUE(screen.Start("CardScene"));
    FakeClock clock;
    clock.Freeze();
    glb->minimumFrameTime = 20;

    int constexpr w = 24, h = 32;
    cardsheet::WriteSheet(screen.Folder() / "cards.bmp", w, h, 13, 4, kCards);
    cardsheet::WriteBack(screen.Folder() / "back.bmp", w, h);

    // fy = fx: square pixels.
    SetCameraFOV(60.0, 2.0 * std::atan(300.0 / (400.0 / std::tan(M_PI / 6.0))) * 180.0 / M_PI);
    ManagedBitmap target(BitmapManager::Instance().Create(ScreenScene::kWidth, ScreenScene::kHeight));
    CCardTable table;
    table.SetCardSize(w, h);
    table.SetCardDimension(kHalfX, kHalfY);
    ASSERT_EQ(table.Init(kPockets, 4, 13, 13), 1);
    ASSERT_EQ(table.LoadTextures(screen.Folder() / "cards.bmp", screen.Folder() / "back.bmp", 0, 1.0), 1);
    table.SetTargetBitmap(target.get());
    table.m_depthSorted = 1;
    // Above the table and 300 units back, looking down at its centre.
    double const height = 300.0 * std::tan(M_PI / 6.0);
    table.GetCamera()->SetPosition(0, height, -300);
    table.GetCamera()->SetRotate(-30, 0, 0);

    std::vector<std::unique_ptr<C3DMoveList>> lists;
    std::vector<Spot> restingAt(kCards);
    for (int deal = 0; deal < kCards; ++deal) {
        int const pocketIndex = deal % kPockets;
        int const place = deal / kPockets;
        CPocket* pocket = table.GetPocket(pocketIndex);
        ASSERT_EQ(pocket->AddCard(CodeOf(deal)), 1);
        Spot const to { kPocketSpots[pocketIndex].x + kFanX * place, kPocketSpots[pocketIndex].z + kFanZ * place };
        restingAt[size_t(deal)] = to;
        // Face down on the deck (each a hair higher), then an arc onto the
        // table turning face up, with a quarter spin.
        auto list = std::make_unique<C3DMoveList>();
        list->Init(0, 0);
        auto* wait = new C3DMove;
        wait->Init(kDeck.x, 0.2 * deal, kDeck.z, kDeck.x, 0.2 * deal, kDeck.z, 1 + deal * kStagger);
        wait->SetRotX(90, 90);
        auto* flight = new C3DMove;
        flight->Init(kDeck.x, 0.2 * deal, kDeck.z, to.x, 0.0, to.z, kFlight);
        flight->SetY(0.2 * deal, 0.6, 0.0, 0.6);
        flight->SetRotX(90, 270);
        flight->SetRotZ(90, 0);
        list->AddMove(wait);
        list->AddMove(flight);
        CObject* card = nullptr;
        pocket->GetCard(card);
        pocket->AddMove(list.get());
        table.StartAnim(list.get(), card);
        lists.push_back(std::move(list));
    }

    int frames = 0;
    int const lastFrame = (kCards - 1) * kStagger + kFlight + 10;
    std::vector<int> drawnPerFrame;
    do {
        clock.Advance(20);
        Tick(true).Update();
        table.Handler();
        drawnPerFrame.push_back(int(table.LastDrawnRectsEnd() - table.LastDrawnRectsBegin()));
        ++frames;
    } while (table.IsAnyPolyAnim() && frames < lastFrame);
    EXPECT_LT(frames, lastFrame) << "the deal should end";
    // One more frame draws every card at rest (plain, then filtered).
    table.Handler();
    EXPECT_EQ(table.LastDrawnRectsEnd() - table.LastDrawnRectsBegin(), 2 * kCards);

    // Felt under the cards, into a window that covers the screen.
    cardsheet::Colour const felt { 20, 90, 40 };
    auto screenBitmap = SolidBitmap(ScreenScene::kWidth, ScreenScene::kHeight, Rgba(felt.r, felt.g, felt.b, 255));
    Render::Instance().Blit(target.get(), screenBitmap.get(), 0, 0, 255);
    CWindow background;
    background.Create("scene.xrs", 9, 0, 0, ScreenScene::kWidth, ScreenScene::kHeight, 0);
    background.SetBitmap(screenBitmap.get());
    background.SetFrameFlag(4);
    glb->windowManager->AddWindow(&background, &Callback, nullptr);
    std::string reason;
    std::vector<uint32_t> const shot = screen.Shoot("deal.png", reason);
    ASSERT_FALSE(shot.empty()) << reason;

    auto pixel = [&](double x, double z) {
        int32_t sx = 0, sy = 0;
        EXPECT_EQ(table.ProjectPoint2Screen(x, 0, z, sx, sy), 1);
        return ScreenScene::At(shot, sx / 2, sy / 2);
    };
    // Every card shows its face on its visible strip (its right edge; the
    // nearer card before it covers its left part).
    for (int deal = 0; deal < kCards; ++deal) {
        Spot const at = restingAt[size_t(deal)];
        EXPECT_TRUE(cardsheet::Is(pixel(at.x + kHalfX - 4, at.z), cardsheet::CodeColour(CodeOf(deal)), 3))
            << "card " << deal << " in pocket " << deal % kPockets;
    }
    // Near over far: where the first card of a pocket and the second overlap,
    // the first (nearer, dealt earlier) shows.
    for (int p = 0; p < kPockets; ++p) {
        Spot const first = restingAt[size_t(p)];
        EXPECT_TRUE(cardsheet::Is(pixel(first.x + kHalfX - 4, first.z), cardsheet::CodeColour(CodeOf(p)), 3)) << p;
        EXPECT_TRUE(cardsheet::Is(pixel(first.x + kFanX + 2, first.z + 2), cardsheet::CodeColour(CodeOf(p)), 3)) << p;
    }
    // Perspective: a card of the far row is narrower on the screen than one
    // of the near row, and each card's far edge is narrower than its near edge.
    auto width = [&](double x0, double x1, double z) {
        int32_t ax = 0, ay = 0, bx = 0, by = 0;
        table.ProjectPoint2Screen(x0, 0, z, ax, ay);
        table.ProjectPoint2Screen(x1, 0, z, bx, by);
        return (bx - ax) / 2;
    };
    Spot const far = restingAt[0];
    Spot const nearCard = restingAt[2];
    int const farWidth = width(far.x - kHalfX, far.x + kHalfX, far.z);
    int const nearWidth = width(nearCard.x - kHalfX, nearCard.x + kHalfX, nearCard.z);
    EXPECT_LT(farWidth + 10, nearWidth);
    EXPECT_LT(width(far.x - kHalfX, far.x + kHalfX, far.z + kHalfY), width(far.x - kHalfX, far.x + kHalfX, far.z - kHalfY));
    // The measured edges agree: scan the near card's middle row and the far
    // card's, each the width of its face plus at most a pixel of filtering.
    auto scan = [&](Spot at, cardsheet::Colour colour) {
        int32_t sx = 0, sy = 0;
        table.ProjectPoint2Screen(at.x, 0, at.z, sx, sy);
        int x0 = sx / 2, x1 = sx / 2;
        while (x0 > 0 && cardsheet::Is(ScreenScene::At(shot, x0 - 1, sy / 2), colour, 3))
            --x0;
        while (x1 < ScreenScene::kWidth - 1 && cardsheet::Is(ScreenScene::At(shot, x1 + 1, sy / 2), colour, 3))
            ++x1;
        return x1 - x0 + 1;
    };
    // The first card of pocket 2 is fully visible to its left; its right part
    // lies under nothing either (the next card is farther).
    EXPECT_NEAR(scan(nearCard, cardsheet::CodeColour(CodeOf(2))), nearWidth, 2);
    // No holes and no seams: every pixel inside that whole first card (two
    // pixels in from its trapezoid's edges) shows its face, nothing of the
    // back or the felt.
    auto corner = [&](double x, double z) {
        int32_t sx = 0, sy = 0;
        table.ProjectPoint2Screen(x, 0, z, sx, sy);
        return std::pair<double, double>(sx / 2.0, sy / 2.0);
    };
    auto const [tlx, top] = corner(nearCard.x - kHalfX, nearCard.z + kHalfY);
    [[maybe_unused]] auto const [trx, unusedTop] = corner(nearCard.x + kHalfX, nearCard.z + kHalfY);
    auto const [blx, bottom] = corner(nearCard.x - kHalfX, nearCard.z - kHalfY);
    [[maybe_unused]] auto const [brx, unusedBottom] = corner(nearCard.x + kHalfX, nearCard.z - kHalfY);
    int holes = 0;
    int checked = 0;
    for (int y = int(top) + 2; y <= int(bottom) - 2; ++y) {
        double const t = (y - top) / (bottom - top);
        for (int x = int(tlx + t * (blx - tlx)) + 2; x <= int(trx + t * (brx - trx)) - 2; ++x, ++checked)
            if (!cardsheet::Is(ScreenScene::At(shot, x, y), cardsheet::CodeColour(CodeOf(2)), 3))
                ++holes;
    }
    EXPECT_GT(checked, 2000);
    EXPECT_EQ(holes, 0);
    glb->windowManager->RemoveAll();
}

} // namespace
