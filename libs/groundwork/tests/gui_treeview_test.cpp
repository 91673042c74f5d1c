#include "scrollfixture.h"

#include "groundwork/gui/button.h"
#include "groundwork/gui/sliderex.h"
#include "groundwork/gui/treeview.h"
#include "groundwork/log/capturesink.h"

#include <string>

namespace input = platform::windowinput;

namespace {

// A tree at (10, 10), 200 x 100, rows 20 high (5 in view); three levels
// indented by 16, one column each; 12 x 12 expand buttons at each row's
// left.
class Tree : public ScrollFixture {
protected:
    void SetUp() override
    {
        ScrollFixture::SetUp();
        UseDefaultArrows();
        m_button = Solid(12, 12, Rgba(200, 200, 0, 255));
        m_tree = std::make_unique<TreeView>();
        ASSERT_EQ(m_tree->Create(95, 10, 10, 200, 100, 20, 20, 20, 0), 1);
        m_window.AddCntrl(m_tree.get(), 0);
        BitmapClip const* clip = m_button->ToBitmapClip();
        m_tree->SetExpandButtonInfo(12, 12, 0, 0, clip, clip, clip, clip, CNTRL_HASBITMAP);
        m_level1 = m_tree->CreateLevel(nullptr, 0);
        m_level2 = m_tree->CreateLevel(m_level1, 16);
        m_level3 = m_tree->CreateLevel(m_level2, 16);
        ASSERT_TRUE(m_level3);
        EXPECT_FALSE(m_tree->CreateLevel(m_level1, 5)) << "one child level per level";
        for (auto const* level : { m_level1, m_level2, m_level3 })
            ASSERT_TRUE(m_tree->CreateColumn(level, 150));
    }
    void TearDown() override
    {
        m_window.RemoveAllCntrl();
        m_tree.reset();
        m_button.reset();
        ScrollFixture::TearDown();
    }
    using Item = TreeView::Item;
    Item const* Add(Item const* parent, char const* text, bool expanded = false)
    {
        return m_tree->AddItem(parent, expanded, text, nullptr, 0);
    }
    static std::string Text(Item const* item)
    {
        return item && !item->cells.empty() && item->cells[0] ? item->cells[0]->GetText() : "-";
    }
    std::vector<std::string> Children(Item const* parent) const
    {
        std::vector<std::string> texts;
        for (int i = 0; i < m_tree->GetNumChildItems(parent); ++i)
            texts.push_back(Text(m_tree->GetItemByIndex(i, parent)));
        return texts;
    }
    static int RowY(int r) { return 10 + 20 * r + 10; }

    OwnedBitmap m_button;
    std::unique_ptr<TreeView> m_tree;
    TreeView::Level const* m_level1 { nullptr };
    TreeView::Level const* m_level2 { nullptr };
    TreeView::Level const* m_level3 { nullptr };
};

} // namespace

TEST_F(Tree, ExpandByButtonEnterAndDoubleClickAndRangeAfterCollapse)
{
    Item const* p = Add(nullptr, "P");
    Item const* c = Add(p, "C");
    Add(c, "C1");
    Add(c, "C2");
    Add(nullptr, "Q");
    Add(nullptr, "R");
    EXPECT_EQ(m_tree->GetNumVisibleRows(), 5);
    EXPECT_EQ(m_tree->GetNumRows(), 3);
    EXPECT_EQ(m_tree->GetSlider()->GetState(), XGUI_HIDDEN);
    EXPECT_NE(p->expandButton->GetState(), XGUI_HIDDEN);
    EXPECT_EQ(m_tree->GetItemByIndex(1, nullptr)->expandButton->GetState(), XGUI_HIDDEN) << "no children, no button";

    // The expand button of P (row 0) opens it and selects it.
    Move(15, RowY(0));
    Click(15, RowY(0));
    EXPECT_TRUE(p->expanded);
    EXPECT_EQ(m_tree->GetSelection(), p);
    EXPECT_EQ(m_tree->GetNumRows(), 4);
    // Enter on the selected C opens it.
    m_tree->SetSelection(c, true);
    Key(input::VK_RETURN);
    EXPECT_TRUE(c->expanded);
    EXPECT_EQ(m_tree->GetNumRows(), 6);
    EXPECT_NE(m_tree->GetSlider()->GetState(), XGUI_HIDDEN);
    int32_t min = 0;
    int32_t max = 0;
    int32_t page = 0;
    m_tree->GetSlider()->GetRange(min, max, page);
    EXPECT_EQ(std::make_pair(max, page), std::make_pair(5, 5));
    // Rows: P, C, C1, C2, Q, R: C2's cell is on row 3, indented twice.
    CControlBase const* c2 = m_tree->GetItemByIndex(1, c)->cells[0];
    EXPECT_EQ(std::make_pair(c2->GetX(), c2->GetY()), std::make_pair(10 + 32, 10 + 60));

    // Collapsing P hides C and its children; the range shrinks.
    Move(15, RowY(0));
    Click(15, RowY(0));
    EXPECT_FALSE(p->expanded);
    EXPECT_TRUE(c->expanded) << "descendants keep their flags";
    EXPECT_EQ(m_tree->GetNumRows(), 3);
    EXPECT_EQ(c2->GetState(), XGUI_HIDDEN);
    EXPECT_EQ(m_tree->GetSlider()->GetState(), XGUI_HIDDEN);
    CControlBase const* q = m_tree->GetItemByIndex(1, nullptr)->cells[0];
    EXPECT_EQ(q->GetY(), 10 + 20) << "the rows after P move up";

    // A double click on a clickable item toggles it; one click does not.
    StartClock();
    Item const* s = m_tree->AddClickableItem(nullptr, false, "S", nullptr, 0);
    ASSERT_TRUE(s);
    Add(s, "S1");
    Move(100, RowY(3));
    At(1000);
    Click(100, RowY(3));
    EXPECT_FALSE(s->expanded);
    At(1100);
    Click(100, RowY(3));
    EXPECT_TRUE(s->expanded);
    EXPECT_EQ(m_tree->GetSelection(), s);
}

TEST_F(Tree, UpAndDownMoveThroughTheShownItems)
{
    Item const* a = Add(nullptr, "A", true);
    Item const* a1 = Add(a, "A1");
    Item const* a2 = Add(a, "A2", true);
    Item const* a21 = Add(a2, "A21");
    Item const* b = Add(nullptr, "B");
    struct Step {
        Item const* from;
        uint32_t key;
        Item const* to;
    };
    Step const steps[] = {
        { a21, input::VK_DOWN, b }, // the last child's next is the ancestors' next sibling
        { a1, input::VK_UP, a }, // up from the first child: the parent
        { b, input::VK_UP, a2 }, // up below an expanded sibling: its last child, one level deep
        { a, input::VK_DOWN, a1 }, { a, input::VK_UP, a }, // nothing above the first item
        { b, input::VK_DOWN, b }, // nor below the last
    };
    for (Step const& step : steps) {
        SCOPED_TRACE(Text(step.from) + " " + std::to_string(step.key));
        m_tree->SetSelection(step.from, false);
        Key(step.key);
        EXPECT_EQ(m_tree->GetSelection(), step.to);
    }
    Notes(95);
    // The first selection of a tree sends nothing, later changes 15.
    TreeView fresh;
    fresh.Create(96, 220, 10, 100, 100, 20, 20, 20, 0);
    m_window.AddCntrl(&fresh, 0);
    fresh.CreateColumn(fresh.CreateLevel(nullptr, 0), 80);
    Item const* x = fresh.AddItem(nullptr, false, "X", nullptr, 0);
    Item const* y = fresh.AddItem(nullptr, false, "Y", nullptr, 0);
    fresh.SetSelection(x, false);
    EXPECT_EQ(Notes(96), std::vector<int32_t> {});
    fresh.SetSelection(y, false);
    EXPECT_EQ(Notes(96), (std::vector<int32_t> { 15 }));
    m_window.RemoveCntrl(&fresh);
}

TEST_F(Tree, RemovingASubtreeSelectsTheParentAndLevelsSortOnAdd)
{
    Item const* p = Add(nullptr, "P", true);
    m_tree->SetLevelSort(m_level1, 0, &StaticTextSort, true);
    for (char const* name : { "pear", "apple", "fig", "kiwi" })
        Add(p, name);
    EXPECT_EQ(Children(p), (std::vector<std::string> { "apple", "fig", "kiwi", "pear" }));
    m_tree->SetLevelSort(m_level1, 0, &StaticTextSort, false);
    Add(p, "grape");
    EXPECT_EQ(Children(p), (std::vector<std::string> { "pear", "kiwi", "grape", "fig", "apple" }));
    // Level 1 keeps the order of adding.
    Add(nullptr, "B");
    Add(nullptr, "A");
    EXPECT_EQ(Children(nullptr), (std::vector<std::string> { "P", "B", "A" }));

    Item const* kiwi = m_tree->GetItemByIndex(1, p);
    Item const* seed = Add(kiwi, "seed");
    m_tree->SetSelection(seed, true);
    Item* doomed = const_cast<Item*>(kiwi);
    Notes(95);
    m_tree->RemoveItem(doomed);
    EXPECT_EQ(doomed, nullptr);
    EXPECT_EQ(m_tree->GetSelection(), p);
    EXPECT_EQ(Children(p), (std::vector<std::string> { "pear", "grape", "fig", "apple" }));
    EXPECT_EQ(m_tree->GetItemParent(seed), nullptr) << "gone with its parent";
    // The seed goes first and passes the selection to kiwi, kiwi to P.
    EXPECT_EQ(Notes(95), (std::vector<int32_t> { 15, 15 }));
    Item* top = const_cast<Item*>(p);
    m_tree->RemoveItem(top);
    EXPECT_EQ(m_tree->GetSelection(), nullptr);
    EXPECT_EQ(m_tree->GetNumRows(), 2);

    // A text item needs a column on its level.
    TreeView bare;
    bare.Create(97, 0, 0, 100, 100, 20, 20, 20, 0);
    bare.CreateLevel(nullptr, 0);
    ox::log::CaptureSink sink;
    EXPECT_EQ(bare.AddItem(nullptr, false, "no column", nullptr, 0), nullptr);
    EXPECT_EQ(bare.AddClickableItem(nullptr, false, "no column", nullptr, 0), nullptr);
    EXPECT_EQ(sink.Lines().size(), 2u);
    EXPECT_EQ(bare.Create(98, 0, 0, 100, 100, 0, 20, 20, 0), 0) << "item height below 1";
}

TEST_F(Tree, AHeightAndSliderValueAtTheEndsOfTheRangeDoNotOverflow)
{
    // A fuzzed dialog gave a tree 2147483647 high with its slider far down:
    // the rows in view plus the slider's value overflowed.
    TreeView tree;
    ASSERT_EQ(tree.Create(95, 0, 0, 200, INT32_MAX, 1, 20, 20, 0), 1);
    TreeView::Level const* level = tree.CreateLevel(nullptr, 0);
    ASSERT_TRUE(level && tree.CreateColumn(level, 150));
    tree.GetSlider()->SetRange(0, INT32_MAX, 1);
    tree.GetSlider()->SetValue(INT32_MAX);
    ASSERT_TRUE(tree.AddItem(nullptr, false, "A", nullptr, 0));
    EXPECT_EQ(tree.GetNumVisibleRows(), INT32_MAX);
    EXPECT_LE(tree.GetSlider()->GetValue(), 0);
}

// A dialog may give a tree room for 2^31 rows of one pixel while it holds a
// few: those are laid out, scrolled and hit as in any tree, and the rest of
// the room costs nothing.
TEST_F(Tree, ARoomForTwoToTheThirtyOneRowsHoldingAFewLaysThemOutAndHitsThem)
{
    // The fixture's tree would take the keys.
    m_window.RemoveCntrl(m_tree.get());
    TreeView tall;
    ASSERT_EQ(tall.Create(96, 250, 0, 140, INT32_MAX, 1, 20, 20, 0), 1);
    m_window.AddCntrl(&tall, 0);
    TreeView::Level const* top = tall.CreateLevel(nullptr, 0);
    TreeView::Level const* below = tall.CreateLevel(top, 16);
    ASSERT_TRUE(tall.CreateColumn(top, 100) && tall.CreateColumn(below, 100));
    Item const* a = tall.AddItem(nullptr, true, "A", nullptr, 0);
    Item const* a1 = tall.AddItem(a, false, "A1", nullptr, 0);
    Item const* a2 = tall.AddItem(a, false, "A2", nullptr, 0);
    Item const* b = tall.AddItem(nullptr, false, "B", nullptr, 0);
    ASSERT_TRUE(a && a1 && a2 && b);
    EXPECT_EQ(tall.GetNumVisibleRows(), INT32_MAX);
    EXPECT_EQ(tall.GetNumRows(), 4);
    Frames();
    auto placed = [](Item const* item) {
        CControlBase const* cell = item->cells[0];
        return cell->GetState() == XGUI_HIDDEN ? std::make_pair(-1, -1) : std::make_pair(cell->GetX(), cell->GetY());
    };
    using Places = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ((Places { placed(a), placed(a1), placed(a2), placed(b) }),
        (Places { { 250, 0 }, { 266, 1 }, { 266, 2 }, { 250, 3 } }));

    // Row y is under the pointer at y.
    Move(300, 2);
    Click(300, 2);
    EXPECT_EQ(tall.GetSelection(), a2);
    Key(input::VK_DOWN);
    EXPECT_EQ(tall.GetSelection(), b);
    Key(input::VK_DOWN);
    EXPECT_EQ(tall.GetSelection(), b) << "nothing below the last item";

    // Collapsed, then scrolled by a row through the bar's notification.
    tall.SetSelection(a, true);
    Key(input::VK_RETURN);
    EXPECT_EQ(tall.GetNumRows(), 2);
    EXPECT_EQ((Places { placed(a), placed(a1), placed(a2), placed(b) }),
        (Places { { 250, 0 }, { -1, -1 }, { -1, -1 }, { 250, 1 } }));
    tall.GetSlider()->SetValue(1);
    Frames();
    EXPECT_EQ(tall.GetSlider()->GetValue(), 1);
    EXPECT_EQ((Places { placed(a), placed(b) }), (Places { { -1, -1 }, { 250, 0 } }));
    Move(300, 0);
    Click(300, 0);
    EXPECT_EQ(tall.GetSelection(), b);

    // Three rows scrolled by two: the point near the bottom lies 2^31 rows
    // down, past the rows held, so no item is hit.
    ASSERT_NE(tall.AddItem(nullptr, false, "C", nullptr, 0), nullptr);
    EXPECT_EQ(tall.GetNumRows(), 3);
    tall.GetSlider()->SetValue(2);
    Frames();
    ASSERT_EQ(tall.GetSlider()->GetValue(), 2);
    Notes(96);
    // The display carries 16-bit coordinates: the pointer goes to the tree
    // itself, moved there, pressed and released.
    for (intptr_t buttons : { 0, 1, 0 })
        tall.GuiMsgHandler(8, 300, INT32_MAX - 1, buttons, nullptr);
    EXPECT_EQ(tall.GetSelection(), b);
    EXPECT_EQ(Notes(96), (std::vector<int32_t> {}));
    m_window.RemoveCntrl(&tall);
}
