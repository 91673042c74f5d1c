/*
 * Drives a NewPlayerView through its dialog callback and checks what the player and the server get
 * to see. A test fills the three edit fields, clicks a button and then ticks the view, and most
 * effects are read after that tick. Local refusals come first; a form that passes them leads to
 * one name check, whose answer arrives as a message. The fixture's m_services records checks and
 * message boxes and outlives the views, so the loops reset what they count for each row.
 */
#include "installer/presentation/newplayerview.h"

#include "viewfixture.h"

#include "groundwork/log/capturesink.h"

using namespace viewtest;
using installer::NewPlayerView;

namespace {

// Button 5020 is NEXT and 5021 is CANCEL; 5001, 5002 and 5003 take the user name, the password and
// its repetition.
class NewPlayer : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        Put(NewPlayerView::kFile, Window(5000, EditBox(5001) + EditBox(5002) + EditBox(5003) + Button(5020) + Button(5021)));
        // The limits sit just above the short values in the first test's table: "an" has 2
        // characters against 3, "abc" has 3 against 4.
        Put(NewPlayerView::kRulesFile,
            "{ = Rulesets\n  { = String, Username\n    MinLength = 3\n  }\n"
            "  { = String, Password\n    MinLength = 4\n  }\n}\n");
        SetString("CONST_NEWPLAYER_ERROR_TITLE", "Registration");
        SetString("CONST_NEWPLAYER_ERROR_INTERNAL_ERROR", "Something went wrong.");
    }
    void Make()
    {
        // The new view is constructed before the assignment destroys the previous one. A failed
        // ASSERT below leaves this helper, not the calling test.
        m_view = std::make_unique<NewPlayerView>(m_services);
        ASSERT_TRUE(m_view->Init());
        m_view->Show(true);
    }
    void Fill(std::string const& user, std::string const& password, std::string const& again)
    {
        m_view->GetDialog().GetCtrl(5001)->SetText(user);
        m_view->GetDialog().GetCtrl(5002)->SetText(password);
        m_view->GetDialog().GetCtrl(5003)->SetText(again);
    }
    void Click(int control) { NewPlayerView::DialogCallback(2, 5000, control, 0, m_view.get()); }
    int NextState() { return m_view->GetDialog().GetCtrl(5020)->GetState(); }

    std::unique_ptr<NewPlayerView> m_view;
};

} // namespace

TEST_F(NewPlayer, LocalChecksInOrderBeforeTheServerIsAsked)
{
    struct Case {
        char const* user;
        char const* password;
        char const* again;
        char const* refusal; // null: the server is asked
    };
    // Some rows break more than one rule, which fixes the order: an empty password with "secret"
    // repeated is also a mismatch, yet the missing password is reported. The last two rows pass:
    // "ANNA" differs from "anna" by case, and " secret " equals "secret" once trimmed.
    Case const cases[] = {
        { " \t ", "secret", "secret", "CONST_NEWPLAYER_NO_USERNAME" },
        { "anna", "", "secret", "CONST_NEWPLAYER_NO_PASSWORD" },
        { "anna", "secret", "\r\n", "CONST_NEWPLAYER_NO_VERFIED_PASSWORD" },
        { "anna", "Secret", "secret", "CONST_NEWPLAYER_VERFIED_PASSWORD_DOES_NOT_MATCH_PASSWORD" },
        { "anna", "anna", "anna", "CONST_NEWPLAYER_ERROR_SAME_USERNAME_PASSWORD" },
        { "an", "secret", "secret", "CONST_NEWPLAYER_USERNAME_INVALID_LENGTH" },
        { "anna", "abc", "abc", "CONST_NEWPLAYER_PASSWORD_INVALID_LENGTH" },
        { "anna", "ANNA", "ANNA", nullptr },
        { " anna\t", " secret ", "secret", nullptr },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password + "/" + c.again);
        m_services.boxes.clear();
        m_services.checks = 0;
        m_services.username.clear();
        Make();
        Fill(c.user, c.password, c.again);
        Click(5020);
        EXPECT_FALSE(m_view->IsNextPressed()) << "nothing before the server agrees";
        EXPECT_TRUE(m_view->Tick());
        if (c.refusal) {
            ASSERT_EQ(m_services.Box().shown.size(), 1u);
            EXPECT_EQ(m_services.Box().shown[0].caption, "Registration");
            EXPECT_EQ(m_services.Box().shown[0].text, c.refusal);
            EXPECT_EQ(m_services.checks, 0);
            EXPECT_EQ(NextState(), 2) << "a local refusal leaves NEXT on";
        } else {
            EXPECT_EQ(m_services.checks, 1);
            EXPECT_EQ(m_services.username, "anna");
            EXPECT_EQ(NextState(), 4) << "off while the server answers";
            EXPECT_TRUE(m_services.Box().shown.empty());
        }
    }
}

TEST_F(NewPlayer, TheServersAnswer)
{
    m_services.errorTexts[24101] = "taken";
    struct Case {
        std::vector<std::string> arguments; // empty: success
        char const* text;
    };
    // Code 24101 has a text and is shown with the name as typed, spaces included, although the
    // server is asked about the trimmed name. A code without a text and an argument that is no
    // number both fall back to the general text.
    Case const cases[] = {
        { { "24101" }, "taken: anna :4294967295" },
        { { "24102" }, "Something went wrong." },
        { { "x" }, "Something went wrong." },
        { {}, nullptr },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        m_services.boxes.clear();
        Make();
        Fill(" anna ", "secret", "secret");
        Click(5020);
        m_view->Tick();
        ASSERT_EQ(NextState(), 4);
        Post(c.text ? "Player.UsernameCheck.Failed" : "Player.UsernameCheck.Success", c.arguments);
        EXPECT_EQ(m_view->IsNextPressed(), c.text == nullptr);
        if (c.text) {
            ASSERT_EQ(m_services.Box().shown.size(), 1u);
            EXPECT_EQ(m_services.Box().shown[0].text, c.text);
            EXPECT_EQ(NextState(), 2);
        }
    }
}

TEST_F(NewPlayer, CancelAndARequestThatCannotBeSent)
{
    Make();
    Click(5021);
    // A click on CANCEL is just noted; IsCancelPressed reports it after the next Tick.
    EXPECT_FALSE(m_view->IsCancelPressed());
    m_view->Tick();
    EXPECT_TRUE(m_view->IsCancelPressed());

    // With the request failing, no answer could turn NEXT on again, so Tick itself has to do that
    // and show a box.
    m_services.requestResult = false;
    Fill("anna", "secret", "secret");
    Click(5020);
    m_view->Tick();
    EXPECT_EQ(NextState(), 2) << "no answer will come";
    EXPECT_EQ(m_services.Box().shown.size(), 1u);

    std::filesystem::remove(m_folder / NewPlayerView::kRulesFile);
    NewPlayerView view(m_services);
    ox::log::CaptureSink sink;
    EXPECT_FALSE(view.Init());
    EXPECT_TRUE(sink.Contains("installer.newplayerview: Init: Failed to init RulesetValidator."));
}
