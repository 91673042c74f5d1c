// The card table: cutting the sheet, building cards from codes, the pockets'
// drawing and removing, and the erase-draw-invalidate frame.
#include "cardsheet.h"
#include "feltscene/cards/cardtable.h"
#include "feltscene/cards/pocket.h"
#include "feltscene/move/3dmove.h"
#include "feltscene/move/3dmovelist.h"
#include "feltscene/scene/object.h"
#include "feltscene/scene/polygon.h"
#include "feltscene/scene/projection.h"
#include "groundwork/gui/canvas.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/render/screenbase.h"
#include "groundwork/testing/backbufferhost.h"
#include "groundwork/testing/scratchfolder.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using cardsheet::CodeColour;
using cardsheet::Colour;

// One cell of the sheet in pixels. Width and height differ, so a cut that swaps the two cannot
// pass the pixel checks.
constexpr int kCardW = 12;
constexpr int kCardH = 16;

// Shared setting for the tests: an 800 x 600 target and a 90 degree camera, so at z = 100 one unit
// across spans 4 pixels and x = -60 lands at 400 - 240 = 160. Tests call Load, add cards to a
// pocket, give each a move list from LayAt, draw, and read the target back through Pixel.
class CardTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        glb->screenBase = &m_screen;
        SetCameraFOV(90.0, 90.0);
        cardsheet::WriteSheet(m_folder / "sheet.bmp", kCardW, kCardH, 13, 5, 54);
        cardsheet::WriteBack(m_folder / "back.bmp", kCardW, kCardH);
        // The cell size has to be known before a test calls Load, because the sheet is cut by it.
        // The dimension below is separate: half the card's extent in scene units, so a card is 20
        // units wide.
        m_table.SetCardSize(kCardW, kCardH);
        m_table.SetCardDimension(10, 10);
        // Two pockets, then the sheet's layout: 5 rows of 13 columns with 2 cells in the last row,
        // 4 * 13 + 2 = 54 cards. This must agree with the sheet written above.
        m_table.Init(2, 5, 13, 2);
        m_table.SetTargetBitmap(m_target.get());
    }
    // The global points at a member of this fixture, so it is cleared before that member is
    // destroyed.
    void TearDown() override { glb->screenBase = nullptr; }

    // Pictures are not loaded in SetUp, so that a test can change sizes or load again first. The
    // default shade of 0.5 is the reason the tests expect halved bytes in the shaded pictures.
    bool Load(double shade = 0.5) { return m_table.LoadTextures(m_folder / "sheet.bmp", m_folder / "back.bmp", 1, shade); }

    // A move list that lays a card face up (turned half round x) at (x, y, z).
    C3DMoveList* LayAt(double x, double y, double z, int32_t frames = 1)
    {
        // Start and end are the same point, so the card stays put however many frames the list
        // runs. A test that wants motion overrides a track afterwards.
        auto list = std::make_unique<C3DMoveList>();
        auto* move = new C3DMove;
        move->Init(x, y, z, x, y, z, frames);
        move->SetRotX(180, 180);
        list->AddMove(move);
        // The fixture owns the list. Pockets and the table get a bare pointer, which stays valid
        // until the test object is destroyed.
        m_lists.push_back(std::move(list));
        return m_lists.back().get();
    }

    Rgba Pixel(int x, int y) const
    {
        Rgba colour;
        m_target->GetPixel(x, y, colour);
        return colour;
    }

    // Members are destroyed in reverse order, so the table at the end goes first, while the move
    // lists, the target bitmap and the screen it was given still exist. Keep m_table last when
    // adding members.
    BackBufferHost m_host { 800, 600 };
    CScreenBase m_screen;
    ScratchFolder m_folder;
    ManagedBitmap m_target { BitmapManager::Instance().Create(800, 600) };
    std::vector<std::unique_ptr<C3DMoveList>> m_lists;
    CCardTable m_table;
};

TEST_F(CardTableTest, SheetIsCutIntoCellsWithDarkenedCopies)
{
    ASSERT_TRUE(Load());
    EXPECT_EQ(m_table.GetNumCardTextures(), 54);
    struct Case {
        int32_t row, column, code;
    };
    // Code 27 is row 2, column 1; (0, 0) and (-1, -1) both give the first.
    for (Case const c : { Case { 2, 1, 27 }, Case { 0, 0, 0 }, Case { -1, -1, 0 }, Case { 4, 1, 53 } }) {
        // Cells are numbered row by row, so row 2, column 1 is 2 * 13 + 1 = 27, and row 4, column
        // 1 is 53, the last one.
        Bitmap* texture = m_table.GetCardTexture(c.row, c.column);
        ASSERT_NE(texture, nullptr) << c.code;
        EXPECT_EQ(texture->GetWidth(), kCardW);
        Rgba pixel;
        // The bottom right pixel is read here and the top left one of the dark copy below; a cut
        // that is off by a pixel in either direction would hit a neighbouring cell. Comparing the
        // two corners works because a cell has one colour throughout.
        texture->GetPixel(kCardW - 1, kCardH - 1, pixel);
        EXPECT_TRUE(cardsheet::Is(pixel, CodeColour(c.code))) << c.code;
        // Every byte halved, alpha included.
        Rgba dark;
        m_table.GetShadedCardTexture(c.row, c.column)->GetPixel(0, 0, dark);
        EXPECT_EQ(dark.r, pixel.r / 2);
        EXPECT_EQ(dark.g, pixel.g / 2);
        EXPECT_EQ(dark.a, pixel.a / 2);
    }
    // Row 4 holds only codes 52 and 53, so column 2 would be code 54, the first one past the
    // sheet.
    EXPECT_EQ(m_table.GetCardTexture(4, 2), nullptr);
    EXPECT_EQ(m_table.GetCardTexture(100, 0), nullptr);
    ASSERT_NE(m_table.GetBackTexture(), nullptr);
}

TEST_F(CardTableTest, LoadingFailuresLeaveThePicturesAsTheyWere)
{
    ASSERT_TRUE(Load());
    Bitmap* first = m_table.GetCardTexture(0, 0);
    ox::log::CaptureSink capture;
    EXPECT_EQ(m_table.LoadTextures(m_folder / "missing.bmp", m_folder / "back.bmp", 0, 1.0), 0);
    // A sheet that holds fewer cells than rows x columns.
    m_table.SetCardSize(kCardW * 2, kCardH);
    // Thirteen cells of 24 pixels need 312 pixels across, but the sheet is 13 * 12 = 156 wide.
    EXPECT_EQ(Load(), 0);
    EXPECT_TRUE(capture.Contains("CCardTable::LoadTextures: Sheet smaller than its cards"));
    // The same pointer as before shows that a refused load has not replaced the cells already cut.
    EXPECT_EQ(m_table.GetCardTexture(0, 0), first);
    EXPECT_EQ(m_table.GetNumCardTextures(), 54);
    EXPECT_FALSE(m_table.LoadBackTexture(m_folder / "missing.bmp"));
    EXPECT_NE(m_table.GetBackTexture(), nullptr);
    // A second load replaces the pictures instead of adding to them.
    m_table.SetCardSize(kCardW, kCardH);
    ASSERT_TRUE(Load());
    EXPECT_EQ(m_table.GetNumCardTextures(), 54);
}

// Cards dealt before the pictures are loaded again keep showing theirs: the
// loads freed the pictures under the cards' polygons, and the next draw read
// freed memory.
TEST_F(CardTableTest, CardsDealtBeforeTheirPicturesAreReloadedStillDraw)
{
    ASSERT_TRUE(Load());
    cardsheet::WriteSheet(m_folder / "big.bmp", 2 * kCardW, 2 * kCardH, 13, 5, 54);
    m_table.SetAdditionalCardSize(2 * kCardW, 2 * kCardH);
    ASSERT_EQ(m_table.LoadAdditionalCardTexture(m_folder / "big.bmp"), 1);
    CPocket* pocket = m_table.GetPocket(0);
    ASSERT_EQ(pocket->AddCard(5), 1);
    pocket->AddMove(LayAt(-60, 0, 100));
    ASSERT_EQ(pocket->AddCard(CCardTable::kFaceDownCode), 1);
    pocket->AddMove(LayAt(0, 0, 100));
    ASSERT_EQ(pocket->SetShaded(1, 1), 1);
    CPocket* other = m_table.GetPocket(1);
    // Set before AddCard, since the card takes its picture from the chosen sheet when it is added.
    other->SetUseAdditionalTexture(1);
    ASSERT_EQ(other->AddCard(7), 1);
    other->AddMove(LayAt(60, 0, 100));
    // Remembered only to compare addresses. As the dealt card still holds the old picture, the
    // newly loaded one cannot reuse its address, so the check for a different pointer below is
    // reliable.
    Bitmap* const before = m_table.GetCardTexture(0, 5);

    ASSERT_TRUE(Load());
    ASSERT_EQ(m_table.LoadAdditionalCardTexture(m_folder / "big.bmp"), 1);
    ASSERT_TRUE(m_table.LoadBackTexture(m_folder / "back.bmp"));
    EXPECT_NE(m_table.GetCardTexture(0, 5), before);
    // New cards take the new pictures.
    ASSERT_EQ(pocket->AddCard(6), 1);
    CObject* card = nullptr;
    pocket->GetCard(card);
    EXPECT_EQ(card->GetFrontPoly()->GetTexture(), m_table.GetCardTexture(0, 6));

    m_table.Draw(0, m_target.get());
    // Code 5 has the colour (40, 230, 100), so its shaded copy is (20, 115, 50).
    Colour const shaded { uint8_t(CodeColour(5).r / 2), uint8_t(CodeColour(5).g / 2), uint8_t(CodeColour(5).b / 2) };
    EXPECT_TRUE(cardsheet::Is(Pixel(160, 300), shaded, 1));
    EXPECT_TRUE(cardsheet::Is(Pixel(400, 300), cardsheet::kBack));
    EXPECT_TRUE(cardsheet::Is(Pixel(640, 300), CodeColour(7)));
}

TEST_F(CardTableTest, CardCodesPickTheirCellOrTheBackAndOthersAreRefused)
{
    ASSERT_TRUE(Load());
    CPocket* pocket = m_table.GetPocket(0);
    ASSERT_NE(pocket, nullptr);
    EXPECT_EQ(m_table.GetPocket(2), nullptr);
    EXPECT_EQ(m_table.GetPocket(-1), nullptr);

    ASSERT_EQ(pocket->AddCard(27), 1);
    ASSERT_EQ(pocket->AddCard(CCardTable::kFaceDownCode), 1);
    CObject* card = nullptr;
    // Card positions in a pocket count from 1. Without a position, as a few lines below, GetCard
    // answers for the last card, here the face-down one with code 100.
    EXPECT_EQ(pocket->GetCard(card, 1), 27);
    ASSERT_NE(card, nullptr);
    // A card is two polygons: number 0 shows the back and the front polygon shows the face. A
    // face-down card has the back's picture on both.
    ASSERT_EQ(card->GetNumPolygons(), 2);
    EXPECT_EQ(card->GetFrontPoly()->GetTexture(), m_table.GetCardTexture(2, 1));
    EXPECT_EQ(card->GetPolygon(0)->GetTexture(), m_table.GetBackTexture());
    EXPECT_EQ(pocket->GetCard(card), 100);
    EXPECT_EQ(card->GetFrontPoly()->GetTexture(), m_table.GetBackTexture());

    ox::log::CaptureSink capture;
    // The codes sit on the edges of what is accepted: 54 is one past the sheet, 99 and 101
    // surround the face-down code 100, and 1 << 30 would be far outside any cell array.
    for (int32_t code : { 54, -1, 99, 101, 1 << 30 })
        EXPECT_EQ(pocket->AddCard(code), 0) << code;
    EXPECT_TRUE(capture.Contains("CPocket::AddCard: Card 54 is not on the sheet of 54 cards"));
    EXPECT_EQ(pocket->GetNumCards(), 2);
    // Two cards are present, so positions 3 and 0 lie just outside on either side.
    EXPECT_EQ(pocket->GetCard(3), -1);
    EXPECT_EQ(pocket->GetCard(0), -1);

    // Changing and shading show other cells; a code off the sheet changes nothing.
    ASSERT_EQ(pocket->ChangeCard(1, 14), 1);
    EXPECT_EQ(pocket->GetCard(1), 14);
    pocket->GetCard(card, 1);
    EXPECT_EQ(card->GetFrontPoly()->GetTexture(), m_table.GetCardTexture(1, 1));
    EXPECT_EQ(pocket->ChangeCard(1, 54), 0);
    EXPECT_EQ(pocket->ChangeCard(3, 1), 0);
    EXPECT_EQ(pocket->GetCard(1), 14);
    // Shading works from the card's present code, 14 after the change (row 1, column 1), and not
    // from the 27 it was added with. The object fetched above stays the same; only its texture is
    // switched.
    ASSERT_EQ(pocket->SetShaded(1, 1), 1);
    EXPECT_EQ(card->GetFrontPoly()->GetTexture(), m_table.GetShadedCardTexture(1, 1));
    ASSERT_EQ(pocket->SetShaded(1, 0), 1);
    EXPECT_EQ(card->GetFrontPoly()->GetTexture(), m_table.GetCardTexture(1, 1));
}

TEST_F(CardTableTest, AdditionalPicturesServePocketsThatAskForThem)
{
    ASSERT_TRUE(Load());
    // A second sheet of larger cells; the same layout.
    cardsheet::WriteSheet(m_folder / "big.bmp", 2 * kCardW, 2 * kCardH, 13, 5, 54);
    m_table.SetAdditionalCardSize(2 * kCardW, 2 * kCardH);
    ASSERT_EQ(m_table.LoadAdditionalCardTexture(m_folder / "big.bmp"), 1);
    // The failed load comes before the lookup on purpose: the larger picture must still be there
    // afterwards.
    EXPECT_EQ(m_table.LoadAdditionalCardTexture(m_folder / "missing.bmp"), 0);
    Bitmap* big = m_table.GetAdditionalCardTexture(2, 1);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->GetWidth(), 2 * kCardW);
    CPocket* pocket = m_table.GetPocket(0);
    pocket->SetUseAdditionalTexture(1);
    ASSERT_EQ(pocket->AddCard(27), 1);
    CObject* card = nullptr;
    pocket->GetCard(card);
    EXPECT_EQ(card->GetFrontPoly()->GetTexture(), big);
    // Changing a card always takes the normal picture.
    ASSERT_EQ(pocket->ChangeCard(1, 27), 1);
    EXPECT_EQ(card->GetFrontPoly()->GetTexture(), m_table.GetCardTexture(2, 1));

    // A clone of the card has polygons of its own showing the same pictures.
    CObject clone;
    clone.Clone(*card);
    ASSERT_EQ(clone.GetNumPolygons(), 2);
    EXPECT_NE(clone.GetFrontPoly(), card->GetFrontPoly());
    // If the parent still named the original card, the clone's polygons would follow that card's
    // position instead of the clone's.
    EXPECT_EQ(clone.GetFrontPoly()->GetParent(), &clone);
    EXPECT_EQ(clone.GetFrontPoly()->GetTexture(), card->GetFrontPoly()->GetTexture());
    EXPECT_EQ(clone.GetPolygon(0)->GetTexture(), m_table.GetBackTexture());
}

TEST_F(CardTableTest, RedrawLeavesTheLastCardOutWhenAsked)
{
    ASSERT_TRUE(Load());
    CPocket* pocket = m_table.GetPocket(1);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(pocket->AddCard(i), 1);
        // The cards go to x = -60, 0 and 60, which are pixels 160, 400 and 640. They are 80 pixels
        // wide, so they do not overlap and each can be checked at its centre.
        pocket->AddMove(LayAt(-60 + 60 * i, 0, 100));
    }
    // Draw lays each card where its move list ends.
    m_table.Draw(0, m_target.get());
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(cardsheet::Is(Pixel(400 - 240 + 240 * i, 300), CodeColour(i))) << i;

    // Without clearing, the third card's pixels from the Draw above would remain and hide whether
    // Redraw left it out.
    m_target->Clear();
    pocket->m_skipLastOnRedraw = 1;
    m_table.Redraw(m_target.get());
    EXPECT_TRUE(cardsheet::Is(Pixel(160, 300), CodeColour(0)));
    EXPECT_TRUE(cardsheet::Is(Pixel(400, 300), CodeColour(1)));
    EXPECT_FALSE(cardsheet::Is(Pixel(640, 300), CodeColour(2)));
    // The stamps are put back after a redraw.
    CObject* card = nullptr;
    pocket->GetCard(card, 1);
    EXPECT_EQ(card->GetFrontPoly()->IsStamp(), 1);

    CRect total;
    CRect* out = &total;
    pocket->GetTotalClip(out);
    // The outer cards reach 40 pixels beyond their centres, so the total clip must extend past 160
    // and 640 on both sides.
    EXPECT_LT(total.left, 160);
    EXPECT_GT(total.right, 640);
}

TEST_F(CardTableTest, FrameErasesWhatItDrewBeforeAndEraseStartsInsideTheBitmap)
{
    ASSERT_TRUE(Load());
    CPocket* pocket = m_table.GetPocket(0);
    ASSERT_EQ(pocket->AddCard(5), 1);
    CObject* card = nullptr;
    pocket->GetCard(card);
    // Slides 50 units right over 6 frames.
    auto* list = LayAt(0, 0, 100, 6);
    // At 4 pixels per unit the card's centre runs from 400 - 100 = 300 to 400 + 100 = 500.
    list->MoveAt(0)->SetX(-25, 25);
    m_table.StartAnim(list, card);
    m_table.Handler();
    EXPECT_TRUE(cardsheet::Is(Pixel(300, 300), CodeColour(5)));
    // More frames than the move has steps, so the card is at rest at its end. There it covers
    // about 460 to 540, so its colour at 300 could only be a remnant that was not erased.
    for (int i = 0; i < 10; ++i)
        m_table.Handler();
    EXPECT_FALSE(cardsheet::Is(Pixel(300, 300), CodeColour(5)));
    EXPECT_TRUE(cardsheet::Is(Pixel(500, 300), CodeColour(5), 2));

    // A region left of the bitmap is cleared from x = 0, one pixel wider
    // than the rectangle's width.
    m_target->FillRect({ 0, 0, 800, 600 }, Rgba(9, 9, 9, 255));
    m_screen.GetLastDrawnRegion()->Set(-5, 10, 20, 30);
    m_table.RemoveObject(card);
    m_table.Handler();
    m_table.PushLastDrawnRect();
    m_table.EraseLastDrawnRegions();
    // The rectangle is 20 - (-5) = 25 wide, so clearing from x = 0 covers 0 to 25 and leaves 26
    // alone. Vertically, row 30 is still cleared and row 31 is not.
    EXPECT_EQ(Pixel(0, 15).a, 0);
    EXPECT_EQ(Pixel(25, 15).a, 0);
    EXPECT_EQ(Pixel(26, 15).a, 255);
    EXPECT_EQ(Pixel(0, 30).a, 0);
    EXPECT_EQ(Pixel(0, 31).a, 255);
}

TEST_F(CardTableTest, PocketIndicesOutsideTheTableAreReported)
{
    // The sink must exist before the calls below: they return nothing here, so the log is the only
    // evidence that an index was refused.
    ox::log::CaptureSink capture;
    m_table.DrawPocket(2, 0, m_target.get());
    m_table.RedrawPocket(-1, m_target.get());
    m_table.DrawCard(7, 1, 0, m_target.get());
    m_table.RedrawCard(2, 1, m_target.get());
    EXPECT_TRUE(capture.Contains("CCardTable::DrawPocket(2), index out of range [0,2]"));
    EXPECT_TRUE(capture.Contains("CCardTable::RedrawPocket(-1), index out of range [0,2]"));
    EXPECT_TRUE(capture.Contains("CCardTable::DrawCard(7), pocket-index out of range [0,2]"));
    EXPECT_TRUE(capture.Contains("CCardTable::RedrawCard(2), pocket-index out of range [0,2]"));
}

TEST_F(CardTableTest, StaticCardsBecomePictureControlsAndLeaveWithTheirIndex)
{
    ASSERT_TRUE(Load());
    CDialog dialog;
    Canvas reference;
    reference.Create(0, 0, 10, 10);
    // The reference control marks the place in the dialog's order in front of which the pocket
    // inserts its card controls.
    dialog.AddCntrl(&reference, 0);
    CPocket* pocket = m_table.GetPocket(0);
    pocket->SetUseControls(&dialog, &reference);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(pocket->AddCard(i), 1);
        pocket->AddMove(LayAt(-30 + 60 * i, 0, 100));
    }
    m_table.Draw(0, m_target.get());
    // Nothing drawn into the target: two controls in front of the reference.
    EXPECT_FALSE(cardsheet::Is(Pixel(280, 300), CodeColour(0)));
    ASSERT_TRUE(pocket->StaticCardMember(1));
    ASSERT_TRUE(pocket->StaticCardMember(2));
    Canvas* control = pocket->GetStaticCardControl(1);
    // The order is now card 1, card 2, reference.
    EXPECT_EQ(dialog.NumCntrls(), 3);
    EXPECT_EQ(dialog.CntrlAt(0), control);
    // About 80 pixels square, where the card lies, showing the card.
    EXPECT_NEAR(control->GetWidth(), 80, 2);
    // The card at x = -30 is centred on pixel 400 - 120 = 280, so its left edge is at 240.
    EXPECT_NEAR(control->GetX(), 240, 2);
    Rgba pixel;
    control->GetBitmap()->GetPixel(40, 40, pixel);
    EXPECT_TRUE(cardsheet::Is(pixel, CodeColour(0), 2));

    // Lifting puts a card just before the reference again; a new z-order
    // puts it after the given control.
    pocket->ChangeZOrder(1, &reference);
    // Moving card 1 behind the reference gives card 2, reference, card 1. Lifting it then gives
    // card 2, card 1, reference, hence index 1.
    EXPECT_EQ(dialog.CntrlAt(2), control);
    pocket->LiftCard(1);
    EXPECT_EQ(dialog.CntrlAt(1), control);
    // Changing the card redraws its picture.
    ASSERT_EQ(pocket->ChangeCard(1, 9), 1);
    control->GetBitmap()->GetPixel(40, 40, pixel);
    EXPECT_TRUE(cardsheet::Is(pixel, CodeColour(9), 2));

    pocket->ShowCard(1, false);
    EXPECT_EQ(control->GetState(), 5);
    pocket->RedrawCard(1, m_target.get());
    // RedrawCard also undoes the hiding by ShowCard, so a hidden card does not stay hidden through
    // a redraw.
    EXPECT_EQ(control->GetState(), 2);

    // A static card beyond the cards goes with RemoveCard of its index, which
    // still answers 0.
    CObject* card = nullptr;
    pocket->GetCard(card, 1);
    // Position 3 has no card behind it, as the pocket holds two; the first card's object merely
    // serves as the thing to show.
    ASSERT_TRUE(pocket->AddStaticCard(card, 3, nullptr));
    EXPECT_EQ(pocket->RemoveCard(3), 0);
    EXPECT_FALSE(pocket->StaticCardMember(3));
    EXPECT_EQ(pocket->RemoveCard(1), 1);
    EXPECT_FALSE(pocket->StaticCardMember(1));
    EXPECT_EQ(pocket->GetNumCards(), 1);
    // What remains is the second card's control and the reference, which the pocket did not create
    // and does not remove.
    EXPECT_EQ(dialog.NumCntrls(), 2);
    pocket->RemoveCards();
    EXPECT_EQ(dialog.NumCntrls(), 1);
}

// A pocket may outlive the dialog of its static cards: their controls leave
// the window that lists them, if any, and the next dialog takes new ones.
TEST_F(CardTableTest, StaticCardsOutliveTheirDialogAndComeAgainOnTheNext)
{
    ASSERT_TRUE(Load());
    // Declared before both dialogs, so it outlives each of them and can be listed in the second
    // after the first is gone.
    Canvas reference;
    reference.Create(0, 0, 10, 10);
    auto first = std::make_unique<CDialog>();
    first->AddCntrl(&reference, 0);
    CPocket* pocket = m_table.GetPocket(0);
    pocket->SetUseControls(first.get(), &reference);
    ASSERT_EQ(pocket->AddCard(0), 1);
    pocket->AddMove(LayAt(-30, 0, 100));
    m_table.Draw(0, m_target.get());
    ASSERT_TRUE(pocket->StaticCardMember(1));
    first.reset();
    EXPECT_EQ(pocket->GetStaticCardControl(1)->GetParentWindow(), nullptr);
    // Removal has to cope with a control that no longer has a parent window. It clears the static
    // entry but leaves the card and its move list in the pocket, so the next Draw can build a
    // fresh control without another AddCard or AddMove.
    pocket->RemoveAllCardControls();
    EXPECT_FALSE(pocket->StaticCardMember(1));

    CDialog next;
    next.AddCntrl(&reference, 0);
    pocket->SetUseControls(&next, &reference);
    m_table.Draw(0, m_target.get());
    ASSERT_TRUE(pocket->StaticCardMember(1));
    EXPECT_EQ(next.CntrlAt(0), pocket->GetStaticCardControl(1));
    // Done while the second dialog is still alive, so its list can be checked to hold only the
    // reference again.
    pocket->RemoveCards();
    EXPECT_EQ(next.NumCntrls(), 1);
}

TEST_F(CardTableTest, RemovedCardIsNoLongerATargetOfItsPocketsMoves)
{
    ASSERT_TRUE(Load());
    CPocket* pocket = m_table.GetPocket(0);
    ASSERT_EQ(pocket->AddCard(3), 1);
    CObject* card = nullptr;
    pocket->GetCard(card);
    // Twenty frames, so the list is still running when the card is removed after the first one.
    auto* list = LayAt(0, 0, 100, 20);
    pocket->AddMove(list);
    m_table.StartAnim(list, card);
    m_table.Handler();
    pocket->RemoveCard();
    // The move would otherwise keep pointing at the removed card and write positions into it on
    // the next frame.
    EXPECT_EQ(list->MoveAt(0)->GetObjectTarget(), nullptr);
    EXPECT_TRUE(m_table.GetPolygons().empty());
    // The running list goes on without a target.
    m_table.Handler();
    EXPECT_EQ(m_table.GetNumMoveLists(), 1);
    // Init again replaces the pockets.
    pocket->AddCard(4);
    m_table.Init(1, 5, 13, 2);
    EXPECT_EQ(m_table.GetNumPockets(), 1);
    EXPECT_TRUE(m_table.GetPolygons().empty());
}

} // namespace
