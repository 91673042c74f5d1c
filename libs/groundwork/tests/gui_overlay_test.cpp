/*
 * Tests the language tool overlay: its toolbar window, text frames, pointer highlights,
 * screenshots and colour file. GuiOverlay prepares a scratch folder, a resource file and a fake
 * opener before the base fixture starts, then drives the shared tool with injected mouse events or
 * direct commands. The results are read back as screen pixels, tool state and files on disk. The
 * colour cases leave the shared overlay off and build a new tool for each resource file.
 */
#include "guifixture.h"

#include "groundwork/fontsystem/truetypefont.h"
#include "groundwork/gui/button.h"
#include "groundwork/gui/languagetool.h"
#include "groundwork/gui/static.h"
#include "groundwork/render/bitmap.h"
#include "groundwork/render/bitmapmanager.h"
#include "platform/file/filesystem.h"
#include "platform/file/fonts.h"
#include "platform/image/image.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace input = platform::windowinput;

namespace {

// Paths the tool asked to have opened, recorded by the fake opener. It outlives a single test, so
// SetUp empties it.
std::vector<std::string> s_opened;

class GuiOverlay : public GuiFixture {
protected:
    bool ShowTextFrames() const override { return true; }
    // The order matters: the tool looks for its resource file under the current folder, so the
    // folder change and the file must both be in place before the base SetUp starts the GUI. The
    // temporary ofstream closes at the end of its statement, so the text is on disk by then.
    void SetUp() override
    {
        ASSERT_TRUE(platform::GetCurrentFolder(m_previous));
        ASSERT_TRUE(platform::SetCurrentFolder(m_folder.Path()));
        // The overlay takes its colours from here and stays off without it.
        std::filesystem::create_directories(m_folder.Path() + "/xrs");
        std::ofstream(m_folder.Path() + "/xrs/languagetool.xrs") << "{ = Data\n}\n";
        s_opened.clear();
        LanguageTool::SetOpenerForTesting([](std::string const& path) {
            s_opened.push_back(path);
            return true;
        });
        GuiFixture::SetUp();
        m_tool = LanguageTool::Get();
    }
    // The GUI shuts down first, while its folder is still current and the fake opener still
    // installed. The old folder is restored before m_folder is destroyed.
    void TearDown() override
    {
        GuiFixture::TearDown();
        LanguageTool::SetOpenerForTesting(nullptr);
        platform::SetCurrentFolder(m_previous);
    }
    // Clicks a toolbar button with real input events: 3 pixels in from its left edge, at half its
    // height. The events are queued, and Frames lets the tool handle them before the caller checks
    // anything. The tool window must exist.
    void ClickTool(int32_t command)
    {
        render::Rectangle<int> const rect = LanguageTool::ButtonRect(command);
        int const x = rect.x + 3;
        int const y = rect.y + rect.height / 2;
        input::PushMouseMotion(m_tool->ToolWindow(), x, y);
        input::PushMouseButton(m_tool->ToolWindow(), 1, true, x, y);
        input::PushMouseButton(m_tool->ToolWindow(), 1, false, x, y);
        Frames();
    }

    ScratchFolder m_folder;
    std::string m_previous;
    LanguageTool* m_tool { nullptr };
};

using GuiNoOverlay = GuiFixture;

// The globals' overlay stays off; each case makes its own.
class GuiOverlayColours : public GuiOverlay {
protected:
    bool ShowTextFrames() const override { return false; }
};

} // namespace

TEST_F(GuiNoOverlay, NothingWithoutTheOption)
{
    LanguageTool* tool = LanguageTool::Get();
    ASSERT_NE(tool, nullptr);
    EXPECT_FALSE(tool->IsCreated());
    EXPECT_EQ(tool->ToolWindow(), nullptr);
    // On a tool that was not created, neither the command nor a field as large as the screen may
    // change anything.
    tool->OnCommand(LanguageTool::kShowFrames);
    EXPECT_FALSE(tool->RedrawScreen());
    tool->CheckTextFieldIntersect(0, 0, 800, 600);
    EXPECT_TRUE(tool->Highlights().empty());
}

TEST_F(GuiOverlay, ToolWindowClicksSwitchFramesAndStepTheColour)
{
    ASSERT_TRUE(m_tool->IsCreated());
    EXPECT_EQ(platform::GetWindowClassName(m_tool->ToolWindow()), "NavigationDialog");
    EXPECT_EQ(platform::GetWindowTitle(m_tool->ToolWindow()), "Didiru Language Tool Dialog");

    std::string const path = platform::FindSystemFont("DejaVuSans.ttf");
    if (path.empty())
        GTEST_SKIP() << "DejaVuSans.ttf is not installed (fonts-dejavu-core)";
    TrueTypeFont font(14);
    ASSERT_EQ(font.Load(path.c_str(), 0), 1);
    CWindow window;
    window.Create("test.xrs", 1, 0, 0, 400, 300, 0);
    CStatic label;
    label.Create("Framed text", 100, 100, 150, 20, 0);
    label.SetFont(&font, nullptr);
    window.AddCntrl(&label, 0);
    manager().AddWindow(&window, &Record, nullptr);

    ClickTool(LanguageTool::kShowFrames);
    EXPECT_TRUE(m_tool->ShowsFrames());
    Move(10, 10);
    Rgba const white(255, 255, 255, 255);
    // The label's corner is at 100, 100. A frame one pixel thick colours that pixel but not 101,
    // 101; the bold frame is two thick and reaches it. The pointer stays clear of the label, so a
    // highlight cannot account for the colour.
    EXPECT_EQ(Pixel(100, 100), white);
    EXPECT_NE(Pixel(101, 101), white);
    ClickTool(LanguageTool::kBoldFrames);
    EXPECT_EQ(m_tool->Thickness(), 2);
    Move(12, 12);
    EXPECT_EQ(Pixel(101, 101), white);

    TRGBA const before = m_tool->FrameColor();
    ClickTool(LanguageTool::kChangeColour);
    EXPECT_NE(m_tool->FrameColor(), before);
    EXPECT_EQ(m_tool->FrameColor().a, 255);
    ClickTool(LanguageTool::kShowFrames);
    EXPECT_FALSE(m_tool->ShowsFrames());
    manager().RemoveWindow(&window);
}

TEST_F(GuiOverlay, HighlightsAndFontColours)
{
    m_tool->OnCommand(LanguageTool::kShowFrames);
    Move(150, 50);
    // Starts from an empty list, so the count covers just the next two calls. With the pointer at
    // x 150, a field from 100 with width 50 ends at 150 and still counts, while one starting at
    // 151 does not.
    m_tool->ClearTextFrames();
    m_tool->CheckTextFieldIntersect(100, 40, 50, 20); // right edge at the pointer
    m_tool->CheckTextFieldIntersect(151, 40, 50, 20);
    ASSERT_EQ(m_tool->Highlights().size(), 1u);
    EXPECT_EQ(m_tool->Highlights()[0], (render::Rectangle<int>(100, 40, 50, 20)));

    // With font-variable colours and two frame colours, the font at
    // position 2 of the fonts seen takes colour 0.
    m_tool->SetFrameColors({ TRGBA(255, 0, 0, 255), TRGBA(0, 0, 255, 255) });
    m_tool->OnCommand(LanguageTool::kFontVariable);
    TrueTypeFont fonts[3] { TrueTypeFont(8), TrueTypeFont(9), TrueTypeFont(10) };
    Bitmap* bitmap = BitmapManager::Instance().Create(4, 4);
    Rgba pixel;
    for (TrueTypeFont& font : fonts)
        m_tool->DrawBoundingRect(bitmap, 4, 4, &font);
    // Array elements lie at rising addresses, so this is fonts[2], last both by address and in the
    // order drawn. Position 2 with two colours gives 2 % 2 = 0, red.
    CFont* third
        = std::max({ static_cast<CFont*>(&fonts[0]), static_cast<CFont*>(&fonts[1]), static_cast<CFont*>(&fonts[2]) });
    // Wipes the frames of the first pass, so the red found below comes from this one call. Red at
    // 3, 3 shows that the 40x40 box was cut to the 4x4 bitmap with its far edges kept.
    bitmap->Clear();
    m_tool->DrawBoundingRect(bitmap, 40, 40, third); // a box larger than the bitmap stays inside it
    bitmap->GetPixel(0, 0, pixel);
    EXPECT_EQ(pixel, Rgba(255, 0, 0, 255));
    bitmap->GetPixel(3, 3, pixel);
    EXPECT_EQ(pixel, Rgba(255, 0, 0, 255));
    BitmapManager::Instance().Destroy(bitmap);
}

TEST_F(GuiOverlay, ScreenshotsOfEveryWindowWithAnEscapedIndex)
{
    CWindow windows[3];
    // The last id holds a path step and markup, to test both the file name and the index page.
    char const* ids[3] = { "Lobby", "Cashier", "../<b>x" };
    for (int i = 0; i < 3; ++i) {
        windows[i].Create("test.xrs", i + 1, 10 * i, 10 * i, 100, 100, 0);
        windows[i].SetResID(ids[i]);
        manager().AddWindow(&windows[i], &Record, nullptr);
    }
    CButton button;
    button.Create(5, "", 0, 0, 100, 100, XKEY_NONE, 0);
    button.AddReleaseMessage("LanguageTool.Screenshots");
    windows[2].AddCntrl(&button, 0);
    // All three windows cover 50, 50, so the one with the button has to be in front to get the
    // click.
    windows[2].ToFront();
    Move(50, 50);
    Click(50, 50);
    // Delivers the message that the button's release queued. The small invalid area then gives the
    // next frame something to draw before the folder is read.
    msgcoord::Coordinator::Instance().ProcessQueue();
    Render::Instance().InvalidateArea(0, 0, 1, 1);
    Frames(1);

    std::vector<std::filesystem::path> folders;
    for (auto const& entry : std::filesystem::directory_iterator(m_folder.Path()))
        if (entry.path().filename() != "xrs")
            folders.push_back(entry.path());
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].filename().string().rfind("imgs_", 0), 0u);
    std::vector<std::string> jpegs;
    std::string index;
    for (auto const& entry : std::filesystem::directory_iterator(folders[0])) {
        std::string const name = entry.path().filename().string();
        EXPECT_NE(entry.path().extension(), ".bmp");
        if (entry.path().extension() == ".jpg") {
            jpegs.push_back(name);
            std::ifstream file(entry.path(), std::ios::binary);
            std::string const bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            platform::ImageSize size;
            std::string reason;
            std::vector<uint32_t> pixels;
            EXPECT_EQ(platform::DecodeImage(
                          reinterpret_cast<uint8_t const*>(bytes.data()), bytes.size(), int(platform::ImageFormat::Jpg),
                          [&](int w, int h) {
                              pixels.resize(size_t(w) * size_t(h));
                              return static_cast<void*>(pixels.data());
                          },
                          size, reason),
                platform::ImageStatus::Ok)
                << reason;
            // Each picture is the whole 800x600 screen, not the 100x100 window.
            EXPECT_EQ(size.width, 800);
            EXPECT_EQ(size.height, 600);
        } else if (name.rfind("index_", 0) == 0) {
            std::ifstream file(entry.path());
            std::stringstream text;
            text << file.rdbuf();
            index = text.str();
        }
    }
    // Directory order is unspecified; sorting puts the names in order of their leading number.
    std::sort(jpegs.begin(), jpegs.end());
    ASSERT_EQ(jpegs.size(), 3u);
    // Numbered from the back of the list; the resource id cannot leave the folder.
    EXPECT_EQ(jpegs[0].rfind("0_Lobby_", 0), 0u);
    EXPECT_EQ(jpegs[1].rfind("1_Cashier_", 0), 0u);
    // Each of `.`, `.`, `/`, `<` and `>` becomes an underscore, so the id turns into `____b_x`,
    // set between the number's underscore and a trailing one.
    EXPECT_EQ(jpegs[2].rfind("2_____b_x_", 0), 0u);
    EXPECT_NE(index.find("<html><body>"), std::string::npos);
    EXPECT_EQ(index.find("<b>x"), std::string::npos);
    EXPECT_NE(index.find("<br><b> File : test.xrs"), std::string::npos);
    ASSERT_EQ(s_opened.size(), 1u);
    EXPECT_NE(s_opened[0].find("index_"), std::string::npos);
    for (CWindow& window : windows)
        manager().RemoveWindow(&window);
}

TEST_F(GuiOverlayColours, ReadFromTheResourceFileOrTheOverlayStaysOff)
{
    struct Case {
        char const* what;
        char const* file; // null: no file
        bool created;
        TRGBA highlight;
        std::vector<TRGBA> frames;
    };
    TRGBA const red(255, 0, 0, 255);
    TRGBA const white(255, 255, 255, 255);
    // Red and white are the defaults, expected even when creation fails. In the second case `c`
    // and `C` both add a frame colour while `d` is ignored. An unknown colour name adds nothing,
    // so the list falls back to white but the tool is still created.
    Case const cases[] = {
        { "no file", nullptr, false, red, { white } },
        { "highlight and two frame colours",
            "{ = Data\nHighlightColor = \"0 0 255 128\"\n{ = FrameColors\nc = green\nC = \"1 2 3 4\"\nd = red\n}\n}\n",
            true, TRGBA(0, 0, 255, 128), { TRGBA(0, 255, 0, 255), TRGBA(1, 2, 3, 4) } },
        { "no colours", "{ = Data\n{ = FrameColors\nc = nocolour\n}\n}\n", true, red, { white } },
        { "a load that fails", "{ = Defaults\nFont = Missing\n}\n", false, red, { white } },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what SetUp or the previous case wrote; removing a file that is not there is no
        // error.
        std::filesystem::remove(m_folder.Path() + "/xrs/languagetool.xrs");
        if (c.file)
            std::ofstream(m_folder.Path() + "/xrs/languagetool.xrs") << c.file;
        // A new tool for each case, so no colours carry over. The option has to be set before
        // Create.
        LanguageTool tool;
        tool.ParseDebugOptions("showtextframes", "yes");
        tool.Create();
        EXPECT_EQ(tool.IsCreated(), c.created);
        EXPECT_EQ(tool.ToolWindow() != nullptr, c.created);
        EXPECT_EQ(tool.HighlightColor(), c.highlight);
        EXPECT_EQ(tool.FrameColors(), c.frames);
    }
}
