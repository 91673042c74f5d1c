/*
 * Fills in the registration form of PlayerInfoView, submits it and compares the result with what
 * the fake services recorded. The submission tests share one path: Make builds and shows a view,
 * FillValid enters a form that passes, the test changes something, and Submit clicks NEXT and
 * ticks. An accepted form ends in a create request whose answer is posted as a message; a refused
 * one ends in a message box. Settings live in m_services, so a test sets them before Make unless
 * it wants to show a later change.
 */
#include "installer/presentation/playerinfoview.h"

#include "viewfixture.h"

#include "groundwork/gui/comboboxex.h"
#include "groundwork/gui/edit.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/testing/bmpfile.h"

using namespace viewtest;
using installer::PlayerInfoView;

namespace {

// Both ends are included and the indexes count from 0: with Entries(1, 31), index 4 reads "5".
std::string Entries(int first, int last)
{
    std::string text;
    for (int i = first; i <= last; ++i)
        text += "        Text = \"" + std::to_string(i) + "\"\n";
    return text;
}

std::string List(int id, std::string const& entries = "")
{
    return "    { = ComboboxEx, IDC_" + std::to_string(id)
        + "\n        Create = 10, 10, 200, 20, 200, 20, 12, 20, XKEY_NONE, 0\n" + entries + "    }\n";
}

// A 24-bit picture whose columns of `width / columns` pixels and two rows
// each have a colour of their own.
std::string Avatars(int columns, int width, int height)
{
    // With 3 columns and a width of 30, x / 10 gives columns 0 to 2, and the third colour value
    // becomes 0, 40 or 80; the second is 0 in one half of the height and 200 in the other. The
    // product fits uint8_t up to column 6, and width must not be smaller than columns, or the
    // inner division gives 0 as divisor.
    return BmpFile(width, height, [=](int x, int y) {
        return BmpRgb { 90, uint8_t(y < height / 2 ? 0 : 200), uint8_t(x / (width / columns) * 40) };
    });
}

std::string FormWindow(bool withBirthMonth = true)
{
    std::string controls = EditBox(6002) + EditBox(6003) + EditBox(6004) + List(6005, Entries(1, 31))
        + (withBirthMonth ? List(6007, Entries(1, 12)) : "") + EditBox(6010) + RadioGroup(6011, { 6012, 6013 })
        + EditBox(6014) + EditBox(6015) + EditBox(6016) + EditBox(6017) + EditBox(6018) + EditBox(6019) + List(6020) + EditBox(6022)
        + EditBox(6023) + Checkbox(6024) + EditBox(6025) + Static(6027) + Static(6028) + Static(6030) + Button(6031)
        + Button(6032) + Static(6033) + EditBox(6034, 4) + EditBox(6035, 4) + EditBox(6036, 4) + Checkbox(6040)
        + Button(6041) + Static(6043) + Static(6044) + Button(6100) + Button(6101);
    return Window(6000, controls);
}

// The members are public because the case table holds lambdas that take a PlayerInfo& and call
// Set, Dialog and Services through it; protected access through such a base reference would not
// compile.
class PlayerInfo : public ViewFixture {
public:
    void SetUp() override
    {
        ViewFixture::SetUp();
        Put(PlayerInfoView::kFile, FormWindow());
        // Email needs an @, PromoCode a leading P, and PromoCodeValidation the word PROMO followed
        // by digits up to the end. The two promo rules differ: "PCAMPAIGN" meets the first and not
        // the second.
        Put(PlayerInfoView::kRulesFile,
            "{ = Rulesets\n  { = String, Email\n    RegExp = \"@\"\n  }\n  { = String, PromoCode\n"
            "    RegExp = \"^P\"\n  }\n  { = String, PromoCodeValidation\n    RegExp = \"^PROMO[0-9]+$\"\n  }\n}\n");
        Put("avatars.bmp", Avatars(3, 30, 20));
        m_services.settings.avatarFilename = "avatars.bmp";
        m_services.settings.avatarCount = 3;
        m_services.countries = { { "Finland", "FI" }, { "United States", "US" } };
        m_services.password = "secret";
        m_services.keyCode = "KEYCODE";
        SetString("CONST_PLAYERINFO_ERROR_TITLE", "Registration");
        SetString("CONST_PLAYERINFO_UNABLE_TO_CREATE_PLAYER_UNKNOWN_ERROR", "Unknown error");
    }
    // The view's avatar clips go back to the bitmap manager before the GUI ends.
    void TearDown() override
    {
        m_view.reset();
        ViewFixture::TearDown();
    }
    void Make()
    {
        // Cleared before the view is made, so Box(0) means a box of the new view, not of an
        // earlier row.
        m_services.boxes.clear();
        m_view = std::make_unique<PlayerInfoView>(m_services);
        ASSERT_TRUE(m_view->Init());
        ASSERT_TRUE(m_view->Show(true));
    }
    CDialog& Dialog() { return m_view->GetDialog(); }
    FakeServices& Services() { return m_services; }
    void Set(int id, std::string const& text) { Dialog().GetCtrl(id)->SetText(text); }
    // A form that passes every check.
    void FillValid()
    {
        Set(6002, "Anna");
        Set(6004, "Berg");
        Set(6014, "Main Street 1");
        Set(6017, "Oulu");
        Set(6018, "90100");
        // Selections are indexes counted from 0: 4 is day 5, and the 5 below is month 6.
        Dialog().GetCtrl(6005)->SetSelected(4);
        if (CControlBase* month = Dialog().GetCtrl(6007))
            month->SetSelected(5);
        Set(6010, "1990");
        Dialog().GetCtrl(6020)->SetSelected(0);
        Set(6022, "+358 1");
        Set(6023, "anna@example.org");
        Set(6025, "Annie");
    }
    // The type is the kind of event. The tests send 2 for a button, 0 after typing in an edit
    // field, 6 for a box or radio button switched on and 7 for a box switched off.
    void Click(int control, int type = 2) { PlayerInfoView::DialogCallback(type, 6000, control, 0, m_view.get()); }
    // Returns what Tick returns, which is true for a refused form as well; false is expected when
    // a control the form needs is missing.
    bool Submit()
    {
        Click(6100);
        return m_view->Tick();
    }
    std::vector<std::string> ShownTexts()
    {
        std::vector<std::string> texts;
        for (auto const& shown : m_services.Box(0).shown)
            texts.push_back(shown.text);
        return texts;
    }

    std::unique_ptr<PlayerInfoView> m_view;
};

} // namespace

TEST_F(PlayerInfo, TheFieldsAreCheckedInOrder)
{
    struct Case {
        char const* title;
        std::function<void(PlayerInfo&)> change;
        char const* refusal; // null: the account is asked for
    };
    // FillValid alone passes, so a refusal comes from the change in its row. 1890 is the first
    // year accepted. The nickname needs two characters, not bytes: C3 A9 is two bytes but one
    // UTF-8 character and is refused. "SeCrEt" shows that the comparison with the stored password
    // ignores case.
    Case const cases[] = {
        { "a valid form", [](PlayerInfo&) {}, nullptr },
        { "an unknown country comes before every other check",
            [](PlayerInfo& t) {
                // The first name is blanked too; if that check ran first, its refusal would show
                // instead of the one for the country.
                t.Set(6002, "");
                auto* list = dynamic_cast<CComboboxEx*>(t.Dialog().GetCtrl(6020));
                // The services know two countries, at 0 and 1, so this entry lands at 2 and has no
                // country code behind it.
                list->Add("Atlantis");
                list->SetSelected(2);
            },
            "CONST_PLAYERINFO_NO_COUNTRY" },
        { "a blank first name", [](PlayerInfo& t) { t.Set(6002, " \t"); }, "CONST_PLAYERINFO_NO_FIRSTNAME" },
        { "no zip", [](PlayerInfo& t) { t.Set(6018, ""); }, "CONST_PLAYERINFO_NO_ZIP" },
        { "no state in the US",
            [](PlayerInfo& t) { t.Dialog().GetCtrl(6020)->SetSelected(1); }, "CONST_PLAYERINFO_NO_STATE" },
        { "a state in the US",
            [](PlayerInfo& t) {
                t.Dialog().GetCtrl(6020)->SetSelected(1);
                t.Set(6019, "Ohio");
            },
            nullptr },
        { "1889", [](PlayerInfo& t) { t.Set(6010, "1889"); }, "CONST_PLAYERINFO_INVALID_BIRTHDATE" },
        { "1890", [](PlayerInfo& t) { t.Set(6010, "1890"); }, nullptr },
        { "the 31st of February",
            [](PlayerInfo& t) {
                // Index 30 is the 31st and index 1 is February: both exist in their lists, so just
                // the combination is wrong.
                t.Dialog().GetCtrl(6005)->SetSelected(30);
                t.Dialog().GetCtrl(6007)->SetSelected(1);
            },
            "CONST_PLAYERINFO_INVALID_BIRTHDATE" },
        { "a year that is no number", [](PlayerInfo& t) { t.Set(6010, "nineteen"); },
            "CONST_PLAYERINFO_INVALID_BIRTHDATE" },
        { "1889 while logged in",
            [](PlayerInfo& t) {
                t.Set(6010, "1889");
                t.Services().loggedIn = true;
            },
            nullptr },
        { "no phone", [](PlayerInfo& t) { t.Set(6022, ""); }, "CONST_PLAYERINFO_NO_PHONE" },
        { "an e-mail the rule refuses", [](PlayerInfo& t) { t.Set(6023, "anna"); },
            "CONST_PLAYERINFO_INVALID_FORMAT_EMAIL" },
        { "a nickname of one non-ASCII character", [](PlayerInfo& t) { t.Set(6025, "\xC3\xA9"); },
            "CONST_PLAYERINFO_NOT_LONG_ENOUGH_NICKNAME" },
        { "two characters", [](PlayerInfo& t) { t.Set(6025, "\xC3\xA9\xC3\xA9"); }, nullptr },
        { "the password as nickname", [](PlayerInfo& t) { t.Set(6025, "SeCrEt"); },
            "CONST_PLAYERINFO_ERROR_SAME_NICKNAME_PASSWORD" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        m_services.loggedIn = false;
        m_services.creates = 0;
        Make();
        FillValid();
        c.change(*this);
        EXPECT_TRUE(Submit());
        if (c.refusal) {
            EXPECT_EQ(ShownTexts(), std::vector<std::string> { c.refusal });
            EXPECT_EQ(m_services.creates, 0);
        } else {
            EXPECT_TRUE(ShownTexts().empty());
            EXPECT_EQ(m_services.creates, 1);
            EXPECT_EQ(Dialog().GetCtrl(6100)->GetState(), 4) << "NEXT off while the server works";
            EXPECT_EQ(m_services.campaign, "KEYCODE");
        }
    }
    // A refused row does not touch details, so these values come from the row with the
    // two-character nickname, not from the last row.
    EXPECT_EQ(m_services.details.name, "Anna");
    EXPECT_EQ(m_services.details.birthDate.day, 5);
    EXPECT_EQ(m_services.details.birthDate.month, 6);
    EXPECT_EQ(m_services.details.country, "FI");
    EXPECT_EQ(m_services.details.nickname, "\xC3\xA9\xC3\xA9") << "the last form that passed";
}

TEST_F(PlayerInfo, TheServersAnswers)
{
    // The two codes pick a different name for the text: 24101 shows the user name "anna", 24613
    // the nickname "Annie" from the form. A code without a text and a missing argument both give
    // the unknown error.
    m_services.errorTexts = { { 24101, "taken" }, { 24613, "nick taken" } };
    m_services.username = "anna";
    m_services.settings.useLoginSaveUsername = true;
    m_services.settings.useLoginSavePassword = true;
    struct Case {
        char const* message;
        std::vector<std::string> arguments;
        char const* shown; // null: success
    };
    Case const cases[] = {
        { "Player.CreateReal.Failed", { "24101" }, "taken:anna:77" },
        { "Player.CreateReal.Failed", { "24613" }, "nick taken:Annie:77" },
        { "Player.CreateReal.Failed", { "99" }, "Unknown error" },
        { "Player.CreateReal.Failed", {}, "Unknown error" },
        { "Player.CreateReal.Success", {}, nullptr },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.shown ? c.shown : "success");
        Make();
        FillValid();
        ASSERT_TRUE(Submit());
        Post(c.message, c.arguments);
        EXPECT_EQ(m_view->IsNextPressed(), c.shown == nullptr);
        if (c.shown) {
            EXPECT_EQ(ShownTexts(), std::vector<std::string> { c.shown });
            EXPECT_EQ(Dialog().GetCtrl(6100)->GetState(), 2);
        }
    }
    EXPECT_EQ(m_services.storedUsername, "anna") << "the user name only: the password is never stored";

    // A request that cannot be sent is no broken dialog: Tick stays true and the failure goes out
    // as the message UnableToConnect. Pump is needed before looking for it.
    m_services.requestResult = false;
    Make();
    FillValid();
    Messages messages;
    ox::log::CaptureSink sink;
    EXPECT_TRUE(Submit());
    Pump();
    EXPECT_TRUE(messages.Has("UnableToConnect"));
    EXPECT_TRUE(sink.Contains("Tick: Unable to create player."));
}

TEST_F(PlayerInfo, ThePromotionalCode)
{
    m_services.settings.showPromotionalCodeField = true;
    Make();
    EXPECT_EQ(Dialog().GetCtrl(6033)->GetState(), 2) << "no campaign code: the field applies";

    // A valid code becomes the campaign and the key code.
    FillValid();
    // The parts are trimmed and joined: " PRO ", "MO1" and "2" become PROMO12, which
    // PromoCodeValidation accepts.
    Set(6034, " PRO ");
    Set(6035, "MO1");
    Set(6036, "2");
    ASSERT_TRUE(Submit());
    EXPECT_EQ(m_services.campaign, "PROMO12");
    EXPECT_EQ(m_services.keyCode, "PROMO12");

    // A refused one asks; NO keeps the form, YES submits without it.
    m_services.keyCode = "KEYCODE";
    m_services.creates = 0;
    // The other two parts are unchanged, so the code is now BADMO12 and fails the rule.
    Set(6034, "BAD");
    ASSERT_TRUE(Submit());
    installer::MessageBox& question = m_view->GetQuestionBox();
    auto& shown = static_cast<FakeMessageBox&>(question).shown;
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].icon, 5);
    EXPECT_EQ(shown[0].type, 1);
    EXPECT_EQ(m_services.creates, 0);
    static_cast<FakeMessageBox&>(question).Close(installer::MessageBox::ResultNo);
    Pump();
    EXPECT_TRUE(m_view->Tick());
    EXPECT_EQ(m_services.creates, 0);
    // The NO is not remembered: the same form asks again. After YES the Tick sends the request,
    // creates goes from 0 to 1, and the campaign falls back to the KEYCODE put back above.
    ASSERT_TRUE(Submit());
    static_cast<FakeMessageBox&>(question).Close(installer::MessageBox::ResultYes);
    Pump();
    EXPECT_TRUE(m_view->Tick());
    EXPECT_EQ(m_services.creates, 1);
    EXPECT_EQ(m_services.campaign, "KEYCODE") << "the key code store's code";

    // A campaign code the rule takes hides the field.
    m_services.campaignCode = "PCAMPAIGN";
    Make();
    EXPECT_EQ(Dialog().GetCtrl(6033)->GetState(), 5);
}

TEST_F(PlayerInfo, EventsOfTheForm)
{
    m_services.settings.showAndCheckLicense = true;
    Make();
    // A full promotional part moves on; the last one moves nowhere.
    Set(6034, "ABCD");
    // A part is limited to 4 characters, so ABCD is full and the focus moves from 6034 to 6035,
    // while AB below stays.
    Click(6034, 0);
    EXPECT_TRUE(Dialog().GetFocus() == Dialog().GetCtrl(6035));
    Set(6035, "AB");
    Click(6035, 0);
    EXPECT_TRUE(Dialog().GetFocus() == Dialog().GetCtrl(6035)) << "not full yet";
    Set(6036, "ABCD");
    // The focus is put on the last part by hand; it was still on 6035, and the check after the
    // click needs a known start.
    Dialog().SetFocus(Dialog().GetCtrl(6036));
    Click(6036, 0);
    EXPECT_TRUE(Dialog().GetFocus() == Dialog().GetCtrl(6036));

    // The agreement box switches NEXT.
    Click(6040, 7);
    EXPECT_EQ(Dialog().GetCtrl(6100)->GetState(), 4);
    Click(6040, 6);
    EXPECT_EQ(Dialog().GetCtrl(6100)->GetState(), 2);

    // The agreement's address.
    Click(6041);
    EXPECT_EQ(m_services.licenseRequests, 1);
    Messages messages;
    m_services.licenseUrl = "https://example.org/terms";
    Post("Player.GetLicenseUrl.Success");
    // This is read when the address arrives, not at Init, so the same view first sends URL and
    // then GIZMO.
    m_services.settings.useGizmoForLicenseText = true;
    Post("Player.GetLicenseUrl.Success");
    Pump();
    EXPECT_TRUE(messages.Has("URL https://example.org/terms"));
    EXPECT_TRUE(messages.Has("GIZMO https://example.org/terms CONST_STR_GIZMO_LICENSE_UC"));
    m_services.licenseUrl.clear();
    Post("Player.GetLicenseUrl.Success");
    EXPECT_TRUE(m_view->GetLicenseBox().IsShowing());

    // Avatars: three per row, wrapping, and the gender jump.
    EXPECT_EQ(m_view->GetAvatarCount(), 6u);
    Click(6031);
    EXPECT_EQ(m_view->GetAvatarIndex(), 5);
    Click(6032);
    EXPECT_EQ(m_view->GetAvatarIndex(), 0);
    Click(6013, 6);
    EXPECT_EQ(m_view->GetAvatarIndex(), 3);
    Click(6032);
    Click(6013, 6);
    EXPECT_EQ(m_view->GetAvatarIndex(), 4) << "already a female picture";
    Click(6012, 6);
    EXPECT_EQ(m_view->GetAvatarIndex(), 0);

    Click(6101);
    EXPECT_TRUE(m_view->Tick());
    EXPECT_TRUE(m_view->IsCancelPressed());
}

TEST_F(PlayerInfo, SettingsAndBrokenFiles)
{
    Make();
    for (int id : { 6024, 6027, 6011, 6028, 6040, 6041 })
        EXPECT_EQ(Dialog().GetCtrl(id)->GetState(), 5) << id;
    EXPECT_EQ(Dialog().GetCtrl(6100)->GetState(), 2);

    m_services.settings.avatarCount = 0;
    PlayerInfoView noAvatars(m_services);
    {
        ox::log::CaptureSink sink;
        EXPECT_FALSE(noAvatars.Init());
        EXPECT_TRUE(sink.Contains("LoadAvatars: Avatar count set to less than 1."));
    }
    m_services.settings.showAvatarInRegistration = false;
    // avatarCount is still 0 here, the value that made Init fail above.
    PlayerInfoView hidden(m_services);
    EXPECT_TRUE(hidden.Init()) << "hidden avatars need no picture";

    Put(PlayerInfoView::kFile, FormWindow(false));
    // Init accepts a window without the birth month; its absence shows when Tick needs the control
    // and returns false. InstallerPresentation ends the run on such a false.
    Make();
    FillValid();
    ox::log::CaptureSink sink;
    EXPECT_FALSE(Submit());
    EXPECT_TRUE(sink.Contains("Tick: Failed to find control (6007)."));
}

