// The drop-down list box as a person uses it: a long list that needs its
// slider opened by a press anywhere on the box (the drop button's picture
// is mostly see-through), held and let go on an entry, the wheel, the keys,
// an open list lying over the controls below the box, and Tab past the box.
#include "resourcefixture.h"

#include "groundwork/gui/comboboxex.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/gui/dragbutton.h"
#include "groundwork/gui/sliderex.h"
#include "groundwork/resource/resdata.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace input = platform::windowinput;

struct Call {
    int32_t msg;
    int32_t window;
    intptr_t a;
    bool operator==(Call const&) const = default;
};
std::vector<Call> s_calls;

void RecordCall(int32_t msg, int32_t window, intptr_t a, intptr_t, void*) { s_calls.push_back({ msg, window, a }); }

bool Called(Call const& call) { return std::find(s_calls.begin(), s_calls.end(), call) != s_calls.end(); }

// A box at (10, 10), 100 x 20, 12 rows of 20 below it, a slider 12 wide
// with arrows of 20, 31 entries "1" .. "31"; a red button under the list
// and reaching out right of it.
std::string Document()
{
    std::string text = "{ = Defines\nIDD_W = 10\nIDC_A = 1\nIDC_B = 2\n}\n"
                       "{ = Bitmaps\n{ = drop.png\nDN = 0, 0, 20, 20\nDP = 20, 0, 20, 20\nDH = 40, 0, 20, 20\n"
                       "DD = 60, 0, 20, 20\n}\n}\n"
                       "{ = Window, IDD_W\nCreate = 0, 0, 0, 400, 400, 0\n"
                       "{ = ComboboxEx, IDC_A\nCreate = 10, 10, 100, 20, 250, 20, 12, 20, XKEY_NONE, 0\n"
                       "BackgroundColor = \"255 255 255 255\"\nBorder = 1, \"0 0 0 255\"\n"
                       "{ = Button\nFlags = CNTRL_HASBITMAP\nBitmap = DN, DP, DH, DD\n}\n";
    for (int i = 1; i <= 31; ++i)
        text += "Text = \"" + std::to_string(i) + "\"\n";
    text += "}\n{ = Button, IDC_B\nCreate = \"\", 10, 60, 200, 20\nBackgroundColor = \"255 0 0 255\"\n}\n}\n";
    return text;
}

class DropDown : public GuiResources {
protected:
    void SetUp() override
    {
        GuiResources::SetUp();
        if (IsSkipped())
            return;
        // The drop button's pictures: a 2 x 2 mark in the middle, the rest
        // see-through, as a chevron on a clear ground.
        Put("drop.png", Png(80, 20, [](int x, int y) {
            bool const mark = x % 20 >= 9 && x % 20 <= 10 && y >= 9 && y <= 10;
            return mark ? Rgba(40, 40, 40, 255) : Rgba(0, 0, 0, 0);
        }));
        Put("main.xrs", Document());
        ASSERT_EQ(m_res.Load("main.xrs"), 1);
        ASSERT_EQ(m_dialog.Create(&m_res, 10, &RecordCall, 0, nullptr), 1);
        m_box = dynamic_cast<CComboboxEx*>(m_dialog.GetCtrl(1));
        ASSERT_NE(m_box, nullptr);
        ASSERT_TRUE(m_box->NeedsSlider());
        ASSERT_EQ(m_box->GetSelectedIndex(), -1);
        s_calls.clear();
    }
    void TearDown() override
    {
        m_dialog.Destroy();
        GuiResources::TearDown();
    }
    // The y of the middle of the open list's row r.
    static int Row(int r) { return 30 + r * 20 + 10; }

    CResData m_res;
    CDialog m_dialog;
    CComboboxEx* m_box { nullptr };
};

TEST_F(DropDown, PressesOnTheBoxOrItsArrowOpenAndCloseAHeldPressPicksAnEntry)
{
    // A press on a see-through pixel of the arrow opens at once, held.
    Move(92, 12);
    Button(true, 92, 12);
    EXPECT_TRUE(m_box->IsOpen());
    Button(false, 92, 12);
    EXPECT_TRUE(m_box->IsOpen()) << "letting go on the box keeps the list";
    // A press on the box's text part closes it.
    Click(40, 20);
    EXPECT_FALSE(m_box->IsOpen());

    // Press on the box, hold, let go on the third row.
    Button(true, 40, 20);
    ASSERT_TRUE(m_box->IsOpen());
    Move(40, Row(2));
    Button(false, 40, Row(2));
    EXPECT_FALSE(m_box->IsOpen());
    EXPECT_EQ(m_box->GetSelectedIndex(), 2);
    Frames();
    EXPECT_TRUE(Called({ 15, 10, 1 }));

    // A press outside closes the list and goes on to what is there.
    Click(40, 20);
    ASSERT_TRUE(m_box->IsOpen());
    s_calls.clear();
    Move(150, 70);
    Click(150, 70);
    EXPECT_FALSE(m_box->IsOpen());
    Frames();
    EXPECT_TRUE(Called({ 2, 10, 2 })) << "the button beside the list is clicked";

    // A quick click, down and up within one frame, opens it as well.
    Move(40, 20);
    input::PushMouseButton(Window(), 1, true, 40, 20);
    input::PushMouseButton(Window(), 1, false, 40, 20);
    Frames(3);
    EXPECT_TRUE(m_box->IsOpen());
    Click(40, 20);
    ASSERT_FALSE(m_box->IsOpen());

    // Every message is ignored while the box is disabled.
    m_box->SetState(XGUI_DISABLED);
    Click(40, 20);
    EXPECT_FALSE(m_box->IsOpen());
}

TEST_F(DropDown, AnOpenListLiesOverTheControlsBelowAndShowsItsSlider)
{
    Frames();
    EXPECT_EQ(Pixel(40, 70), Rgba(255, 0, 0, 255)) << "the button under the closed box";
    Click(40, 20);
    ASSERT_TRUE(m_box->IsOpen());
    Render::Instance().InvalidateScreen();
    Frames();
    EXPECT_EQ(Pixel(40, 70), Rgba(255, 255, 255, 255)) << "the list's own background over the button";
    EXPECT_EQ(Pixel(10, 150), Rgba(0, 0, 0, 255)) << "the list's left border";
    EXPECT_EQ(Pixel(109, 150), Rgba(0, 0, 0, 255)) << "its right border";
    EXPECT_EQ(Pixel(60, 269), Rgba(0, 0, 0, 255)) << "its bottom border";
    // A plain slider: the thumb (at the top, below the arrow) is darker than
    // the track under it.
    SliderEx const* slider = m_box->GetSlider();
    ASSERT_EQ(slider->GetX(), 98);
    int const thumbY = slider->GetDragButton()->GetY() + 5;
    Rgba const thumb = Pixel(104, thumbY);
    Rgba const track = Pixel(104, 240);
    EXPECT_LT(thumb.r + 40, track.r) << "thumb " << int(thumb.r) << ", track " << int(track.r);
    EXPECT_LT(track.r, 255);

    // A click on the row over the button picks its entry; the button hears
    // nothing.
    Move(40, 70);
    Click(40, 70);
    EXPECT_EQ(m_box->GetSelectedIndex(), 2);
    Frames();
    EXPECT_FALSE(Called({ 2, 10, 2 }));
    EXPECT_FALSE(Called({ 1, 10, 2 }));

    // The slider's arrow, drawn plain, takes clicks: the list moves a row.
    Click(40, 20);
    ASSERT_TRUE(m_box->IsOpen());
    int32_t const top = m_box->FirstDrawnIndex();
    Move(104, 260);
    Click(104, 260);
    EXPECT_EQ(m_box->FirstDrawnIndex(), top + 1);
    EXPECT_TRUE(m_box->IsOpen());
}

TEST_F(DropDown, WheelAndKeysMoveAsAPersonExpects)
{
    Click(40, 20);
    ASSERT_TRUE(m_box->IsOpen());
    EXPECT_EQ(m_box->FirstDrawnIndex(), 0);
    input::PushMouseWheel(Window(), -1);
    Frames();
    EXPECT_EQ(m_box->FirstDrawnIndex(), 3) << "one notch towards the user, three rows down";
    input::PushMouseWheel(Window(), 1);
    Frames();
    EXPECT_EQ(m_box->FirstDrawnIndex(), 0);

    // Open: the keys move the marked entry, Enter takes it.
    Key(input::VK_DOWN);
    Key(input::VK_DOWN);
    EXPECT_EQ(m_box->GetMarkedIndex(), 1) << "from nothing to the first, then the second";
    EXPECT_EQ(m_box->GetSelectedIndex(), -1);
    Key(input::VK_RETURN);
    EXPECT_FALSE(m_box->IsOpen());
    EXPECT_EQ(m_box->GetSelectedIndex(), 1);

    // Escape leaves the selection as it was; F4 opens and closes.
    Key(input::VK_F1 + 3);
    ASSERT_TRUE(m_box->IsOpen());
    EXPECT_EQ(m_box->GetMarkedIndex(), 1);
    Key(input::VK_DOWN);
    Key(input::VK_ESCAPE);
    EXPECT_FALSE(m_box->IsOpen());
    EXPECT_EQ(m_box->GetSelectedIndex(), 1);

    // Closed: the keys move the selection itself, within the entries.
    struct Step {
        uint32_t key;
        int selected;
    } const steps[] = { { input::VK_DOWN, 2 }, { input::VK_UP, 1 }, { input::VK_END, 30 }, { input::VK_DOWN, 30 },
        { input::VK_NEXT, 30 }, { input::VK_HOME, 0 }, { input::VK_UP, 0 }, { input::VK_NEXT, 11 },
        { input::VK_PRIOR, 0 } };
    for (Step const& step : steps) {
        Key(step.key);
        EXPECT_EQ(m_box->GetSelectedIndex(), step.selected) << step.key;
    }
    EXPECT_FALSE(m_box->IsOpen());
    s_calls.clear();
    Key(input::VK_DOWN);
    Frames();
    EXPECT_TRUE(Called({ 15, 10, 1 })) << "a key's change is notified like a click's";

    // A marked entry below the rows scrolls the list to show it.
    Key(input::VK_F1 + 3);
    ASSERT_TRUE(m_box->IsOpen());
    Key(input::VK_END);
    EXPECT_EQ(m_box->GetMarkedIndex(), 30);
    EXPECT_EQ(m_box->FirstDrawnIndex(), 19);
    Key(input::VK_HOME);
    EXPECT_EQ(m_box->FirstDrawnIndex(), 0);
    Key(input::VK_RETURN);
    EXPECT_EQ(m_box->GetSelectedIndex(), 0);
}

// The box between two fields that Tab reaches; the red button follows the
// box in the window's list and lies under its open list.
class DropDownAmongFields : public DropDown {
protected:
    void SetUp() override
    {
        DropDown::SetUp();
        if (IsSkipped())
            return;
        m_box->SetFlag(CNTRL_TABSTOP);
        m_dialog.AddCntrlBefore(&m_before, m_box);
        m_dialog.AddCntrl(&m_after, 0);
    }
    int32_t Place(CControlBase const* control) const
    {
        for (int32_t i = 0; i < m_dialog.NumCntrls(); ++i)
            if (m_dialog.CntrlAt(i) == control)
                return i;
        return -1;
    }

    // Members, so that they outlive the dialog that lists them.
    Probe m_before { 5, 300, 10, 20, 20, CNTRL_TABSTOP };
    Probe m_after { 6, 300, 100, 20, 20, CNTRL_TABSTOP };
};

TEST_F(DropDownAmongFields, TabGoesOnFromTheBoxAsBeforeItsListWasOpened)
{
    int32_t const place = Place(m_box);
    m_dialog.SetFocus(&m_before);
    Key(input::VK_TAB);
    ASSERT_EQ(m_dialog.GetFocus(), m_box);
    Key(input::VK_TAB);
    ASSERT_EQ(m_dialog.GetFocus(), &m_after);

    struct Way {
        char const* name;
        std::function<void()> open;
        std::function<void()> close;
    } const ways[] = {
        { "a click on a row", [] { Click(40, 20); },
            [] {
                Move(40, Row(2));
                Click(40, Row(2));
            } },
        { "Enter", [] { Key(input::VK_F1 + 3); },
            [] {
                Key(input::VK_DOWN);
                Key(input::VK_RETURN);
            } },
        { "Escape", [] { Key(input::VK_F1 + 3); }, [] { Key(input::VK_ESCAPE); } },
        { "a click elsewhere", [] { Click(40, 20); },
            [] {
                Move(300, 300);
                Click(300, 300);
            } },
        { "the drop button's command", [this] { m_box->GuiMsgHandler(2, 10, 1 + 10003, 0, nullptr); },
            [this] { m_box->GuiMsgHandler(2, 10, 1 + 10003, 0, nullptr); } },
    };
    for (Way const& way : ways) {
        m_dialog.SetFocus(m_box);
        way.open();
        ASSERT_TRUE(m_box->IsOpen()) << way.name;
        EXPECT_EQ(Place(m_box), place) << way.name << ": the open box keeps its place";
        way.close();
        ASSERT_FALSE(m_box->IsOpen()) << way.name;
        EXPECT_EQ(Place(m_box), place) << way.name;
        ASSERT_EQ(m_dialog.GetFocus(), m_box) << way.name;
        Key(input::VK_TAB);
        EXPECT_EQ(m_dialog.GetFocus(), &m_after) << way.name;
    }

    // Tab on the open list closes it and goes on to the next field.
    m_dialog.SetFocus(m_box);
    Click(40, 20);
    ASSERT_TRUE(m_box->IsOpen());
    Key(input::VK_TAB);
    EXPECT_FALSE(m_box->IsOpen());
    EXPECT_EQ(m_dialog.GetFocus(), &m_after);
    Key(input::VK_TAB);
    Key(input::VK_TAB);
    EXPECT_EQ(m_dialog.GetFocus(), m_box) << "around from the last field to the first and on";

    // The window goes away with the list open.
    Click(40, 20);
    ASSERT_TRUE(m_box->IsOpen());
}

} // namespace
