/*
 * Drives KeyCodeView as its dialog would: text goes into edit 9001, OK (9020) or CANCEL (9021) is
 * pressed through the callback, and the next Tick acts on the press. Tick then hands the text to
 * the store, goes on without a code or opens the error box. The fake services record the codes
 * tried, the sounds and the boxes, and the tests clear these lists where a round needs a fresh
 * count. A closed box reaches the view only after Pump.
 */
#include "installer/presentation/keycodeview.h"

#include "viewfixture.h"

#include "groundwork/log/capturesink.h"

using namespace viewtest;
using installer::KeyCodeView;

namespace {

class KeyCode : public ViewFixture {
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        // Written before any view is made, so a test can replace the file first and then call
        // Make, as the last one does.
        Put(KeyCodeView::kFile, Window(9000, EditBox(9001, 200) + Button(9020, "OK") + Button(9021, "Cancel")));
        SetString("CONST_KEYCODE_ERROR_TITLE_UC", "CAMPAIGN CODE");
        SetString("CONST_KEYCODE_ERROR_MESSAGE", "That code is not valid.");
    }
    // Replaces the view, so no press or open box of an earlier round is carried over.
    void Make()
    {
        m_view = std::make_unique<KeyCodeView>(m_services);
        ASSERT_TRUE(m_view->Init());
        m_view->Show(true);
    }
    void Type(std::string const& text) { m_view->GetDialog().GetCtrl(9001)->SetText(text); }
    // The callback has no object of its own; the view travels as the last argument and the control
    // id says which button was pressed.
    void Click(int control) { KeyCodeView::DialogCallback(2, 9000, control, 0, m_view.get()); }
    FakeMessageBox& Box() { return m_services.Box(); }

    std::unique_ptr<KeyCodeView> m_view;
};

} // namespace

TEST_F(KeyCode, TypedTextReachesTheStoreOnlyWhenItIsACodesText)
{
    struct Case {
        std::string typed;
        bool tried; // handed to the store as it stands
    };
    // Blanks around a code are accepted and reach the store untrimmed, while a blank inside
    // refuses it. 100 characters still pass and 101 do not.
    Case const cases[] = {
        { "  23AB-Z9  ", true },
        { "ab9z", true },
        { "AB&C", false },
        { "AB C", false },
        { std::string(100, 'A'), true },
        { std::string(101, 'A'), false },
        { "A%26B", false },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.typed);
        m_services.boxes.clear();
        m_services.keyCodesTried.clear();
        Make();
        Type(c.typed);
        Click(9020);
        EXPECT_TRUE(m_view->Tick());
        EXPECT_EQ(
            m_services.keyCodesTried, c.tried ? std::vector<std::string> { c.typed } : std::vector<std::string> {});
        // The fake store takes what it is given here, so going on depends only on whether the text
        // was handed over.
        EXPECT_EQ(m_view->IsNextPressed(), c.tried);
        if (!c.tried) {
            ASSERT_EQ(Box().shown.size(), 1u);
            EXPECT_EQ(Box().shown[0].caption, "CAMPAIGN CODE");
            EXPECT_EQ(Box().shown[0].text, "That code is not valid.");
            EXPECT_EQ(Box().shown[0].icon, 0);
            EXPECT_EQ(m_view->GetDialog().GetCtrl(9020)->GetState(), 2) << "OK usable again";
        }
    }
    // The sounds are not cleared between rows: three of the seven texts were handed over, and the
    // four refused ones made no confirming sound.
    EXPECT_EQ(m_services.sounds, std::vector<std::string>(3, "GUI_CONFIRM"));
}

TEST_F(KeyCode, AnEmptyFieldGoesOnWithoutACodeUnlessOneIsMandatory)
{
    SetString("CONST_KEYCODE_MISSING_MESSAGE", "Please enter your campaign code.");
    for (bool const mandatory : { false, true }) {
        // Blanks alone must count as an empty field, so both texts have to give the same result.
        for (std::string const typed : { "", "   " }) {
            SCOPED_TRACE(std::string(mandatory ? "mandatory, " : "optional, ") + "'" + typed + "'");
            m_services.boxes.clear();
            m_services.keyCodesTried.clear();
            m_services.sounds.clear();
            m_services.settings.keyCodeMandatory = mandatory;
            Make();
            Type(typed);
            Click(9020);
            EXPECT_TRUE(m_view->Tick());
            EXPECT_TRUE(m_services.keyCodesTried.empty()) << "no code is made up from an empty field";
            EXPECT_EQ(m_view->IsNextPressed(), !mandatory);
            if (mandatory) {
                ASSERT_EQ(Box().shown.size(), 1u);
                EXPECT_EQ(Box().shown[0].text, "Please enter your campaign code.");
                EXPECT_TRUE(m_services.sounds.empty());
            } else {
                EXPECT_TRUE(Box().shown.empty());
                EXPECT_EQ(m_services.sounds, std::vector<std::string> { "GUI_CONFIRM" });
            }
        }
    }
    // Without a text of its own the box says what a refused code says.
    ResourceStrings::StringListManager::GetSharedInstance().Clear();
    // Only this text is put back. A code is still mandatory from the last round of the loop and
    // the new view's field is empty, so the same path runs without its own message.
    SetString("CONST_KEYCODE_ERROR_MESSAGE", "That code is not valid.");
    m_services.boxes.clear();
    Make();
    Click(9020);
    EXPECT_TRUE(m_view->Tick());
    ASSERT_EQ(Box().shown.size(), 1u);
    EXPECT_EQ(Box().shown[0].text, "That code is not valid.");
}

TEST_F(KeyCode, PressesWaitForTheirTickAndTheErrorBox)
{
    // The store now refuses everything but GOOD, which gives one refusal and one success in the
    // same view.
    m_services.keyCodeAccepts = [](std::string const& code) { return code == "GOOD"; };
    Make();
    // OK and CANCEL before one tick: OK first; the cancel waits for a tick without OK.
    Type("BAD");
    Click(9020);
    Click(9021);
    EXPECT_TRUE(m_view->Tick());
    EXPECT_FALSE(m_view->IsCancelPressed());
    EXPECT_TRUE(Box().IsShowing());
    EXPECT_EQ(m_view->GetDialog().GetCtrl(9020)->GetState(), 2);

    // OK while the box is open is kept until the box is closed.
    Type("GOOD");
    Click(9020);
    EXPECT_TRUE(m_view->Tick());
    // A second tick with the box still open: neither of them may use up the kept OK, so BAD
    // remains the only code tried.
    EXPECT_TRUE(m_view->Tick());
    EXPECT_EQ(m_services.keyCodesTried, std::vector<std::string> { "BAD" });
    // Closing only sets the result; Pump brings it to the view. After that it takes two ticks, one
    // to return to the code and one for the OK that was kept.
    Box().Close(installer::MessageBox::ResultOk);
    Pump();
    EXPECT_FALSE(m_view->IsErrorBoxOpen());
    EXPECT_TRUE(m_view->Tick()) << "back to the code";
    EXPECT_TRUE(m_view->Tick()) << "the kept OK";
    EXPECT_EQ(m_services.keyCodesTried, (std::vector<std::string> { "BAD", "GOOD" }));
    EXPECT_TRUE(m_view->IsNextPressed());
    EXPECT_FALSE(m_view->IsCancelPressed()) << "an accepted code clears the cancel";

    // The pending cancel of the first round takes effect once nothing else waits.
    m_view->Show(true);
    EXPECT_TRUE(m_view->Tick());
    EXPECT_TRUE(m_view->IsCancelPressed());
    // The acceptance of GOOD does not last into this new round.
    EXPECT_FALSE(m_view->IsNextPressed());
}

TEST_F(KeyCode, AMissingEditFailsTheTick)
{
    // Keeps both buttons but leaves out the edit. Init still succeeds, and the lack shows only
    // when the tick after OK wants to read the text.
    Put(KeyCodeView::kFile, Window(9000, Button(9020) + Button(9021)));
    Make();
    Click(9020);
    ox::log::CaptureSink sink;
    EXPECT_FALSE(m_view->Tick());
    EXPECT_TRUE(sink.Contains("Showing: Key-code control is missing in key-code dialog. Control id(9001)."));
}
