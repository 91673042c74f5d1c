/*
 * Tests three dialog helpers, TabView, SimpleDialog and CSettings, on windows built from the small
 * resource texts below. TabView and CSettings replace a window's callback and later restore it, so
 * the tests read the registered function and user pointer back from the window manager. Events
 * that reach OwnCallback are collected in the shared list s_calls, which a test clears before the
 * clicks it wants to judge or gets cleared from its fixture's SetUp. The SimpleDialog tests follow
 * a window from Show until it is gone, which takes frames, because closing and removal are
 * separate steps.
 */
#include "dialogfixture.h"

#include "common/dialogs/settings.h"
#include "common/dialogs/simpledialog.h"
#include "common/dialogs/tabview.h"
#include "groundwork/gui/controlbase.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/gui/guivocabulary.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/msgcoord/message.h"
#include "groundwork/resource/resdata.h"

#include <algorithm>
#include <tuple>
#include <vector>

namespace {

// What the owner's own callback received: (event, window, control, fourth, user).
using Call = std::tuple<int32_t, int32_t, intptr_t, intptr_t, void*>;
// Lives at file level because the callback is a plain function without access to a fixture. It
// survives from test to test, so the fixtures that use it empty it in SetUp.
std::vector<Call> s_calls;

void OwnCallback(int32_t event, int32_t window, intptr_t a, intptr_t b, void* user)
{
    s_calls.emplace_back(event, window, a, b, user);
}
// Records nothing, so events of windows created with it stay out of s_calls. It also gives the
// tests a second function to tell apart from OwnCallback.
void OtherCallback(int32_t, int32_t, intptr_t, intptr_t, void*) { }

// An owner window 10 with three tab radio buttons in a group box (the second
// checked) and a plain button; page windows 20, 21 and 22.
std::string const kTabs = R"({ = Defines
IDD_OWNER = 10
IDD_PAGE1 = 20
IDD_PAGE2 = 21
IDD_PAGE3 = 22
IDC_GROUP = 1
IDC_TAB1 = 2
IDC_TAB2 = 3
IDC_TAB3 = 4
IDC_PLAIN = 5
}
{ = Window, IDD_OWNER
Create = 0, 0, 0, 400, 60, 0
{ = Groupbox, IDC_GROUP
Create = "", 0, 0, 400, 40, 0
{ = Radio, IDC_TAB1
Create = "One", 10, 10, 80, 20, 16, XKEY_NONE, 0
}
{ = Radio, IDC_TAB2
Create = "Two", 110, 10, 80, 20, 16, XKEY_NONE, 0
State = XGUI_CHECKED
}
{ = Radio, IDC_TAB3
Create = "Three", 210, 10, 80, 20, 16, XKEY_NONE, 0
}
}
{ = Button, IDC_PLAIN
Create = "Plain", 310, 40, 80, 20
}
}
{ = Window, IDD_PAGE1
Create = 0, 0, 100, 400, 200, 0
}
{ = Window, IDD_PAGE2
Create = 0, 0, 100, 400, 200, 0
}
{ = Window, IDD_PAGE3
Create = 0, 0, 100, 400, 200, 0
}
)";

class TabViewTest : public DialogFixture {
protected:
    void SetUp() override
    {
        // Has to run first: it makes the scratch folder current for Put and Load and creates the
        // manager the windows register with.
        DialogFixture::SetUp();
        s_calls.clear();
        Put("tabs.xrs", kTabs);
        ASSERT_EQ(m_res.Load("tabs.xrs"), 1);
        // OwnCallback with &m_ownUser is the pair a TabView must forward events to and put back at
        // its end.
        ASSERT_EQ(m_owner.Create(&m_res, 10, &OwnCallback, 0, &m_ownUser), 1);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(m_pages[i].Create(&m_res, 20 + i, &OtherCallback, 1, nullptr), 1);
    }
    void TearDown() override
    {
        // The windows go while the GUI is still running. A TabView is local to its test body, so
        // it has already given the callback back by now.
        for (CDialog& page : m_pages)
            page.Destroy();
        m_owner.Destroy();
        DialogFixture::TearDown();
    }
    // Pairs tab 2 with page window 20, tab 3 with 21 and tab 4 with 22. A failed ASSERT leaves
    // only this helper, and the test body goes on.
    void AddAll(TabView& view)
    {
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(view.AddTabView(2 + i, &m_pages[i]));
    }
    std::vector<bool> Shown() const
    {
        return { !m_pages[0].IsHidden(), !m_pages[1].IsHidden(), !m_pages[2].IsHidden() };
    }
    // Returns function and user pointer together because a takeover changes both; the right
    // function with the wrong pointer would act on the wrong object.
    std::pair<WindowCallback, void*> OwnerCallback()
    {
        WindowCallback callback = nullptr;
        void* user = nullptr;
        Manager().GetWindowCallback(10, callback, user);
        return { callback, user };
    }

    CResData m_res;
    int m_ownUser { 0 };
    CDialog m_owner;
    CDialog m_pages[3];
};

} // namespace

TEST_F(TabViewTest, TakesOverTheOwnersCallbackOnceAndGivesItBack)
{
    {
        // The inner scope makes both views run their destructors before the owner's callback is
        // checked again below.
        TabView first;
        ASSERT_TRUE(first.Init(&m_owner));
        EXPECT_EQ(OwnerCallback(), std::make_pair(WindowCallback(&TabView::winCallback), static_cast<void*>(&first)));
        TabView second;
        ox::log::CaptureSink sink;
        // winCallback is one function for every view, so finding it already registered, here with
        // the first view as user pointer, is what gets the second view refused.
        EXPECT_FALSE(second.Init(&m_owner));
        EXPECT_TRUE(sink.Contains("TabView::Init() - Callbacks are equal.")) << ::testing::PrintToString(sink.Lines());
        // The refused view gives nothing back on its way out.
    }
    EXPECT_EQ(OwnerCallback(), std::make_pair(WindowCallback(&OwnCallback), static_cast<void*>(&m_ownUser)));

    TabView unregistered;
    CDialog never;
    // `never` was not created, so there is no registered callback to take over. After the failed
    // Init even a proper page is turned down.
    EXPECT_FALSE(unregistered.Init(&never));
    EXPECT_FALSE(unregistered.AddTabView(2, &m_pages[0]));
}

TEST_F(TabViewTest, RefusesWhatIsNoTab)
{
    TabView view;
    ASSERT_TRUE(view.Init(&m_owner));
    struct Case {
        int32_t id;
        char const* logged;
    };
    // Control 5 is the plain button and 1 the group box: both exist but have the wrong type.
    // Control 99 does not exist, which is reported differently.
    Case const cases[] = {
        { 5, "TabView::AddTabView() - Tab controls can only be of type 'CTRLT_RADIOBTN'" },
        { 1, "TabView::AddTabView() - Tab controls can only be of type 'CTRLT_RADIOBTN'" },
        { 99, "TabView::AddTabView() - Tab control not found in owner window" },
    };
    for (Case const& c : cases) {
        ox::log::CaptureSink sink;
        EXPECT_FALSE(view.AddTabView(c.id, &m_pages[0])) << c.id;
        EXPECT_TRUE(sink.Contains(c.logged)) << ::testing::PrintToString(sink.Lines());
    }
    EXPECT_TRUE(view.AddTabView(2, &m_pages[0]));
    // Control 2 already has a page; a second one is refused and does not replace the first, so the
    // size stays 1.
    EXPECT_FALSE(view.AddTabView(2, &m_pages[1]));
    EXPECT_EQ(view.GetTabViewSize(), 1u);
}

TEST_F(TabViewTest, SelectsHidesAndShows)
{
    TabView view;
    ASSERT_TRUE(view.Init(&m_owner));
    AddAll(view);
    // The checked tab of the file is selected; adding shows nothing.
    EXPECT_EQ(view.Selected(), TabView::Selection(3, &m_pages[1]));
    EXPECT_EQ(Shown(), std::vector<bool>({ false, false, false }));

    // Control 5 exists in the owner window but was not added as a tab. The refusal must leave the
    // selection where it was.
    EXPECT_FALSE(view.Select(5));
    EXPECT_EQ(view.Selected(), TabView::Selection(3, &m_pages[1]));

    // Selecting from code must move the radio buttons too: 2 becomes checked and 3, checked by the
    // file, is cleared.
    ASSERT_TRUE(view.Select(2));
    Frames();
    EXPECT_EQ(Shown(), std::vector<bool>({ true, false, false }));
    EXPECT_EQ(m_owner.GetCtrl(2)->GetState(), XGUI_CHECKED);
    EXPECT_EQ(m_owner.GetCtrl(3)->GetState(), XGUI_UNCHECKED);

    // Hiding covers the owner and the current page but keeps the selection. Select(4) then changes
    // only what is remembered, so Show(true) brings up the third page and not the first, which was
    // visible before.
    view.Show(false);
    EXPECT_TRUE(m_owner.IsHidden());
    EXPECT_EQ(Shown(), std::vector<bool>({ false, false, false }));
    ASSERT_TRUE(view.Select(4));
    Frames();
    EXPECT_EQ(Shown(), std::vector<bool>({ false, false, false })) << "selected while hidden";
    view.Show(true);
    EXPECT_FALSE(m_owner.IsHidden());
    EXPECT_EQ(Shown(), std::vector<bool>({ false, false, true }));
}

TEST_F(TabViewTest, ClickedTabsSwitchPagesAndTheOwnerStillHearsEveryEvent)
{
    TabView view;
    ASSERT_TRUE(view.Init(&m_owner));
    AddAll(view);
    // Starting on the second tab makes both clicks below real changes. The list is cleared
    // afterwards to drop the events this selection caused.
    ASSERT_TRUE(view.Select(3));
    Frames();
    s_calls.clear();

    // The point lies in tab "One", which spans x 10 to 90 and y 10 to 30; x 220 below falls in
    // "Three", from 210 to 290.
    Click(20, 20);
    EXPECT_EQ(Shown(), std::vector<bool>({ true, false, false }));
    EXPECT_EQ(view.Selected(), TabView::Selection(2, &m_pages[0]));
    Click(220, 20);
    EXPECT_EQ(Shown(), std::vector<bool>({ false, false, true }));
    EXPECT_EQ(view.Selected(), TabView::Selection(4, &m_pages[2]));

    // Each tab event reached the owner's callback with its own user pointer
    // and the fourth argument as the control sent it.
    // (The group box tells every other radio button, checked or not.)
    std::vector<intptr_t> checked;
    int unchecked = 0;
    for (Call const& call : s_calls) {
        EXPECT_EQ(std::get<1>(call), 10);
        EXPECT_EQ(std::get<4>(call), &m_ownUser);
        EXPECT_NE(std::get<3>(call), 10) << "the fourth argument is passed on, not the window id";
        // Checked events must come once per click and in click order. Unchecked ones are only
        // counted, with a lower limit of one for each of the two clicks, as their exact number
        // depends on the group box.
        if (std::get<0>(call) == XGUI_CHECKED)
            checked.push_back(std::get<2>(call));
        unchecked += std::get<0>(call) == XGUI_UNCHECKED;
    }
    EXPECT_EQ(checked, std::vector<intptr_t>({ 2, 4 })) << ::testing::PrintToString(s_calls);
    EXPECT_GE(unchecked, 2);

    // The plain button's events pass through unchanged and switch nothing.
    s_calls.clear();
    // Inside the plain button, which spans x 310 to 390 and y 40 to 60.
    Click(350, 50);
    EXPECT_FALSE(s_calls.empty());
    EXPECT_EQ(Shown(), std::vector<bool>({ false, false, true }));
}

namespace {

std::string const kSimple = R"({ = Defines
IDD_NOTE = 200
IDC_OK = 1
IDC_TEXT = 2
}
{ = Window, IDD_NOTE
Create = 0, 100, 100, 200, 100, 0
{ = Static, IDC_TEXT
Create = "Note", 10, 10, 180, 20
}
{ = Button, IDC_OK
Create = "OK", 10, 50, 80, 24
}
}
)";

} // namespace

class SimpleDialogTest : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        Put("note.xrs", kSimple);
        ASSERT_EQ(m_res.Load("note.xrs"), 1);
    }
    // Frames until the dialog is removed, at most about a second.
    static bool WaitGone(SimpleDialog& dialog)
    {
        // Stops as soon as GetDialog returns null, so a dialog that is already gone costs no
        // frame. The final check tells removal from running out of frames.
        for (int i = 0; i < 100 && dialog.GetDialog(); ++i)
            Frames(1);
        return dialog.GetDialog() == nullptr;
    }
    // Looks at the manager, not the dialog object: the window can be unregistered while GetDialog
    // still returns the dialog.
    static bool Registered() { return Manager().GetWindow(200) != nullptr; }

    CResData m_res;
};

TEST_F(SimpleDialogTest, OneAtATimeAndAReleasedControlClosesIt)
{
    SimpleDialog dialog;
    {
        ox::log::CaptureSink sink;
        // Refused before anything is built, so the Show below still works. A window that fails
        // while being built is different, as the last SimpleDialog test shows.
        EXPECT_FALSE(dialog.Show(nullptr, 200));
        EXPECT_TRUE(sink.Contains("SimpleDialog::Show no resdata or windowname given"));
    }
    ASSERT_TRUE(dialog.Show(&m_res, 200));
    EXPECT_TRUE(Registered());
    EXPECT_EQ(dialog.GetWindowId(), 200);
    {
        ox::log::CaptureSink sink;
        EXPECT_FALSE(dialog.Show(&m_res, 200));
        EXPECT_TRUE(sink.Contains("SimpleDialog::Show A dialog is already showing"));
    }
    // The window sits at 100, 100 and its button at 10, 50 with size 80 by 24, so the button
    // covers x 110 to 190 and y 150 to 174, and this is its centre.
    Click(150, 162);
    ASSERT_TRUE(WaitGone(dialog));
    EXPECT_FALSE(Registered());
    EXPECT_EQ(dialog.GetWindowId(), -1);
    // Once the old dialog is removed, the same object can show again. This one is left open, so
    // the destructor also runs with a dialog up.
    EXPECT_TRUE(dialog.Show(&m_res, 200));
}

TEST_F(SimpleDialogTest, ThePracticeOkClosesItOnlyFromInsideTheProcess)
{
    SimpleDialog dialog;
    ASSERT_TRUE(dialog.Show(&m_res, 200));
    msgcoord::Message outside("PracticeDialogue.Button.OK");
    // The name is the one that closes the dialog; only the origin differs. Five frames give the
    // message ample time to be processed before the window is checked.
    outside.SetOrigin(msgcoord::Message::Origin::Outside);
    msgcoord::Coordinator::Instance().SendAsync(outside);
    Frames(5);
    EXPECT_TRUE(Registered());
    ASSERT_NE(dialog.GetDialog(), nullptr);

    // Without SetOrigin the message counts as coming from inside. One frame is enough to
    // unregister the window, since the queue is processed at its start, but the dialog itself may
    // need more, hence WaitGone.
    msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("PracticeDialogue.Button.OK"));
    Frames(1);
    EXPECT_FALSE(Registered());
    ASSERT_TRUE(WaitGone(dialog));
    EXPECT_TRUE(dialog.Show(&m_res, 200));
}

TEST_F(SimpleDialogTest, AWindowThatFailsToBuildBlocksLaterShows)
{
    SimpleDialog dialog;
    ox::log::CaptureSink sink;
    // The resource file defines no window 999. The failed attempt still counts as a dialog
    // showing, so the next Show is refused although window 200 exists.
    EXPECT_FALSE(dialog.Show(&m_res, 999));
    EXPECT_TRUE(sink.Contains("SimpleDialog::Show Unable to create the dialog window"));
    EXPECT_FALSE(dialog.Show(&m_res, 200));
    EXPECT_TRUE(sink.Contains("SimpleDialog::Show A dialog is already showing"));
}

namespace {

// The page the settings extend, with a description text.
std::string const kPage = R"({ = Defines
IDD_OPTIONS = 300
IDC_DESC = 1
}
{ = Window, IDD_OPTIONS
Create = 0, 0, 0, 400, 300, 0
{ = Static, IDC_DESC
Create = "", 10, 250, 380, 20
}
}
)";

// The checkboxes stand in a Data chunk and not in a window, so they reach a page only when a test
// gets them through GetControl and adds them.
std::string const kSettings = R"({ = Defines
IDC_SOUND = 11
IDC_MUSIC = 12
IDC_FAST = 13
IDC_HINTS = 14
}
{ = Data
SETTINGSPOS = 10, 20
GROUPOFFSET = 0, 30
OPTIONSOFFSET = 5, 25
DESCOFFSET = 10, 250
LABELOFFSET = 2, 3
; A comment between the controls.
{ = Checkbox, IDC_SOUND
Create = "Sound", 10, 10, 100, 20, 16
}
{ = Checkbox, IDC_MUSIC
Create = "Music", 10, 40, 100, 20, 16
}
{ = Checkbox, IDC_FAST
Create = "Fast", 10, 70, 100, 20, 16
}
{ = Checkbox, IDC_HINTS
Create = "Hints", 10, 100, 100, 20, 16
}
}
)";

class SettingsTest : public DialogFixture {
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        s_calls.clear();
        Put("page.xrs", kPage);
        Put("settings.xrs", kSettings);
        // Holds a position and none of the offsets, to show what GetSettingsPosition returns for
        // entries that are absent.
        Put("position.xrs", "{ = Data\nSETTINGSPOS = 7, 8\n}\n");
        ASSERT_EQ(m_res.Load("page.xrs"), 1);
        // OtherCallback with &m_pageUser is the pair that must be back in place once the settings
        // let go of the page.
        ASSERT_EQ(m_page.Create(&m_res, 300, &OtherCallback, 0, &m_pageUser), 1);
    }
    void TearDown() override
    {
        m_page.Destroy();
        DialogFixture::TearDown();
    }
    std::pair<WindowCallback, void*> PageCallback()
    {
        WindowCallback callback = nullptr;
        void* user = nullptr;
        Manager().GetWindowCallback(300, callback, user);
        return { callback, user };
    }
    // An option built from the settings file, added to `group`.
    static COptionItem* Option(CSettings& settings, CSettingsGroup& group, char const* name, char const* text)
    {
        std::unique_ptr<CControlBase> control = settings.GetControl("checkbox", name);
        if (!control)
            return nullptr;
        // Read before the control is moved into the TGuiCtrl, because `control` is null after
        // that.
        int32_t const id = control->GetID();
        auto* item = new COptionItem;
        item->Create(std::make_unique<TGuiCtrl>(GUICTRL_CHECKBOX, id, std::move(control)), text);
        // The item is created with new and not deleted here; the returned pointer is for use while
        // the group still has the item.
        group.AddOptionItem(item);
        return item;
    }

    CResData m_res;
    int m_pageUser { 0 };
    CDialog m_page;
};

} // namespace

TEST_F(SettingsTest, TakesOverThePageCallbackAndGivesItBack)
{
    {
        CSettings settings;
        ASSERT_EQ(settings.CreateSettings(&m_page, "settings.xrs", &OwnCallback), 1);
        // The callback is the one passed in, but the user pointer is now the settings object, so
        // the callback can reach it.
        EXPECT_EQ(PageCallback(), std::make_pair(WindowCallback(&OwnCallback), static_cast<void*>(&settings)));
        {
            ox::log::CaptureSink sink;
            // OwnCallback is already registered for the page. The refusal must not disturb the
            // first takeover, as DestroySettings still has to restore the page's original pair.
            EXPECT_EQ(settings.CreateSettings(&m_page, "settings.xrs", &OwnCallback), 0);
            EXPECT_TRUE(sink.Contains("CSettings::CreateSettings() - Callbacks are equal."));
        }
        settings.DestroySettings();
        EXPECT_EQ(PageCallback(), std::make_pair(WindowCallback(&OtherCallback), static_cast<void*>(&m_pageUser)));
        // Taken over again and given back by the destructor.
        ASSERT_EQ(settings.CreateSettings(&m_page, "settings.xrs", &OwnCallback), 1);
    }
    EXPECT_EQ(PageCallback(), std::make_pair(WindowCallback(&OtherCallback), static_cast<void*>(&m_pageUser)));

    struct Case {
        CDialog* dialog;
        char const* file;
        char const* logged;
    };
    CDialog unregistered;
    Case const cases[] = {
        { &unregistered, "settings.xrs", "CSettings::CreateSettings() - Failed to find dialog callback!" },
        { &m_page, "missing.xrs", "CSettings::CreateSettings() - Failed to load resource file" },
    };
    // A new CSettings per case keeps one failure from influencing the next. The unregistered
    // dialog has no callback to find, and the other case has a proper page but no file.
    for (Case const& c : cases) {
        CSettings settings;
        ox::log::CaptureSink sink;
        EXPECT_EQ(settings.CreateSettings(c.dialog, c.file, &OwnCallback), 0);
        EXPECT_TRUE(sink.Contains(c.logged)) << ::testing::PrintToString(sink.Lines());
    }
    // A page whose own user pointer is null is given back too.
    m_page.Destroy();
    // A null user pointer is a legal value, so it must not be taken to mean that there is nothing
    // to give back.
    ASSERT_EQ(m_page.Create(&m_res, 300, &OtherCallback, 0, nullptr), 1);
    {
        CSettings settings;
        ASSERT_EQ(settings.CreateSettings(&m_page, "settings.xrs", &OwnCallback), 1);
    }
    EXPECT_EQ(PageCallback(), std::make_pair(WindowCallback(&OtherCallback), static_cast<void*>(nullptr)));
}

TEST_F(SettingsTest, ReadsThePositionsOfTheDataChunk)
{
    CSettings settings;
    CSettings::TSettingsCoords coords {};
    {
        ox::log::CaptureSink sink;
        // No resource file is loaded before CreateSettings, so there is no chunk to read and the
        // call returns 0.
        EXPECT_EQ(settings.GetSettingsPosition(coords), 0);
        EXPECT_TRUE(sink.Contains("CSettings::GetSettingsPosition - Failed to enter datachunk!"));
    }
    ASSERT_EQ(settings.CreateSettings(&m_page, "settings.xrs", &OwnCallback), 1);
    ASSERT_EQ(settings.GetSettingsPosition(coords), 1);
    // Each entry is an x, y pair, and for some only one half is compared: 30 is the y of
    // GROUPOFFSET, 5 the x of OPTIONSOFFSET and 250 the y of DESCOFFSET.
    EXPECT_EQ(std::make_tuple(coords.settingsX, coords.settingsY, coords.groupY, coords.optionsX, coords.descY,
                  coords.labelX, coords.labelY),
        std::make_tuple(10, 20, 30, 5, 250, 2, 3));
    settings.DestroySettings();

    ASSERT_EQ(settings.CreateSettings(&m_page, "position.xrs", &OwnCallback), 1);
    // `coords` still holds the offsets of the first file, and groupX, which was 0 there, is set to
    // 99. The zeros below therefore prove that absent entries are written as 0 and not left alone.
    coords.groupX = 99;
    ASSERT_EQ(settings.GetSettingsPosition(coords), 1);
    EXPECT_EQ(std::make_tuple(coords.settingsX, coords.settingsY), std::make_tuple(7, 8));
    EXPECT_EQ(std::make_tuple(coords.groupX, coords.groupY, coords.optionsX, coords.optionsY, coords.descX,
                  coords.descY, coords.labelX, coords.labelY),
        std::make_tuple(0, 0, 0, 0, 0, 0, 0, 0));
}

TEST_F(SettingsTest, BuildsOptionsListsTheCheckedOnesAndShowsTheirDescriptions)
{
    // Being local, it is destroyed before TearDown destroys the page, so its options can leave a
    // page that still exists.
    CSettings settings;
    {
        ox::log::CaptureSink sink;
        EXPECT_EQ(settings.GetControl("Checkbox", "IDC_SOUND"), nullptr);
        EXPECT_TRUE(sink.Contains("CSettings::GetControl - No resdata object!"));
    }
    ASSERT_EQ(settings.CreateSettings(&m_page, "settings.xrs", &OwnCallback), 1);
    EXPECT_EQ(settings.GetControl("Button", "IDC_SOUND"), nullptr) << "the type must match";
    EXPECT_EQ(settings.GetControl("Checkbox", "IDC_NONE"), nullptr);

    // The 7 is the id by which GetOptionsGroup finds the group again. The test hands the group to
    // the settings and does not delete it.
    auto* group = new CSettingsGroup(7);
    ASSERT_TRUE(settings.AddOptionsGroup(group));
    EXPECT_EQ(settings.GetOptionsGroup(7), group);
    EXPECT_EQ(settings.GetOptionsGroup(8), nullptr);
    // Names and types without regard to case.
    COptionItem* sound = Option(settings, *group, "idc_sound", "Plays the table sounds");
    COptionItem* music = Option(settings, *group, "IDC_MUSIC", "Plays music");
    COptionItem* fast = Option(settings, *group, "Idc_Fast", "Deals faster");
    COptionItem* hints = Option(settings, *group, "IDC_HINTS", "Shows hints");
    ASSERT_TRUE(sound && music && fast && hints);
    // The 11 comes from the file's Defines, so the name was resolved to its id even in lower case.
    EXPECT_EQ(sound->GetCtrl()->GetID(), 11);
    // The game lists its options in its own page.
    for (COptionItem* item : group->GetOptionItems())
        m_page.AddCntrl(item->GetCtrl(), 0);

    // Option 14 is checked before 11, yet GetSelected must list 11 first: the result follows the
    // order in the group. The id 99 belongs to no option and changes nothing.
    group->ChangeOptionState(14, XGUI_CHECKED);
    group->ChangeOptionState(11, XGUI_CHECKED);
    group->ChangeOptionState(99, XGUI_CHECKED);
    EXPECT_EQ(group->GetOptionItem(13), fast);
    EXPECT_EQ(group->GetOptionItem(99), nullptr);
    BList<COptionItem> checked;
    group->GetSelected(checked, XGUI_CHECKED);
    ASSERT_EQ(checked.GetCount(), 2u);
    EXPECT_EQ(checked.Get(0), sound);
    EXPECT_EQ(checked.Get(1), hints);
    EXPECT_EQ(sound->IsSelected(), 1);
    EXPECT_EQ(music->IsSelected(), 0);

    // Without a description control nothing is shown.
    settings.ShowDescText(music);
    EXPECT_EQ(settings.GetShownDescriptionId(), -1);
    TGuiCtrl* desc = m_page.GetGuiCtrl(1);
    ASSERT_NE(desc, nullptr);
    settings.SetDescriptionControl(desc);
    settings.ShowDescText(music);
    // Showing a description sets the text, makes the control visible through XGUI_RELEASED and
    // remembers the option's id, 12 for music. Hiding sets XGUI_HIDDEN and resets the id to -1.
    EXPECT_EQ(desc->control->GetText(), "Plays music");
    EXPECT_EQ(desc->control->GetState(), XGUI_RELEASED);
    EXPECT_EQ(settings.GetShownDescriptionId(), 12);
    settings.HideDescText();
    EXPECT_EQ(desc->control->GetState(), XGUI_HIDDEN);
    EXPECT_EQ(settings.GetShownDescriptionId(), -1);
    // The page is drawn with the options in it, then the settings take them
    // out of it as they go.
    Frames();
}

TEST_F(SettingsTest, PageEventsReachTheGivenCallbackWithTheSettings)
{
    CSettings settings;
    ASSERT_EQ(settings.CreateSettings(&m_page, "settings.xrs", &OwnCallback), 1);
    std::unique_ptr<CControlBase> box = settings.GetControl("Checkbox", "IDC_SOUND");
    ASSERT_NE(box, nullptr);
    // The page gets only a raw pointer while `box` keeps ownership, so the control has to be
    // removed again before `box` is destroyed.
    m_page.AddCntrl(box.get(), 0);
    Click(20, 20);
    m_page.RemoveCntrl(box.get());
    // A click can cause several events, so the first one from control 11 is looked up instead of
    // expecting a fixed position in the list.
    auto const click = std::find_if(
        s_calls.begin(), s_calls.end(), [](Call const& call) { return std::get<2>(call) == 11; });
    ASSERT_NE(click, s_calls.end()) << ::testing::PrintToString(s_calls);
    EXPECT_EQ(std::get<1>(*click), 300);
    EXPECT_EQ(std::get<4>(*click), &settings);
}
