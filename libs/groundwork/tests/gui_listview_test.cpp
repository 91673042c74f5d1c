#include "scrollfixture.h"

#include "groundwork/gui/button.h"
#include "groundwork/gui/dragbutton.h"
#include "groundwork/gui/listview.h"
#include "groundwork/gui/sliderex.h"
#include "groundwork/gui/static.h"
#include "groundwork/log/capturesink.h"

#include <climits>
#include <string>

namespace input = platform::windowinput;

namespace {

// A list at (10, 10), 300 x 100, header 20, rows 16 high (5 in view), a
// 20-pixel bar; two columns of 150 and 130 whose headers take clicks.
class List : public ScrollFixture {
protected:
    void SetUp() override
    {
        ScrollFixture::SetUp();
        UseDefaultArrows();
        m_normal = Solid(150, 20, Rgba(90, 90, 90, 255));
        m_ascending = Solid(150, 20, Rgba(0, 150, 0, 255));
        m_descending = Solid(150, 20, Rgba(0, 0, 150, 255));
    }
    void TearDown() override
    {
        m_window.RemoveAllCntrl();
        m_list.reset();
        m_normal.reset();
        m_ascending.reset();
        m_descending.reset();
        ScrollFixture::TearDown();
    }
    void MakeList(int32_t flags = 0, int headerHeight = 20)
    {
        m_list = std::make_unique<ListView>();
        ASSERT_EQ(m_list->Create(90, 10, 10, 300, 100, 16, 20, 20, headerHeight, flags), 1);
        m_window.AddCntrl(m_list.get(), 0);
        TRGBA colour(255, 255, 255, 255);
        for (int width : { 150, 130 }) {
            BitmapClip const* n = m_normal->ToBitmapClip();
            BitmapClip const* a = m_ascending->ToBitmapClip();
            BitmapClip const* d = m_descending->ToBitmapClip();
            ASSERT_TRUE(m_list->AddColumn(width == 150 ? "Name" : "Amount", width, 2, 0, width - 4, 20, colour, n, n, n,
                a, a, a, d, d, d, CNTRL_HASBITMAP, nullptr, nullptr));
        }
    }
    void AddRows(std::vector<std::pair<char const*, char const*>> const& rows)
    {
        for (auto const& [name, amount] : rows) {
            int const row = m_list->AddItem(name, nullptr, CNTRL_CENTERV);
            ASSERT_GE(row, 0);
            ASSERT_TRUE(m_list->SetSubItem(row, 1, amount));
        }
    }
    std::string Text(int row, int column = 0) const
    {
        CControlBase* cell = nullptr;
        return m_list->GetSubItem(row, column, &cell) ? cell->GetText() : std::string("-");
    }
    // The y of a row in view.
    static int RowY(int r) { return 10 + 20 + 16 * r + 8; }

    OwnedBitmap m_normal;
    OwnedBitmap m_ascending;
    OwnedBitmap m_descending;
    std::unique_ptr<ListView> m_list;
};

} // namespace

TEST_F(List, RowsInViewBarAndLayout)
{
    MakeList();
    EXPECT_EQ(m_list->GetNumVisibleItems(), 5);
    AddRows({ { "a", "1" }, { "b", "2" }, { "c", "3" } });
    EXPECT_EQ(m_list->GetSlider()->GetState(), XGUI_HIDDEN);
    AddRows({ { "d", "4" }, { "e", "5" } });
    EXPECT_EQ(m_list->GetSlider()->GetState(), XGUI_HIDDEN);
    AddRows({ { "f", "6" } });
    EXPECT_NE(m_list->GetSlider()->GetState(), XGUI_HIDDEN) << "the sixth row shows the bar";
    EXPECT_EQ(m_list->GetScrollPos(), 0);

    for (int i = 0; i < 14; ++i)
        AddRows({ { "x", "0" } });
    CControlBase* first = nullptr;
    CControlBase* eleventh = nullptr;
    ASSERT_TRUE(m_list->GetSubItem(0, 0, &first));
    ASSERT_TRUE(m_list->GetSubItem(10, 1, &eleventh));
    EXPECT_EQ(eleventh->GetState(), XGUI_HIDDEN) << "rows out of view are hidden";
    m_list->SetScrollPos(10);
    EXPECT_EQ(first->GetState(), XGUI_HIDDEN);
    EXPECT_NE(eleventh->GetState(), XGUI_HIDDEN);
    EXPECT_EQ(std::make_pair(eleventh->GetX(), eleventh->GetY()), std::make_pair(160, 30));

    // Selecting below the view scrolls it into view.
    m_list->SetScrollPos(0);
    EXPECT_TRUE(m_list->SetSelection(8, true));
    EXPECT_EQ(m_list->GetScrollPos(), 4);
    EXPECT_TRUE(m_list->SetSelection(2, true));
    EXPECT_EQ(m_list->GetScrollPos(), 2);
    EXPECT_FALSE(m_list->SetSelection(20, true));

    // Without headers one row more fits.
    ListView bare;
    bare.Create(91, 10, 10, 300, 100, 16, 20, 20, -1, 0);
    bare.SetParent(1, &m_window);
    EXPECT_EQ(bare.GetNumVisibleItems(), 6);
}

TEST_F(List, ClicksSelectAndDoubleClicksWithinThreeHundredMilliseconds)
{
    MakeList();
    AddRows({ { "a", "1" }, { "b", "2" }, { "c", "3" } });
    Move(50, RowY(2));
    Notes(90);
    StartClock();
    Click(50, RowY(2));
    EXPECT_EQ(m_list->GetSelection(), 2);
    EXPECT_EQ(Notes(90), (std::vector<int32_t> { 15 }));
    At(200);
    Click(50, RowY(2));
    EXPECT_EQ(Notes(90), (std::vector<int32_t> { 16, 30 }));
    At(400);
    Click(50, RowY(2));
    EXPECT_EQ(Notes(90), (std::vector<int32_t> { 16 })) << "400 ms after the click that timed";
    At(500);
    Click(50, RowY(2));
    EXPECT_EQ(Notes(90), (std::vector<int32_t> { 16, 30 }));

    // Held down and moved to another row: nothing until released.
    At(1000);
    Button(true, 50, RowY(0));
    Move(50, RowY(1));
    EXPECT_EQ(m_list->GetSelection(), 0);
    Button(false, 50, RowY(1));
    EXPECT_EQ(Notes(90), (std::vector<int32_t> { 15 }));
    // A click below the last row selects nothing.
    Click(50, RowY(4));
    EXPECT_EQ(m_list->GetSelection(), 0);
    EXPECT_EQ(Notes(90), std::vector<int32_t> {});
}

TEST_F(List, HoverArrowKeysWheelAndThumb)
{
    MakeList();
    AddRows({ { "a", "1" }, { "b", "2" }, { "c", "3" }, { "d", "4" }, { "e", "5" }, { "f", "6" }, { "g", "7" },
        { "h", "8" }, { "i", "9" }, { "j", "10" } });
    Notes(90);
    Move(50, RowY(1));
    Move(50, RowY(3));
    Move(350, 250);
    EXPECT_EQ(Notes(90), std::vector<int32_t> {}) << "no 3 with the highlight off";
    m_list->HighlightOnOff(true);
    Move(50, RowY(1));
    EXPECT_EQ(m_list->GetHighlight(), 1);
    Move(50, RowY(3));
    Move(350, 250);
    EXPECT_EQ(m_list->GetHighlight(), -1);
    EXPECT_EQ(Notes(90), (std::vector<int32_t> { 3, 3, 3 }));
    m_list->HighlightOnOff(false);

    Key(input::VK_DOWN);
    EXPECT_EQ(m_list->GetSelection(), 0) << "down from no selection";
    Key(input::VK_UP);
    EXPECT_EQ(m_list->GetSelection(), 0);
    for (int i = 0; i < 6; ++i)
        Key(input::VK_DOWN);
    EXPECT_EQ(m_list->GetSelection(), 6);
    EXPECT_EQ(m_list->GetScrollPos(), 2) << "the selection is kept in view";
    std::vector<int32_t> notes = Notes(90);
    EXPECT_EQ(std::count(notes.begin(), notes.end(), 15), 7);

    // The wheel goes to the focused list; the thumb drags.
    Click(50, RowY(0));
    Notes(90);
    Wheel(-1);
    EXPECT_EQ(m_list->GetScrollPos(), 5);
    EXPECT_EQ(Notes(90), (std::vector<int32_t> { 14 }));
    int32_t const thumbY = m_list->GetSlider()->GetDragButton()->GetY();
    Move(300, thumbY + 2);
    Button(true, 300, thumbY + 2);
    Move(300, 20);
    Button(false, 300, 20);
    EXPECT_EQ(m_list->GetScrollPos(), 0);
    notes = Notes(90);
    EXPECT_FALSE(notes.empty());
    EXPECT_EQ(std::count(notes.begin(), notes.end(), 14), int(notes.size()));
    CControlBase* cell = nullptr;
    ASSERT_TRUE(m_list->GetSubItem(0, 0, &cell));
    EXPECT_NE(cell->GetState(), XGUI_HIDDEN);
}

TEST_F(List, ReadOnlyIgnoresKeysButClicksSelect)
{
    MakeList(CNTRL_READONLY);
    AddRows({ { "a", "1" }, { "b", "2" } });
    Move(50, RowY(1));
    Click(50, RowY(1));
    EXPECT_EQ(m_list->GetSelection(), 1);
    Key(input::VK_UP);
    EXPECT_EQ(m_list->GetSelection(), 1);
}

TEST_F(List, HeaderClicksSortAscendingDescendingAscending)
{
    MakeList();
    AddRows({ { "pear", "3" }, { "apple", "10" }, { "fig", "2" }, { "kiwi", "1,000" } });
    // Before a comparison is set the header is disabled.
    Move(50, 20);
    Click(50, 20);
    EXPECT_EQ(Text(0), "pear");
    m_list->SetColumnSort(0, &StaticTextSort, -1, nullptr);
    m_list->SetColumnSort(1, &StaticIntegerSort, 0, &StaticTextSort);
    Move(50, RowY(2));
    Click(50, RowY(2));
    ASSERT_EQ(m_list->GetSelection(), 2);
    Notes(90);

    struct Step {
        std::vector<std::string> names;
        int selection;
        std::vector<int32_t> notes;
    };
    Step const steps[] = {
        { { "apple", "fig", "kiwi", "pear" }, 1, { 15 } },
        { { "pear", "kiwi", "fig", "apple" }, 2, { 15 } },
        { { "apple", "fig", "kiwi", "pear" }, 1, { 15 } },
    };
    for (Step const& step : steps) {
        Move(50, 20);
        Click(50, 20);
        std::vector<std::string> names;
        for (int row = 0; row < m_list->GetNumItems(); ++row)
            names.push_back(Text(row));
        EXPECT_EQ(names, step.names);
        EXPECT_EQ(Text(m_list->GetSelection()), "fig");
        EXPECT_EQ(m_list->GetSelection(), step.selection);
        EXPECT_EQ(Notes(90), step.notes);
    }
    EXPECT_EQ(m_list->GetColumnHeader(0)->GetStateBitmap(0), m_ascending->ToBitmapClip());
    // The numbers column, ascending: the selection keeps its index.
    Move(200, 20);
    Click(200, 20);
    std::vector<std::string> amounts;
    for (int row = 0; row < m_list->GetNumItems(); ++row)
        amounts.push_back(Text(row, 1));
    EXPECT_EQ(amounts, (std::vector<std::string> { "2", "3", "10", "1,000" }));
    EXPECT_EQ(m_list->GetColumnHeader(0)->GetStateBitmap(0), m_normal->ToBitmapClip());
    EXPECT_EQ(Text(m_list->GetSelection()), "fig");
    EXPECT_EQ(Notes(90), (std::vector<int32_t> { 15 }));
    EXPECT_TRUE(m_list->SetColumnSorting(1, false));
    EXPECT_EQ(Text(0, 1), "1,000");
    ox::log::CaptureSink sink;
    EXPECT_FALSE(m_list->SetColumnSorting(2, true));
    EXPECT_EQ(sink.Lines().size(), 1u);
}

TEST_F(List, CellsBelongToTheirMakerAndBadInputIsRefused)
{
    struct Watched : CStatic {
        explicit Watched(bool& gone)
            : m_gone(gone)
        {
        }
        ~Watched() override { m_gone = true; }
        bool& m_gone;
    };
    MakeList();
    AddRows({ { "a", "1" } });
    bool callerGone = false;
    {
        Watched own(callerGone);
        own.Create("mine", 0, 0, 130, 16, 0);
        EXPECT_TRUE(m_list->SetSubItem(0, 1, &own, true));
        EXPECT_TRUE(m_list->SetSubItem(0, 1, "text again"));
        EXPECT_FALSE(callerGone) << "a caller's control is only dropped";
        EXPECT_EQ(Text(0, 1), "text again");
        m_list->RemoveAllItems();
        EXPECT_EQ(m_list->GetNumColumns(), 2);
    }
    // Geometry at the 32-bit limits (a fuzzed dialog's list): the slider's
    // edges wrap instead of overflowing.
    ListView edge;
    ASSERT_EQ(edge.Create(93, 0, INT32_MIN, INT32_MAX, INT32_MIN, 16, -1, 20, 1, 0), 1);
    EXPECT_EQ(edge.GetSlider()->GetX(), INT32_MIN);
    EXPECT_EQ(edge.GetSlider()->GetY(), INT32_MIN + 1);
    // Rows one pixel high in a list at the top of the range, its slider far
    // down: the rows in view plus the slider's value overflowed.
    ListView tall;
    ASSERT_EQ(tall.Create(94, 0, 0, 200, INT32_MAX, 1, 20, 20, 0, 0), 1);
    tall.GetSlider()->SetRange(0, INT32_MAX, 1);
    tall.GetSlider()->SetValue(INT32_MAX);
    tall.ShowColumnHeaders(false);
    EXPECT_LE(tall.GetSlider()->GetValue(), 0);
    ox::log::CaptureSink sink;
    ListView flat;
    EXPECT_EQ(flat.Create(92, 0, 0, 100, 100, 0, 20, 20, 20, 0), 0) << "item height below 1";
    EXPECT_EQ(flat.AddItem("no columns", nullptr, 0), -1);
    TRGBA colour(0, 0, 0, 255);
    BitmapClip const* n = m_normal->ToBitmapClip();
    EXPECT_FALSE(
        m_list->AddColumn("x", 10, 0, 0, 10, 10, colour, n, n, n, n, nullptr, n, n, n, n, 0, nullptr, nullptr));
    m_list->SetFontAndColorForItems(7, colour, nullptr);
    CFont* font = nullptr;
    m_list->GetFontAndColorForItems(-1, colour, font);
    EXPECT_FALSE(m_list->SetSubItem(5, 0, "no row"));
    EXPECT_EQ(sink.Lines().size(), 5u);
    m_list->Clear();
    EXPECT_EQ(m_list->GetNumColumns(), 0);
}

// A control the list made, handed out and put into another cell belongs to
// that cell alone: replacing the first cell leaves it alive (ASan watches),
// and the first cell shows its text through a control of its own.
TEST_F(List, AMadeControlMovedToAnotherCellHasOneOwner)
{
    MakeList();
    AddRows({ { "first", "1" }, { "second", "2" } });
    CControlBase* made = nullptr;
    ASSERT_TRUE(m_list->GetSubItem(0, 0, &made));
    ASSERT_TRUE(m_list->SetSubItem(1, 0, made, false));
    CControlBase* first = nullptr;
    ASSERT_TRUE(m_list->GetSubItem(0, 0, &first));
    EXPECT_NE(first, made);
    EXPECT_EQ(first->GetText(), "first");
    ASSERT_TRUE(m_list->SetSubItem(0, 0, "replaced"));
    CControlBase* second = nullptr;
    ASSERT_TRUE(m_list->GetSubItem(1, 0, &second));
    EXPECT_EQ(second, made);
    EXPECT_EQ(second->GetText(), "first");
    EXPECT_EQ(Text(0, 0), "replaced");
    // Its new cell replaced in turn, the control goes with it.
    ASSERT_TRUE(m_list->SetSubItem(1, 0, "text"));
    EXPECT_EQ(Text(1, 0), "text");
}

// Text cells become controls only when needed; what a caller sees of them
// must not depend on when that happens.
TEST_F(List, TextCellsKeepTheirControlsOnceHandedOut)
{
    MakeList();
    for (int i = 0; i < 20; ++i)
        AddRows({ { i % 2 ? "odd" : "even", std::to_string(20 - i).c_str() } });
    EXPECT_EQ(m_list->GetSubItemData(12, 0), 0u);
    EXPECT_EQ(m_list->GetSubItemStrData(12, 1), "");
    m_list->SetSubItemData(12, 0, 77);
    m_list->SetSubItemStrData(12, 1, "date");
    CControlBase* handed = nullptr;
    ASSERT_TRUE(m_list->GetSubItem(12, 0, &handed));
    EXPECT_EQ(handed->GetUserData(), 77u);
    EXPECT_EQ(handed->GetState(), XGUI_HIDDEN);

    // Scrolled into view and out again: the same control, placed and hidden.
    m_list->SetScrollPos(10);
    EXPECT_EQ(std::make_pair(handed->GetX(), handed->GetY()), std::make_pair(10, 30 + 2 * 16));
    EXPECT_NE(handed->GetState(), XGUI_HIDDEN);
    m_list->SetScrollPos(0);
    EXPECT_EQ(handed->GetState(), XGUI_HIDDEN);
    CControlBase* again = nullptr;
    ASSERT_TRUE(m_list->GetSubItem(12, 0, &again));
    EXPECT_EQ(again, handed);

    // A text cell in view answers the cursor query as its control would.
    std::string cursor;
    EXPECT_TRUE(m_list->GetCurrentCursor(50, RowY(1), cursor));
    EXPECT_EQ(cursor, "arrow");

    // A host's own comparison is given the cells as controls; handed-out
    // cells and their values travel with their rows.
    m_list->SetColumnSort(
        1, [](CControlBase* a, CControlBase* b) { return std::stoi(a->GetText()) - std::stoi(b->GetText()); }, -1,
        nullptr);
    ASSERT_TRUE(m_list->SetColumnSorting(1, true));
    EXPECT_EQ(Text(0, 1), "1");
    EXPECT_EQ(Text(19, 1), "20");
    EXPECT_EQ(m_list->GetSubItemData(12 - 4, 0), 0u);
    EXPECT_EQ(m_list->GetSubItemData(20 - 1 - 12, 0), 77u) << "row 12 held 8, now the eighth";
    EXPECT_EQ(m_list->GetSubItemStrData(20 - 1 - 12, 1), "date");
    ASSERT_TRUE(m_list->GetSubItem(20 - 1 - 12, 0, &again));
    EXPECT_EQ(again, handed);
}

TEST_F(List, CellsBeyondTheFirstFewColumnsSortAndScroll)
{
    MakeList();
    TRGBA colour(255, 255, 255, 255);
    BitmapClip const* n = m_normal->ToBitmapClip();
    BitmapClip const* a = m_ascending->ToBitmapClip();
    BitmapClip const* d = m_descending->ToBitmapClip();
    for (int k = 2; k < 6; ++k)
        ASSERT_TRUE(
            m_list->AddColumn("More", 20, 0, 0, 20, 20, colour, n, n, n, a, a, a, d, d, d, 0, nullptr, nullptr));
    for (int i = 0; i < 8; ++i) {
        AddRows({ { "row", "0" } });
        ASSERT_TRUE(m_list->SetSubItem(i, 5, std::to_string(i * 7 % 8).c_str()));
    }
    EXPECT_FALSE(m_list->GetSubItem(0, 4, nullptr)) << "an empty cell between filled ones";
    m_list->SetColumnSort(5, &StaticIntegerSort, -1, nullptr);
    ASSERT_TRUE(m_list->SetColumnSorting(5, false));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Text(i, 5), std::to_string(7 - i));
    m_list->SetScrollPos(3);
    CControlBase* cell = nullptr;
    ASSERT_TRUE(m_list->GetSubItem(3, 5, &cell));
    EXPECT_EQ(std::make_pair(cell->GetX(), cell->GetY()), std::make_pair(10 + 150 + 130 + 3 * 20, 30));
}

// A dialog may give a list room for 2^31 rows of one pixel while it holds a
// few: those are laid out, scrolled, hit and offered messages as in any
// list, and the rest of the room costs nothing.
TEST_F(List, ARoomForTwoToTheThirtyOneRowsHoldingAFewLaysThemOutAndHitsThem)
{
    ListView tall;
    ASSERT_EQ(tall.Create(94, 0, 0, 200, INT32_MAX, 1, 20, 20, 0, 0), 1);
    m_window.AddCntrl(&tall, 0);
    TRGBA colour(255, 255, 255, 255);
    BitmapClip const* n = m_normal->ToBitmapClip();
    ASSERT_TRUE(tall.AddColumn("Name", 150, 0, 0, 150, 1, colour, n, n, n, n, n, n, n, n, n, 0, nullptr, nullptr));
    for (char const* name : { "a", "b", "c" })
        ASSERT_GE(tall.AddItem(name, nullptr, 0), 0);
    EXPECT_EQ(tall.GetNumVisibleItems(), INT32_MAX);
    EXPECT_EQ(tall.GetSlider()->GetState(), XGUI_HIDDEN);
    Frames();
    auto placed = [&](int row) {
        CControlBase* cell = nullptr;
        if (!tall.GetSubItem(row, 0, &cell))
            return -2;
        return cell->GetState() == XGUI_HIDDEN ? -1 : int(cell->GetY());
    };
    EXPECT_EQ((std::vector<int> { placed(0), placed(1), placed(2) }), (std::vector<int> { 0, 1, 2 }));

    // Row y is under the pointer at y.
    Notes(94);
    Move(50, 1);
    Click(50, 1);
    EXPECT_EQ(tall.GetSelection(), 1);
    EXPECT_EQ(Notes(94), (std::vector<int32_t> { 15 }));
    Key(input::VK_DOWN);
    Key(input::VK_DOWN);
    EXPECT_EQ(tall.GetSelection(), 2) << "no row below the last";
    EXPECT_EQ(tall.GetScrollPos(), 0);
    std::string cursor;
    EXPECT_TRUE(tall.GetCurrentCursor(50, 2, cursor));
    EXPECT_EQ(cursor, "arrow");

    // Scrolled by two rows, the last row is at the top.
    tall.SetScrollPos(2);
    Frames();
    EXPECT_EQ((std::vector<int> { placed(0), placed(1), placed(2) }), (std::vector<int> { -1, -1, 0 }));
    Click(50, 0);
    EXPECT_EQ(tall.GetSelection(), 2);
    tall.SetScrollPos(0);
    Move(50, 0);
    Click(50, 0);
    EXPECT_EQ(tall.GetSelection(), 0);
    EXPECT_EQ((std::vector<int> { placed(0), placed(1), placed(2) }), (std::vector<int> { 0, 1, 2 }));

    // Scrolled by two, the point near the bottom lies 2^31 rows down: past
    // the rows held, so no row is hit.
    tall.ClearSelection();
    tall.SetScrollPos(2);
    Frames();
    Notes(94);
    // The display carries 16-bit coordinates: the pointer goes to the list
    // itself, moved there, pressed and released.
    for (intptr_t buttons : { 0, 1, 0 })
        tall.GuiMsgHandler(8, 50, INT32_MAX - 1, buttons, nullptr);
    EXPECT_EQ(tall.GetSelection(), -1);
    EXPECT_EQ(Notes(94), (std::vector<int32_t> {}));
    m_window.RemoveCntrl(&tall);
}
