/*
 * Checks that dialogs described in text documents are built, refused, cloned and operated as
 * expected. The fixture writes the pictures first, small helpers put a document together as a
 * string, Load parses it into a CResData, and CDialog::Create turns one window chunk of it into
 * records and controls. Tables of documents then compare the return value, the log and the state
 * left behind, while other tests feed in mouse moves, clicks and typed text. What the dialogs
 * report goes through RecordCall into the shared list s_calls, which is emptied before each test
 * and again wherever earlier messages would blur a check.
 */
#include "resourcefixture.h"

#include "casino_test_paths.h"
#include "groundwork/gui/button.h"
#include "groundwork/gui/canvas.h"
#include "groundwork/gui/checkbox.h"
#include "groundwork/gui/comboboxex.h"
#include "groundwork/gui/controlcontainer.h"
#include "groundwork/gui/dialog.h"
#include "groundwork/gui/dragbutton.h"
#include "groundwork/gui/listview.h"
#include "groundwork/gui/slider.h"
#include "groundwork/gui/sliderex.h"
#include "groundwork/gui/static.h"
#include "groundwork/gui/textview.h"
#include "groundwork/gui/treeview.h"
#include "groundwork/log/capturesink.h"
#include "groundwork/resource/resdata.h"
#include "platform/file/fonts.h"

#include <filesystem>
#include <functional>
#include <typeinfo>

namespace {

// What the dialog callbacks received: (msg, window id, a, b, user).
struct Call {
    int32_t msg;
    int32_t window;
    intptr_t a;
    intptr_t b;
    void* user;
    // Memberwise equality lets a test search for one exact call with std::find, the user pointer
    // included.
    bool operator==(Call const&) const = default;
};
// The callback is a plain function without an object of its own, so the list has to live at
// namespace scope. Tests that look for a message clear it just before the step that should send
// it.
std::vector<Call> s_calls;

void RecordCall(int32_t msg, int32_t window, intptr_t a, intptr_t b, void* user)
{
    s_calls.push_back({ msg, window, a, b, user });
}

// The pictures every document here names: a frame and four button states.
class GuiDialog : public GuiResources {
protected:
    // A skip in the base class only returns from the base's own SetUp, so it has to be asked for
    // here before files are written. The pictures must exist before a document is loaded, because
    // the header's bitmap chunk names them.
    void SetUp() override
    {
        GuiResources::SetUp();
        if (IsSkipped())
            return;
        Put("frame.png", Solid(300, 200, Rgba(0, 0, 255, 255)));
        // Integer division paints four stripes of 40 pixels with red values 0, 60, 120 and 180; x
        // = 85 gives 85 / 40 * 60 = 120. They match the N, P, H and D rectangles of kHeader, so
        // the four states differ in colour.
        Put("button.png", Png(160, 20, [](int x, int) { return Rgba(uint8_t(x / 40 * 60), 200, 0, 255); }));
        s_calls.clear();
    }
    // Loads `text` as "main.xrs".
    bool Load(CResData& res, std::string const& text)
    {
        // The name is fixed, so a second call within a test replaces the document of the first.
        // The result is true only when the parser accepted the text; whether a dialog can be built
        // from it is a separate question.
        Put("main.xrs", text);
        return res.Load("main.xrs") == 1;
    }
    // True when the dialog has an id other than 0 and the window manager knows a callback for that
    // id. The callback and user values are fetched only because the lookup wants somewhere to put
    // them.
    static bool Registered(CDialog& dialog)
    {
        WindowCallback callback = nullptr;
        void* user = nullptr;
        return dialog.GetID() != 0 && manager().GetWindowCallback(dialog.GetID(), callback, user) != 0;
    }
};

// The resources of the table's documents, before their window chunk.
std::string const kHeader = "{ = Defines\nIDD_W = 10\nIDC_A = 1\nIDC_B = 2\nIDC_C = 3\nIDC_D = 4\n}\n"
                            "{ = Bitmaps\nFrame = frame.png, 0, 0, -1, -1\n{ = button.png\nN = 0, 0, 40, 20\n"
                            "P = 40, 0, 40, 20\nH = 80, 0, 40, 20\nD = 120, 0, 40, 20\n}\n}\n";

// Wraps window lines in the chunk of IDD_W, which kHeader defines as 10; that is the number the
// tests hand to Create. The window text must close the chunks it opens itself, since only the
// outer brace is added here.
std::string Document(std::string const& window) { return kHeader + "{ = Window, IDD_W\n" + window + "}\n"; }

// Places the window at (10, 10) with a size of 200 by 100. Control positions are relative to it,
// so a button at (20, 20) is found at (30, 30) on the screen.
std::string const kCreate = "Create = 0, 10, 10, 200, 100, 0\n";

// A list of width 200 (headers 20 high) with one column of width 100 whose
// text area is `area`; its rows are `rows`.
std::string ListWith(std::string const& area, std::string const& rows = "", int columns = 1)
{
    std::string text = kCreate + "{ = ListView, IDC_A\nCreate = 0, 0, 200, 100, 16, 12, 12, 20, 0\n";
    for (int i = 0; i < columns; ++i)
        text += "{ = Column\nCreate = Name, 100\n" + area + "Bitmap = N, P, H, N, P, H, N, P, H\nFlags = 0\n}\n";
    // Closes the list's chunk only; the window's brace comes from Document. Rows go after the
    // columns, so the columns exist when the cells are filled.
    return text + rows + "}\n";
}

// `depth` tree levels, each inside the last.
std::string Levels(int depth)
{
    // Braces are opened in one loop and closed in a second one, which is what nests the levels.
    // Depth 2 gives a level that holds a level; closing inside the first loop would give two
    // siblings.
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "{ = Level\nColumn = 50\n";
    for (int i = 0; i < depth; ++i)
        text += "}\n";
    return text;
}

std::string TextArea(ListView* list)
{
    // Returns left, top, width and height as one string, so a single comparison covers the four.
    // For a column 100 wide under a header 20 high, an area of 5, 0, -1, -1 reads "5,0,95,20": -1
    // stands for the rest. An area of 150, 30, 10, 10 lies outside and is pulled back to
    // "99,19,1,1".
    CRect const r = list->GetColumnTextArea(0);
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.Width()) + ","
        + std::to_string(r.Height());
}

// `depth` containers, each inside the last.
std::string Nested(int depth)
{
    // The containers share one id, which is no obstacle to building them: 32 of them succeed in
    // the table below and 33 fail because of the depth.
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "{ = ControlContainer, IDC_A\nCreate = 0, 0, 0, 10, 10, NULL, 0\n";
    for (int i = 0; i < depth; ++i)
        text += "}\n";
    return text;
}

} // namespace

// Builds a stored document with eleven controls and walks the records against a table of ids,
// types and classes. After that it goes through lookups by id, the removal of a record, and
// destroying and rebuilding the same dialog.
TEST_F(GuiDialog, TheFixtureBuildsEveryControlInFileOrder)
{
    if (platform::FindSystemFont("DejaVuSans.ttf").empty())
        GTEST_SKIP() << "DejaVuSans.ttf is not installed (fonts-dejavu-core)";
    // The document is copied into the test's own folder, beside the pictures, so that it is loaded
    // by its bare name like the generated ones.
    std::filesystem::copy_file(
        std::string(CASINO_TEST_DATA_DIR) + "/dialog/screen.xrs", m_folder.Path() + "/screen.xrs");
    CResData res;
    ASSERT_EQ(res.Load("screen.xrs"), 1);
    CDialog dialog;
    int user = 0;
    {
        // The sink lives just for this call, so a failing build prints its log lines with the
        // assertion.
        ox::log::CaptureSink sink;
        ASSERT_EQ(dialog.Create(&res, 100, &RecordCall, 0, &user), 1) << ::testing::PrintToString(sink.Lines());
    }
    EXPECT_TRUE(dialog.IsShowing());
    EXPECT_TRUE(Registered(dialog));
    EXPECT_EQ(dialog.GetResID(), "IDD_SCREEN");
    EXPECT_EQ(std::make_pair(dialog.GetX(), dialog.GetWidth()), std::make_pair(50, 300));
    EXPECT_EQ(dialog.GetOpacity(), 200);
    EXPECT_EQ(dialog.GetBitmap(), res.GetBm("frame"));

    struct Expected {
        int32_t id;
        int32_t type;
        std::type_info const& cls;
    };
    // The container's child is built (and listed) before the container.
    Expected const expected[] = {
        { 1, GUICTRL_STATIC, typeid(CStatic) },
        { 2, GUICTRL_STATIC, typeid(CStatic) },
        { 3, GUICTRL_BUTTON, typeid(CButton) },
        { 4, GUICTRL_CHECKBOX, typeid(CCheckbox) },
        { 6, GUICTRL_BUTTON, typeid(CButton) },
        { 5, GUICTRL_CONTROLCONTAINER, typeid(CControlContainer) },
        { 7, GUICTRL_CANVAS, typeid(Canvas) },
        { 8, GUICTRL_SLIDER, typeid(CSlider) },
        { 9, GUICTRL_TEXTVIEW, typeid(TextView) },
        { 10, GUICTRL_LISTVIEW, typeid(ListView) },
        { 11, GUICTRL_TREEVIEW, typeid(TreeView) },
    };
    // The walk below indexes `expected` by position, so a different number of records has to end
    // the test before it reads past the table.
    ASSERT_EQ(dialog.RecordCount(), std::size(expected));
    std::vector<CControlBase*> drawn;
    // Tooltips are in the dialog's control list too but have no record of their own. Leaving them
    // out makes drawn[i] and record i speak of the same control.
    for (int32_t i = 0; i < dialog.NumCntrls(); ++i)
        if (dynamic_cast<CTooltip*>(dialog.CntrlAt(i)) == nullptr)
            drawn.push_back(dialog.CntrlAt(i));
    ASSERT_EQ(drawn.size(), std::size(expected));
    size_t i = 0;
    // First and Next move a cursor kept in the dialog, and GetGuiCtrl(-1) returns the record under
    // it. The index i advances in step with that cursor.
    for (bool more = dialog.First() != 0; more; more = dialog.Next() != 0, ++i) {
        TGuiCtrl* record = dialog.GetGuiCtrl(-1);
        ASSERT_NE(record, nullptr);
        SCOPED_TRACE(record->id);
        EXPECT_EQ(record->id, expected[i].id);
        EXPECT_EQ(record->type, expected[i].type);
        ASSERT_NE(record->control, nullptr);
        // Applied to a reference to a polymorphic base, typeid yields the class of the object
        // itself, so a derived or wrong class is noticed where a cast to a base would succeed.
        CControlBase const& control = *record->control;
        EXPECT_EQ(typeid(control), expected[i].cls);
        EXPECT_EQ(drawn[i], record->control.get()) << "drawn in file order";
    }
    // The one-line static has no id of its own: found by its record only.
    EXPECT_EQ(dialog.GetCtrl(1), nullptr);
    EXPECT_NE(dialog.GetGuiCtrl(1), nullptr);
    EXPECT_EQ(dialog.GetText(2), "Welcome");
    EXPECT_EQ(dialog.GetCtrl(2)->GetTextColor(), TRGBA(255, 255, 0, 255));
    EXPECT_EQ(dialog.GetCtrl(3)->GetStateBitmap(1), res.GetBm("okpressed"));
    EXPECT_EQ(dialog.GetCtrl(3)->GetCursorName(), "hand");
    auto* box = static_cast<CCheckbox*>(dialog.GetCtrl(4));
    ASSERT_NE(box->GetCaption(), nullptr);
    EXPECT_EQ(box->GetCaption()->GetX(), 120);
    EXPECT_EQ(box->GetCaption()->GetWidth(), 130);
    EXPECT_TRUE(box->GetCaption()->GetFlags() & CNTRL_CENTERV);
    CTooltip* tooltip = dialog.GetCtrl(2)->GetTooltip();
    ASSERT_NE(tooltip, nullptr);
    EXPECT_EQ(tooltip->TextRef(), "A label");
    EXPECT_TRUE(dialog.CntrlExists(tooltip));
    EXPECT_EQ(static_cast<CSlider*>(dialog.GetCtrl(8))->GetDragButton()->GetStateBitmap(0), res.GetBm("oknormal"));
    auto* table = static_cast<ListView*>(dialog.GetCtrl(10));
    EXPECT_EQ(std::make_pair(table->GetNumColumns(), table->GetNumItems()), std::make_pair(2, 2));
    auto* tree = static_cast<TreeView*>(dialog.GetCtrl(11));
    // AddItem hands back the new item, which serves as the parent of the next. A child is possible
    // only where the document gave the tree a second level.
    TreeView::Item const* top = tree->AddItem(nullptr, true, "top", nullptr, 0);
    EXPECT_NE(tree->AddItem(top, true, "child", nullptr, 0), nullptr) << "two levels";

    // The -1 lookups after First.
    ASSERT_TRUE(dialog.First());
    EXPECT_EQ(dialog.GetGuiCtrl(-1)->id, 1);
    EXPECT_EQ(dialog.GetCtrl(-1), nullptr) << "the record's id is not -1";
    // An id without a control is no error for these calls: the setters return false and the getter
    // an empty string.
    EXPECT_FALSE(dialog.SetText(99, "x"));
    EXPECT_EQ(dialog.GetText(99), "");
    EXPECT_FALSE(dialog.SetCtrlState(99, XGUI_DISABLED));
    EXPECT_TRUE(dialog.SetCtrlState(3, XGUI_DISABLED));

    // A removed record belongs to the caller and outlives the dialog.
    std::unique_ptr<TGuiCtrl> taken = dialog.RemoveGuiCntrl(dialog.GetGuiCtrl(2));
    ASSERT_NE(taken, nullptr);
    EXPECT_FALSE(dialog.CntrlExists(taken->control.get()));
    // The tooltip belonged to control 2, so taking out that record takes the tooltip out of the
    // dialog's list as well.
    EXPECT_FALSE(dialog.CntrlExists(tooltip));
    EXPECT_EQ(dialog.Destroy(), 1);
    EXPECT_EQ(dialog.RecordCount(), 0u);
    EXPECT_FALSE(Registered(dialog));
    // The control is now owned by `taken`, so its text can still be set and read although the
    // dialog has been destroyed.
    EXPECT_TRUE(taken->control->SetText("still here"));
    EXPECT_EQ(taken->control->GetText(), "still here");
    // Destroyed, it builds again.
    EXPECT_EQ(dialog.Create(&res, 100, &RecordCall, 1, nullptr), 1);
    EXPECT_FALSE(dialog.IsShowing());
    {
        ox::log::CaptureSink sink;
        EXPECT_EQ(dialog.Create(&res, 100, &RecordCall, 0, nullptr), 0) << "a window exists";
        EXPECT_TRUE(sink.Lines().empty()) << "silently";
    }
}

// Runs one document after another through Create and compares result, log and, where given, the
// finished dialog. After a failure the same dialog object has to be as empty as a new one and able
// to build a correct document.
TEST_F(GuiDialog, DocumentsBuildOrFailAndAFailureLeavesTheDialogEmpty)
{
    struct Case {
        char const* title;
        std::string window;
        int32_t result;
        char const* logged; // a fragment of a line; null: nothing at error level
        // Runs only after a successful build. The empty default lets a row leave it out.
        std::function<void(CDialog&, CResData&)> check {};
    };
    // Each row is the content of the IDD_W chunk. Some values sit right at a limit: 4294967296 is
    // 2 to the power of 32, the first number that does not fit in 32 bits, and an opacity of 300
    // keeps 300 - 256 = 44. Depths of 32 and 33 stand on both sides of the nesting limit.
    Case const cases[] = {
        { "five create values", "Create = 0, 10, 10, 200, 100\n", 0, "Unable to get the windows create data" },
        { "no create", "Opacity = 1\n", 0, "\"Create\" keyword missing for window" },
        { "a create value past 32 bits", "Create = 0, 10, 10, 4294967296, 100, 0\n", 0,
            "Unable to get the windows create data" },
        { "frame flags without 4 need no frame bitmap", kCreate + "FrameFlags = XWIN_DRAG\n", 1, nullptr },
        { "frame flags 4 without a frame bitmap", kCreate + "FrameFlags = CNTRL_HASBITMAP\n", 0,
            "Unable to find the titlebar bitmap keyword" },
        { "an unknown frame bitmap", kCreate + "FrameFlags = XWIN_CLOSE\nFrameBitmap = nothing\n", 0,
            "Unable to get all the titlebar bitmaps" },
        { "opacity 300 keeps its low byte", kCreate + "Opacity = 300\n", 1, nullptr,
            [](CDialog& d, CResData&) { EXPECT_EQ(d.GetOpacity(), 44); } },
        { "a drag area of three values", kCreate + "DragArea = 0, 0, 10\n", 0, "Unable to get the drag area" },
        { "type word in lower case", kCreate + "{ = button, IDC_A\nCreate = \"\", 0, 0, 10, 10\n}\n", 1, nullptr,
            [](CDialog& d, CResData&) { EXPECT_NE(dynamic_cast<CButton*>(d.GetCtrl(1)), nullptr); } },
        { "an undefined define", kCreate + "{ = Button, IDC_NOPE\nCreate = \"\", 0, 0, 10, 10\n}\n", 0,
            "Missing control id for : Button, IDC_NOPE" },
        { "an undefined one-line static", kCreate + "CreateStatic = IDC_NOPE, 0, 0, 0, 10, 10, 0\n", 0,
            "Missing control id for : IDC_NOPE" },
        { "an unknown type word", kCreate + "{ = Gadget, IDC_A\n}\n", 0,
            "Unknown window control type (Gadget) for GetKeyword ({) for id=1" },
        { "a button without create", kCreate + "{ = Button, IDC_A\n}\n", 0,
            "\"Create\" keyword missing for button cntrl" },
        { "a static of three numbers", kCreate + "{ = Static, IDC_A\nCreate = t, 1, 2, 3\n}\n", 0,
            "Unable to get the create data for \"IDC_A\"" },
        { "a bitmap of two values sets all four states",
            kCreate + "{ = Button, IDC_A\nCreate = \"\", 0, 0, 40, 20\nBitmap = N, P\n}\n", 1, nullptr,
            [](CDialog& d, CResData& r) {
                // Two values are too few to give each state its own picture, so the first one
                // fills the four slots and P is not used.
                for (int slot = 0; slot < 4; ++slot)
                    EXPECT_EQ(d.GetCtrl(1)->GetStateBitmap(slot), r.GetBm("n")) << slot;
                EXPECT_TRUE(d.GetCtrl(1)->GetFlags() & CNTRL_HASBITMAP);
            } },
        { "a bitmap of four values",
            kCreate + "{ = Button, IDC_A\nCreate = \"\", 0, 0, 40, 20\nBitmap = N, P, H, D\n}\n", 1, nullptr,
            [](CDialog& d, CResData& r) {
                // With four values the position on the line is the slot number, so the names are
                // listed in the order of the document.
                char const* names[] = { "n", "p", "h", "d" };
                for (int slot = 0; slot < 4; ++slot)
                    EXPECT_EQ(d.GetCtrl(1)->GetStateBitmap(slot), r.GetBm(names[slot])) << slot;
            } },
        { "an unknown bitmap", kCreate + "{ = Button, IDC_A\nCreate = \"\", 0, 0, 40, 20\nBitmap = N, P, H, X\n}\n", 0,
            "Unable to get the Bitmap's in the \"IDC_A\" button ctrl" },
        { "an unknown text colour gives white",
            kCreate + "{ = Static, IDC_A\nCreate = t, 0, 0, 40, 20\nTextColor = purple\n}\n", 1,
            "Using white as default.",
            [](CDialog& d, CResData&) { EXPECT_EQ(d.GetCtrl(1)->GetTextColor(), TRGBA(255, 255, 255, 255)); } },
        { "an unknown state", kCreate + "{ = Static, IDC_A\nCreate = t, 0, 0, 40, 20\nState = XGUI_NONE\n}\n", 0,
            "Unable to get the state value for \"IDC_A\" static ctrl" },
        { "text area, ellipsis, background, border and cursor",
            kCreate
                + "{ = Static, IDC_A\nCreate = t, 0, 0, 40, 20\nTextArea = 1, 2, 3, 4\nTextOverflow = Ellipsis\n"
                  "BackgroundColor = \"1 2 3 4\"\nBorder = 2, red\nCursor = wait\n}\n",
            1, nullptr,
            [](CDialog& d, CResData&) {
                CControlBase* c = d.GetCtrl(1);
                int32_t x, y, w, h;
                // The area comes back through four reference arguments; they are put in a vector
                // so that one comparison shows the four on a failure.
                c->GetTextArea(x, y, w, h);
                EXPECT_EQ(std::vector<int32_t>({ x, y, w, h }), std::vector<int32_t>({ 1, 2, 3, 4 }));
                EXPECT_EQ(c->GetTextOverflow(), CControlBase::TEXT_OVERFLOW_ELLIPSIS);
                EXPECT_EQ(c->GetBackgroundColor(), Rgba(1, 2, 3, 4));
                EXPECT_EQ(c->GetBorderWidth(), 2);
                EXPECT_EQ(c->GetBorderColor(), Rgba(255, 0, 0, 255));
                EXPECT_EQ(c->GetCursorName(), "wait");
            } },
        { "a cursor without a name", kCreate + "{ = Static, IDC_A\nCreate = t, 0, 0, 40, 20\nCursor\n}\n", 0,
            "Unable to get the create data for \"IDC_A\"" },
        { "a check box with caption offset 0 ignores its caption chunk",
            kCreate + "{ = Checkbox, IDC_A\nCreate = t, 100, 0, 150, 20, 0\n{ = Caption\nFlags = NOPE\n}\n}\n", 1,
            nullptr,
            [](CDialog& d, CResData&) { EXPECT_EQ(static_cast<CCheckbox*>(d.GetCtrl(1))->GetCaption(), nullptr); } },
        { "a caption of unknown flags",
            kCreate + "{ = Checkbox, IDC_A\nCreate = t, 100, 0, 150, 20, 20\n{ = Caption\nFlags = NOPE\n}\n}\n", 0,
            "textfield" },
        { "a tooltip without create", kCreate + "{ = Button, IDC_A\nCreate = t, 0, 0, 40, 20\n{ = Tooltip\n}\n}\n", 0,
            "\"Create\" keyword missing for tooltip cntrl" },
        { "a tooltip's delays",
            kCreate
                + "{ = Button, IDC_A\nCreate = t, 0, 0, 40, 20\n{ = Tooltip\n"
                  "Create = tip, 0, 0, 40, 20, 0\nShowDelay = 250\nMirrored = true\n}\n}\n",
            1, nullptr,
            [](CDialog& d, CResData&) {
                CTooltip* tip = d.GetCtrl(1)->GetTooltip();
                ASSERT_NE(tip, nullptr);
                EXPECT_EQ(tip->TextRef(), "tip");
                // The delays do not bring the tooltip up by themselves: after building it is still
                // hidden.
                EXPECT_EQ(tip->GetState(), XGUI_HIDDEN);
            } },
        { "a failing child of a container",
            kCreate + "{ = ControlContainer, IDC_A\nCreate = 0, 0, 0, 10, 10, NULL, 0\n{ = Button, IDC_B\n}\n}\n", 0,
            "\"Create\" keyword missing for button cntrl" },
        { "a stand-alone slider and its arrows",
            kCreate
                + "{ = Slider, IDC_A\nCreate = 0, 0, 16, 100, 0, 50, 10, 5, 0\n"
                  "{ = Up\nFlags = CNTRL_HASBITMAP\nBitmap = N\n}\n}\n",
            1, nullptr,
            [](CDialog& d, CResData& r) {
                auto* slider = dynamic_cast<CSlider*>(d.GetCtrl(1));
                // An ASSERT in this lambda returns from the lambda alone, which keeps a null
                // pointer from being used while the table goes on with the next case.
                ASSERT_NE(slider, nullptr);
                // The seventh number of the slider's Create line is its starting value, 10 within
                // the range 0 to 50.
                EXPECT_EQ(slider->GetValue(), 10);
                EXPECT_EQ(slider->GetUpButton()->GetStateBitmap(0), r.GetBm("n"));
            } },
        { "a slider's arrow of unknown flags",
            kCreate + "{ = Slider, IDC_A\nCreate = 0, 0, 16, 100, 0, 50, 10, 5, 0\n{ = Down\nFlags = NOPE\n}\n}\n", 0,
            "down button" },
        { "a thumb's bitmaps A, B, C reach the bar as A, C, B",
            kCreate
                + "{ = TextView, IDC_A\nCreate = 0, 0, 200, 100, 12, 12, 0\nText = words\n{ = Slider\n"
                  "{ = Drag\nDragBitmap = N, P, H\n}\n}\n}\n",
            1, nullptr,
            [](CDialog& d, CResData& r) {
                auto* view = dynamic_cast<TextView*>(d.GetCtrl(1));
                ASSERT_NE(view, nullptr);
                SliderEx* bar = view->GetSlider();
                EXPECT_EQ(bar->GetThumbClip(0), r.GetBm("n"));
                EXPECT_EQ(bar->GetThumbClip(1), r.GetBm("h"));
                EXPECT_EQ(bar->GetThumbClip(2), r.GetBm("p"));
            } },
        { "a column area of 5, 0, -1, -1", ListWith("TextArea = 5, 0, -1, -1\n"), 1, nullptr,
            [](CDialog& d, CResData&) { EXPECT_EQ(TextArea(static_cast<ListView*>(d.GetCtrl(1))), "5,0,95,20"); } },
        { "a column area past the header", ListWith("TextArea = 150, 30, 10, 10\n"), 1, nullptr,
            [](CDialog& d, CResData&) { EXPECT_EQ(TextArea(static_cast<ListView*>(d.GetCtrl(1))), "99,19,1,1"); } },
        { "a column area of three values", ListWith("TextArea = 1, 2, 3\n"), 0, "Incorrect TextArea format" },
        { "a row of an unknown font", ListWith("", "Text = Nope, a\n"), 0,
            "Unable to get the font in the \"IDC_A\" ListView column." },
        { "a column without bitmaps",
            kCreate
                + "{ = ListView, IDC_A\nCreate = 0, 0, 200, 100, 16, 12, 12, 20, 0\n"
                  "{ = Column\nCreate = Name, 100\nFlags = 0\n}\n}\n",
            0, "Could not find bitmap tag for column." },
        { "nested levels give two, a sibling is ignored",
            kCreate
                + "{ = TreeView, IDC_A\nCreate = 0, 0, 200, 100, 16, 12, 12, 0\n"
                  "{ = Level\nIndent = 4\nColumn = 100\n{ = Level\nColumn = 80\n}\n}\n"
                  "{ = Level\nColumn = 60\n}\n}\n",
            1, nullptr,
            [](CDialog& d, CResData&) {
                auto* tree = dynamic_cast<TreeView*>(d.GetCtrl(1));
                ASSERT_NE(tree, nullptr);
                // CreateLevel refuses to make a first level over an existing one, which shows that
                // the document's outer Level chunk has been applied.
                EXPECT_EQ(tree->CreateLevel(nullptr, 0), nullptr) << "the first level exists";
                // The number of levels is measured by adding items, each below the last: two
                // succeed and the third has no level to go to. Had the sibling chunk counted as a
                // level, the third would succeed.
                TreeView::Item const* top = tree->AddItem(nullptr, true, "top", nullptr, 0);
                ASSERT_NE(top, nullptr);
                TreeView::Item const* child = tree->AddItem(top, true, "child", nullptr, 0);
                ASSERT_NE(child, nullptr) << "a second level";
                EXPECT_EQ(tree->AddItem(child, true, "x", nullptr, 0), nullptr) << "no third level";
            } },
        { "levels 33 deep",
            kCreate + "{ = TreeView, IDC_A\nCreate = 0, 0, 200, 100, 16, 12, 12, 0\n" + Levels(33) + "}\n", 0,
            "Levels nested deeper than 32" },
        { "levels 32 deep",
            kCreate + "{ = TreeView, IDC_A\nCreate = 0, 0, 200, 100, 16, 12, 12, 0\n" + Levels(32) + "}\n", 1,
            nullptr },
        { "an expand button of three numbers",
            kCreate + "{ = TreeView, IDC_A\nCreate = 0, 0, 200, 100, 16, 12, 12, 0\nExpandButton = 1, 2, 3\n}\n", 0,
            "Unable to get width / height ExpandButton.(IDC_A)" },
        { "containers 32 deep", kCreate + Nested(32), 1, nullptr },
        { "containers 33 deep", kCreate + Nested(33), 0, "nested deeper than 32 levels" },
        { "a control before the window's create",
            "{ = Canvas, IDC_A\nCreate = 1, 2, 3, 4\n}\n" + kCreate + "FrameFlags = XWIN_CLOSE\nFrameBitmap = Frame\n",
            1, nullptr, [](CDialog& d, CResData&) { EXPECT_NE(d.GetCtrl(1), nullptr); } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        CResData res;
        // The text has to parse, so that a failure recorded below comes from Create and not from
        // the document reader.
        ASSERT_TRUE(Load(res, Document(c.window)));
        CDialog dialog;
        {
            // The sink's block ends before the checks and the rebuild, so their log lines do not
            // mix with those of the build under test.
            ox::log::CaptureSink sink;
            EXPECT_EQ(dialog.Create(&res, 10, &RecordCall, 0, nullptr), c.result);
            // The expected line is independent of the result: an unknown text colour logs and
            // still builds. Without an expected line, messages below error level are allowed.
            if (c.logged)
                EXPECT_TRUE(sink.Contains(std::string("gui.control.dialog: ")) && sink.Contains(c.logged))
                    << ::testing::PrintToString(sink.Lines());
            else
                EXPECT_TRUE(sink.LinesAtLeast(ox::log::Level::Error).empty()) << ::testing::PrintToString(sink.Lines());
        }
        if (c.result && c.check)
            c.check(dialog, res);
        // A failed Create may have built some controls already, as with a container whose child
        // fails. Records, id, control list and registration must be back at their starting values.
        if (!c.result) {
            EXPECT_EQ(dialog.RecordCount(), 0u);
            EXPECT_EQ(dialog.GetID(), 0);
            EXPECT_EQ(dialog.NumCntrls(), 0);
            EXPECT_FALSE(Registered(dialog));
            EXPECT_FALSE(dialog.IsShowing());
            // The corrected document builds in the same dialog.
            CResData fixed;
            ASSERT_TRUE(Load(fixed, Document(kCreate + "{ = Static, IDC_A\nCreate = t, 0, 0, 40, 20\n}\n")));
            EXPECT_EQ(dialog.Create(&fixed, 10, &RecordCall, 0, nullptr), 1);
            EXPECT_TRUE(Registered(dialog));
            // `fixed` is declared after the dialog and goes first, so the dialog is taken down
            // while the resources it was built from are still alive.
            dialog.Destroy();
        }
    }
    CResData res;
    ASSERT_TRUE(Load(res, Document(kCreate)));
    CDialog dialog;
    ox::log::CaptureSink sink;
    // Two different failures: 11 is the value of no define, while 2 is IDC_B, a known name for
    // which the document has no window chunk.
    EXPECT_EQ(dialog.Create(&res, 11, &RecordCall, 0, nullptr), 0);
    EXPECT_TRUE(sink.Contains("CDialog::Create: Unknown id: 11."));
    EXPECT_EQ(dialog.Create(&res, 2, &RecordCall, 0, nullptr), 0);
    EXPECT_TRUE(sink.Contains("Unable to find specified window in the resource data IDC_B"));
}

// Nests 100000 containers to see that depth is refused and does not exhaust the stack. Either the
// reader or Create may refuse it; in the second case no record may remain.
TEST_F(GuiDialog, ANestingTooDeepForTheBuilderFailsCleanly)
{
    std::string text = kHeader + "{ = Window, IDD_W\n" + kCreate;
    for (int i = 0; i < 100000; ++i)
        text += "{ = ControlContainer, IDC_A\n";
    for (int i = 0; i < 100000; ++i)
        text += "}\n";
    text += "}\n";
    CResData res;
    if (!Load(res, text))
        return; // refused by the document reader: clean as well
    CDialog dialog;
    ox::log::CaptureSink sink;
    EXPECT_EQ(dialog.Create(&res, 10, &RecordCall, 0, nullptr), 0);
    EXPECT_EQ(dialog.RecordCount(), 0u);
}

// Counts the passes that invalidate the shown dialog with all its controls.
class CountingDialog : public CDialog {
public:
    // Calls made while the dialog is hidden or has no controls yet are not counted. The base class
    // is called in either case, so the regions to draw are still marked.
    void Invalidate() override
    {
        if (!IsHidden() && NumCntrls() > 0)
            ++passes;
        CDialog::Invalidate();
    }
    int passes { 0 };
};

// Builds the same two controls shown and hidden, and counts the invalidation passes over the
// finished dialog. A shown dialog must also leave the area of its controls marked for drawing.
TEST_F(GuiDialog, BuildingInvalidatesEachControlOnceAndLeavesAShownDialogToBeDrawn)
{
    struct Case {
        char const* title;
        char const* windowFlags; // of the document's window
        int32_t createFlags;
        bool shown;
    };
    // The last argument combination matters: a window marked hidden in the document still appears
    // when Create gets 0, and Create's 1 hides a window the document would show.
    Case const cases[] = {
        { "shown", "0", 0, true },
        { "hidden by Create", "0", 1, false },
        { "hidden in the document, shown by Create", "XWIN_ISHIDDEN", 0, true },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        CResData res;
        ASSERT_TRUE(Load(res,
            Document(std::string("Create = 0, 10, 10, 200, 100, ") + c.windowFlags
                + "\n{ = Button, IDC_B\nCreate = \"\", 20, 20, 40, 20\n}\n"
                  "{ = Static, IDC_A\nCreate = text, 100, 20, 40, 20\n}\n")));
        // Areas marked by the previous case would make the region check pass without the dialog's
        // help, so the region starts empty.
        Render::Instance().GetClipRegion().Clear();
        CountingDialog dialog;
        ASSERT_EQ(dialog.Create(&res, 10, &RecordCall, c.createFlags, nullptr), 1);
        EXPECT_EQ(dialog.IsShowing(), c.shown);
        // The hidden dialog is expected to count 1 as well, and hidden calls are not counted, so
        // the pass happens before Create hides it.
        EXPECT_EQ(dialog.passes, 1);
        if (c.shown)
            for (int32_t i = 0; i < dialog.NumCntrls(); ++i) {
                CControlBase const* control = dialog.CntrlAt(i);
                // Controls store positions relative to the dialog, whereas the region is in screen
                // coordinates, hence the sum. The button gives 10 + 20 = 30 in both directions.
                EXPECT_TRUE(Render::Instance().GetClipRegion().IsWithinRegion({ dialog.GetX() + control->GetX(),
                    dialog.GetY() + control->GetY(), control->GetWidth(), control->GetHeight() }))
                    << "control " << control->GetID() << " is to be drawn";
            }
        dialog.Destroy();
    }
}

// Clicks a button in a dialog, then clones the dialog, destroys the original and clicks the clone.
// The user pointers differ, so the recorded call tells which of the two answered.
TEST_F(GuiDialog, AClickReachesTheCallbackAndAClonedDialogWorksAlone)
{
    CResData res;
    ASSERT_TRUE(Load(res,
        Document(kCreate
            + "{ = Button, IDC_B\nCreate = \"\", 20, 20, 40, 20\n}\n"
              "{ = Static, IDC_A\nCreate = text, 100, 20, 40, 20\n}\n")));
    int user = 0;
    // Held by pointer so that the source can be destroyed in mid-test, before the clone is used.
    auto source = std::make_unique<CDialog>();
    ASSERT_EQ(source->Create(&res, 10, &RecordCall, 0, &user), 1);
    // The button covers 30 to 69 across and 30 to 49 down on the screen, so (40, 40) hits it.
    Move(40, 40);
    Click(40, 40);
    Call const released { 2, 10, 2, 0, &user };
    // Moving and clicking may send other messages too, so the list is searched and not compared as
    // a whole.
    EXPECT_NE(std::find(s_calls.begin(), s_calls.end(), released), s_calls.end());

    CDialog clone;
    int other = 0;
    ASSERT_TRUE(clone.Clone(*source, &RecordCall, &other));
    // From here on the clone would fail if it still leaned on the source's records or controls.
    // `res`, which holds the bitmaps, stays alive.
    source.reset();
    EXPECT_EQ(clone.RecordCount(), 2u);
    EXPECT_EQ(clone.GetText(1), "text");
    s_calls.clear();
    Render::Instance().InvalidateArea(0, 0, 800, 600);
    Move(45, 45);
    Click(45, 45);
    Call const cloned { 2, 10, 2, 0, &other };
    EXPECT_NE(std::find(s_calls.begin(), s_calls.end(), cloned), s_calls.end());

    // A control that cannot be copied leaves the copy empty.
    clone.AddKeyStealer();
    CDialog failed;
    ox::log::CaptureSink sink;
    // The dialog being copied is the clone, which now has the extra control. The parentheses in
    // the expected message are empty because that control has no name from a document.
    EXPECT_FALSE(failed.Clone(clone, &RecordCall, nullptr));
    EXPECT_TRUE(sink.Contains("CDialog::Clone: Failed to clone dialog(IDD_W), control()'s type does not support "
                              "cloning atm."))
        << ::testing::PrintToString(sink.Lines());
    EXPECT_EQ(failed.RecordCount(), 0u);
    EXPECT_EQ(failed.GetID(), 0);
}

TEST_F(GuiDialog, ADropDownListOpensScrollsSelectsAndTypesAhead)
{
    // Twenty entries a.. t, the second spelt "Bravo"; 12 rows of 20.
    std::string entries;
    // Index i gets the letter 'a' + i, so "p" stands for index 15 and "f" for index 5 in the steps
    // below. The capital in "Bravo" is there to test case handling.
    for (int i = 0; i < 20; ++i)
        entries += i == 1 ? "Text = Bravo\n" : std::string("Text = ") + char('a' + i) + "-item\n";
    CResData res;
    ASSERT_TRUE(Load(res,
        kHeader
            + "{ = Window, IDD_W\nCreate = 0, 0, 0, 400, 400, 0\n{ = ComboboxEx, IDC_A\n"
              "Create = 10, 10, 100, 20, 250, 20, 12, 20, XKEY_NONE, 0\n"
            + entries + "DefaultText = c-item\n}\n}\n"));
    // The drop button wears the manager's default drop bitmaps and is clicked
    // through its highlight picture.
    CWinCtrl& manager = *glb->windowManager;
    ASSERT_NE(res.GetBm("H"), nullptr);
    manager.SetDefaultDrop(res.GetBm("N"), res.GetBm("P"), res.GetBm("H"), res.GetBm("D"));
    // The manager outlives this test while the bitmaps belong to `res`. Declared after `res`, the
    // guard resets the pictures before they are freed, also when an ASSERT leaves the test early.
    struct NoDefaultDrop {
        CWinCtrl& manager;
        ~NoDefaultDrop() { manager.SetDefaultDrop(nullptr, nullptr, nullptr, nullptr); }
    } const restore { manager };
    CDialog dialog;
    int user = 0;
    ASSERT_EQ(dialog.Create(&res, 10, &RecordCall, 0, &user), 1);
    auto* box = dynamic_cast<CComboboxEx*>(dialog.GetCtrl(1));
    ASSERT_NE(box, nullptr);
    // 250 / 20 leaves 12 whole rows, and 12 * 20 = 240. Twenty entries do not fit in twelve rows,
    // hence the slider.
    EXPECT_EQ(box->GetListHeight(), 240);
    EXPECT_EQ(box->GetItemCount(), 20);
    EXPECT_TRUE(box->NeedsSlider());
    EXPECT_EQ(box->GetSelectedIndex(), 2) << "the default text";
    // Lets messages left over from building arrive before the list is cleared, so that the
    // emptiness check speaks of SetSelected alone.
    Frames();
    s_calls.clear();
    // Choosing the current entry counts as success without a message; 20 is one past the last
    // index and is refused.
    EXPECT_EQ(box->SetSelected(2), 1);
    EXPECT_EQ(box->SetSelected(20), 0);
    Frames();
    EXPECT_TRUE(s_calls.empty()) << "the current index sends nothing";
    // Selecting by text respects case, unlike the type-ahead further down, so "C-ITEM" does not
    // find "c-item".
    EXPECT_FALSE(box->SetSelected("C-ITEM"));

    // The drop button (90..110) opens the list.
    Move(100, 20);
    Click(100, 20);
    ASSERT_TRUE(box->IsOpen());
    // Type-ahead: the first entry starting with "b" or "B", made the top.
    platform::windowinput::PushText(Window(), "b");
    // The text is only queued by PushText; running frames is what delivers it to the open list.
    Frames();
    EXPECT_EQ(box->GetSelectedIndex(), 1);
    Call const changed { 15, 10, 1, 0, &user };
    EXPECT_NE(std::find(s_calls.begin(), s_calls.end(), changed), s_calls.end());

    struct Row {
        char const* typed; // makes its entry the top
        int row;
        int selected;
    };
    // With top index 15 the list draws from entry 8, and clicks map to the
    // rows as drawn; with top index 5 the third row is entry 7.
    Row const rows[] = { { "p", 0, 8 }, { "f", 2, 7 } };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.typed);
        // A click on a row closes the list, so the second round has to open it again.
        if (!box->IsOpen()) {
            Move(100, 20);
            Click(100, 20);
        }
        ASSERT_TRUE(box->IsOpen());
        platform::windowinput::PushText(Window(), row.typed);
        Frames();
        // The window is at (0, 0) and the box ends at y 30, where the rows begin; adding 10 aims
        // at the middle of a row. Row 2 gives 30 + 40 + 10 = 80. For "p" the top is held at 20 -
        // 12 = 8, as twelve rows have to stay filled.
        int const y = 30 + row.row * 20 + 10;
        Move(40, y);
        Click(40, y);
        EXPECT_EQ(box->GetSelectedIndex(), row.selected);
        EXPECT_FALSE(box->IsOpen());
    }

    // A frame above the rows moves them down by its height.
    box->SetFrameHeight(4);
    Move(100, 20);
    Click(100, 20);
    ASSERT_TRUE(box->IsOpen());
    platform::windowinput::PushText(Window(), "f");
    Frames();
    // The rows now start at 34, so y = 55 is in the second one, which begins at 54. With "f" at
    // index 5 on top, that row is index 6.
    Move(40, 30 + 4 + 20 + 1);
    Click(40, 30 + 4 + 20 + 1);
    EXPECT_EQ(box->GetSelectedIndex(), 6);

    // Three entries fit: no slider, a frame of three rows.
    box->RemoveAll();
    box->Add(std::vector<std::string> { "x", "y", "z" });
    EXPECT_FALSE(box->NeedsSlider());
    // Three rows of 20 make 60, and the frame height of 4 is added above and below them, which
    // gives 68.
    EXPECT_EQ(box->GetFrameStatic()->GetHeight(), 60 + 8);
    s_calls.clear();
    // The entries are new, so index 0 is a change this time and the message is sent.
    EXPECT_EQ(box->SetSelected(0), 1);
    Frames();
    EXPECT_EQ(box->GetSelectedControl()->GetText(), "x");
    Call const first { 15, 10, 1, 0, &user };
    EXPECT_NE(std::find(s_calls.begin(), s_calls.end(), first), s_calls.end());
}

// Covers sizes of zero, which must be refused with a message, and the rule that a group box takes
// radio buttons but neither a plain button nor a one-line static. One refused child fails the
// whole dialog.
TEST_F(GuiDialog, ZeroHeightsAndGroupBoxes)
{
    struct Case {
        char const* title;
        std::string window;
        int32_t result;
        char const* logged;
    };
    Case const cases[] = {
        { "a drop-down of height 0",
            kCreate + "{ = ComboboxEx, IDC_A\nCreate = 10, 10, 100, 0, 250, 20, 12, 20, XKEY_NONE, 0\n}\n", 0,
            "The height 0 of box 1 is below 1" },
        { "a radio button in a group box",
            kCreate
                + "{ = Groupbox, IDC_A\nCreate = t, 0, 0, 100, 60, 0\n{ = Radio, IDC_B\n"
                  "Create = r, 5, 5, 80, 20, 16, XKEY_NONE, 0\n}\n}\n",
            1, nullptr },
        { "a button in a group box",
            kCreate
                + "{ = Groupbox, IDC_A\nCreate = t, 0, 0, 100, 60, 0\n{ = Button, IDC_B\n"
                  "Create = r, 5, 5, 80, 20\n}\n}\n",
            0, "Unable to add a Button to a groupbox" },
        { "a one-line static in a group box",
            kCreate
                + "{ = Groupbox, IDC_A\nCreate = t, 0, 0, 100, 60, 0\nCreateStatic = IDC_B, 0, 0, 0, 10, 10, 0\n}\n",
            0, "Unable to add a CreateStatic to a groupbox" },
        { "a radio button without hotkey and flags", kCreate + "{ = Radio, IDC_B\nCreate = r, 5, 5, 80, 20, 16\n}\n", 0,
            "Unable to get the create data for \"IDC_B\"" },
        { "a list row height of 0", kCreate + "{ = ListView, IDC_A\nCreate = 0, 0, 200, 100, 0, 12, 12, 20, 0\n}\n", 0,
            "Invalid item height(0)" },
        { "a tree row height of 0", kCreate + "{ = TreeView, IDC_A\nCreate = 0, 0, 200, 100, 0, 12, 12, 0\n}\n", 0,
            "Invalid item height(0)" },
        { "a drag handle", kCreate + "{ = DragHandle, IDC_A\nCreate = 0, 0, 200, 10\n}\n", 1, nullptr },
        { "a link whose browser-window item is not true",
            kCreate + "{ = URL, IDC_A\nCreate = t, \"https://example.org/\", 0, 0, 40, 20, NULL, 0\nDadur = 1\n}\n", 1,
            nullptr },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.title);
        CResData res;
        ASSERT_TRUE(Load(res, Document(c.window)));
        CDialog dialog;
        // The sink stays open for the whole case, so its lines can be printed by either of the
        // checks that follow.
        ox::log::CaptureSink sink;
        EXPECT_EQ(dialog.Create(&res, 10, &RecordCall, 0, nullptr), c.result) << ::testing::PrintToString(sink.Lines());
        if (c.logged) {
            EXPECT_TRUE(sink.Contains(c.logged)) << ::testing::PrintToString(sink.Lines());
        }
        if (!c.result) {
            EXPECT_EQ(dialog.RecordCount(), 0u);
        }
    }
}

// Fills a list of three columns from Text lines, the first with a cell for each column and the
// second with just one. It then tries to clone the dialog, which the list does not support.
TEST_F(GuiDialog, ListRowsFromTextEntriesAndAListCannotBeCloned)
{
    if (platform::FindSystemFont("DejaVuSans.ttf").empty())
        GTEST_SKIP() << "DejaVuSans.ttf is not installed (fonts-dejavu-core)";
    CResData res;
    ASSERT_TRUE(Load(res,
        "{ = Fonts\nBody = DejaVuSans.ttf, 12\n}\n"
            + Document(ListWith("", "Text = Body, a, b, c\nText = Body, d\n", 3)
                + "{ = Static, IDC_B\nCreate = t, 0, 0, 40, 20\n}\n")));
    CDialog dialog;
    ASSERT_EQ(dialog.Create(&res, 10, &RecordCall, 0, nullptr), 1);
    auto* list = static_cast<ListView*>(dialog.GetCtrl(1));
    ASSERT_EQ(list->GetNumItems(), 2);
    std::vector<std::string> texts;
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column) {
            // Reset for each cell, so that one without a control is noted as "-" and cannot repeat
            // the text of its neighbour. The second row therefore reads d, -, -.
            CControlBase* cell = nullptr;
            texts.push_back(list->GetSubItem(row, column, &cell) && cell ? cell->GetText() : "-");
        }
    EXPECT_EQ(texts, std::vector<std::string>({ "a", "b", "c", "d", "-", "-" }));

    CDialog clone;
    ox::log::CaptureSink sink;
    // The list is the first control of the document and cannot be copied, so the clone ends up
    // with no records and no id, although the static after it could have been copied.
    EXPECT_FALSE(clone.Clone(dialog, &RecordCall, nullptr));
    EXPECT_TRUE(sink.Contains("CDialog::Clone: Failed to clone dialog(IDD_W), control(IDC_A)'s type does not support "
                              "cloning atm."))
        << ::testing::PrintToString(sink.Lines());
    EXPECT_EQ(clone.RecordCount(), 0u);
    EXPECT_EQ(clone.GetID(), 0);
    EXPECT_EQ(dialog.GetText(2), "t") << "the source is untouched";
}
