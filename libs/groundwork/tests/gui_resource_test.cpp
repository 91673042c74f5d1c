/*
 * Writes small .xrs files, and solid-colour PNGs where a test needs them, loads them through
 * CResData and checks what reaches the cursors, controls and posted messages. Each test takes the
 * same path: Put writes the files, Load reads the .xrs, and the cursor manager, a control or a
 * dispatcher then uses the result. The bitmap manager, cursor manager, mouse and message
 * coordinator are shared rather than owned by a test, so the order of loading, freeing and
 * detaching matters.
 */
#include "resourcefixture.h"

#include "groundwork/fontsystem/truetypefontcache.h"
#include "groundwork/gui/animatedcursor.h"
#include "groundwork/gui/button.h"
#include "groundwork/gui/checkbox.h"
#include "groundwork/gui/cursormanager.h"
#include "groundwork/gui/imagecursor.h"
#include "groundwork/gui/static.h"
#include "groundwork/msgcoord/messagedispatcher.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/resource/resdata.h"
#include "platform/file/filesystem.h"
#include "platform/file/fonts.h"
#include "platform/window/cursor.h"

#include <filesystem>
#include <fstream>
#include <optional>

namespace {

// Whether anything still holds the cached bitmap of a file that is gone
// from the disk: a cached one loads, a released one does not.
bool StillCached(std::string const& name)
{
    // The file must be deleted before this is called; otherwise LoadShared could read it from the
    // disk and the answer would say nothing about the cache.
    Bitmap* bitmap = BitmapManager::Instance().LoadShared(name);
    bool const cached = bitmap != nullptr;
    // Gives back the reference the probe itself just took. Without it the first question about
    // a.png would keep the bitmap alive and the later EXPECT_FALSE would fail.
    BitmapManager::Instance().Destroy(bitmap);
    return cached;
}

} // namespace

TEST_F(GuiResources, CursorsLoadOnceByNameAndKeepNoClipWithoutACursor)
{
    Put("a.png", Solid(8, 8, Rgba(255, 0, 0, 255)));
    Put("b.png", Solid(8, 8, Rgba(0, 255, 0, 255)));
    Put("c.png", Solid(8, 8, Rgba(0, 0, 255, 255)));
    // The spinner has one usable frame and one naming an undefined bitmap; the test still expects
    // a cursor from it. Keys and type names vary in case on purpose of the lookup.
    Put("first.xrs",
        "{ = Bitmaps\nA = a.png, 0, 0, -1, -1\n}\n{ = Cursors\n{ = ImageCursor, pointer\nImage = A\nHotSpot = 2, 3\n}\n"
        "{ = animatedcursor, spinner\n{ = Animation\nframe = A, 10\nFrame = unknown, 10\n}\nSize = 8, 8\n}\n}\n");
    // The pointer repeats a name from the first file. The others yield no cursor: one has no Size,
    // one no name, one an undefined image and one an unknown type.
    Put("second.xrs",
        "{ = Bitmaps\nB = b.png, 0, 0, -1, -1\nC = c.png, 0, 0, -1, -1\n}\n{ = Cursors\n"
        "{ = imagecursor, pointer\nImage = B\n}\n"
        "{ = animatedcursor, nosize\n{ = animation\nframe = C, 10\n}\n}\n"
        "{ = imagecursor\nImage = C\n}\n{ = imagecursor, noimage\nImage = unknown\n}\n"
        "{ = othercursor, other\nImage = C\n}\n}\n");
    {
        // Both objects die at the end of this block, so a picture found in the cache later is held
        // by something other than the resource data.
        CResData first;
        CResData second;
        ASSERT_EQ(first.Load("first.xrs"), 1);
        ASSERT_EQ(second.Load("second.xrs"), 1);
    }
    std::filesystem::remove(m_folder.Path() + "/a.png");
    std::filesystem::remove(m_folder.Path() + "/b.png");
    std::filesystem::remove(m_folder.Path() + "/c.png");
    CursorManager& cursors = CursorManager::Instance();
    auto const* pointer = dynamic_cast<ImageCursor*>(cursors.GetCursor("pointer"));
    ASSERT_NE(pointer, nullptr);
    // The hot spot (2, 3) stands only in the first file, so it shows that the second pointer did
    // not replace the first.
    EXPECT_EQ(std::make_pair(pointer->HotX(), pointer->HotY()), std::make_pair(2, 3));
    auto const* spinner = dynamic_cast<AnimatedCursor*>(cursors.GetCursor("spinner"));
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(spinner->GetAnimation().GetBounds().width, 8);
    for (char const* name : { "nosize", "noimage", "other" })
        EXPECT_EQ(cursors.GetCursor(name), nullptr) << name;
    // Neither file defines an arrow, so this one exists without them.
    EXPECT_NE(cursors.GetCursor("arrow"), nullptr);
    // The first file's clone holds its picture; the second's were all released.
    EXPECT_TRUE(StillCached("a.png"));
    EXPECT_FALSE(StillCached("b.png"));
    EXPECT_FALSE(StillCached("c.png"));
    glb->mouse->Exit(); // as the GUI's exit, before the cursors go
    cursors.DestroyCursors();
    EXPECT_FALSE(StillCached("a.png"));
}

TEST_F(GuiResources, ImageCursorOfAFileFollowsThePointer)
{
    Put("cursor.png", Solid(6, 6, Rgba(255, 0, 255, 255)));
    Put("main.xrs",
        "{ = Bitmaps\nPointer = cursor.png, 0, 0, -1, -1\n}\n"
        "{ = Cursors\n{ = imagecursor, pointer\nImage = pointer\nHotSpot = 3, 2\nAlwaysRedraw = true\n}\n}\n");
    CResData resources;
    ASSERT_EQ(resources.Load("main.xrs"), 1);
    resources.Free(); // the cursor keeps its own clip
    Probe area(1, 0, 0, 400, 300);
    area.SetCursor("pointer");
    m_window.AddCntrl(&area, 0);
    manager().AddWindow(&m_window, &Record, nullptr);
    Move(10, 10);
    Rgb black { 0, 0, 0 };
    Render::Instance().ClearScreen(black);
    // A frame reads the window's messages after its draw pass, so the
    // motion shows on the second.
    platform::windowinput::PushMouseMotion(Window(), 200, 150);
    Frames(2);
    EXPECT_EQ(platform::GetCursor(), nullptr) << "the system cursor hides";
    // With the hot spot (3, 2) and the pointer at (200, 150), the 6 x 6 picture starts at (197,
    // 148) and ends at (202, 153). The next two checks look one pixel outside on the left and on
    // the right.
    EXPECT_EQ(Pixel(197, 148), Rgba(255, 0, 255, 255));
    EXPECT_EQ(Pixel(202, 153), Rgba(255, 0, 255, 255));
    EXPECT_NE(Pixel(196, 148), Rgba(255, 0, 255, 255));
    EXPECT_NE(Pixel(203, 153), Rgba(255, 0, 255, 255));
    glb->mouse->SetCursor(CMouse::CURSOR_ARROW);
}

TEST_F(GuiResources, DefaultsOfAFileReachACheckBoxCreatedAfterwards)
{
    if (platform::FindSystemFont("DejaVuSans.ttf").empty())
        GTEST_SKIP() << "DejaVuSans.ttf is not installed (fonts-dejavu-core)";
    Put("check.png", Solid(16, 16, Rgba(0, 255, 0, 255)));
    // Check names the bitmap as tick while it is defined as Tick, so the lookup has to ignore
    // case.
    Put("main.xrs",
        "{ = Fonts\nBody = DejaVuSans.ttf, 12\n}\n{ = Bitmaps\nTick = check.png, 0, 0, -1, -1\n}\n"
        "{ = Defaults\nFont = Body\nCheck = tick\n}\n");
    CResData resources;
    ASSERT_EQ(resources.Load("main.xrs"), 1);
    CCheckbox box;
    box.Create(4, "Accept", 10, 10, 200, 20, 16, XKEY_NONE, CNTRL_HASBITMAP);
    m_window.AddCntrl(&box, 0);
    manager().AddWindow(&m_window, &Record, nullptr);
    EXPECT_EQ(box.GetFont(), CResData::GetFont("Body"));
    Rgb black { 0, 0, 0 };
    Render::Instance().ClearScreen(black);
    // Ticks the box by a message instead of a click, so the test does not depend on pointer input.
    box.OnGuiMsg({ "check" });
    Frames(1);
    EXPECT_EQ(Pixel(15, 15), Rgba(0, 255, 0, 255));
    // The box is a local and the window belongs to the fixture, so the window must let go of it
    // before it is destroyed.
    m_window.RemoveAllCntrl();
}

namespace {

void DispatchOnRelease(int32_t msg, int32_t, intptr_t a, intptr_t, void* user)
{
    // The user pointer must be the dispatcher given to AddWindow, and a carries the control's id.
    // Reacting to message 2 alone gives one dispatch per click, which the exact list compared in
    // the test relies on.
    if (msg == 2)
        static_cast<msgcoord::MessageDispatcher*>(user)->Dispatch(int32_t(a));
}

} // namespace

TEST_F(GuiResources, AClickedButtonPostsTheMessagesOfItsId)
{
    struct Sniffer : msgcoord::Subscriber {
        // Registration is tied to the object's lifetime, so the coordinator is not left with a
        // pointer to a dead sniffer when the test ends.
        Sniffer() { msgcoord::Coordinator::Instance().AddSniffer(this); }
        ~Sniffer() override { msgcoord::Coordinator::Instance().RemoveSubscriber(this); }
        void HandleMessage(msgcoord::Message const& m) override { seen.push_back(m.ToString()); }
        std::vector<std::string> seen;
    } sniffer;
    // The entry is keyed by IDC_OK, which Defines turns into 7, the id the button is created with.
    // Message and message both count, in file order, and two quoted values on a line make one
    // message with an argument.
    Put("main.xrs",
        "{ = Defines\nIDC_OK = 7\n}\n{ = Data\n{ = Buttons\n{ = IDC_OK\nMessage = \"Lobby.Open\", \"cashier\"\n"
        "message = \"Lobby.Close\"\n}\n}\n}\n");
    CResData resources;
    ASSERT_EQ(resources.Load("main.xrs"), 1);
    msgcoord::MessageDispatcher dispatcher;
    dispatcher.ReadConfig(resources, "Buttons");
    CButton button;
    button.Create(7, "", 10, 10, 50, 20, XKEY_NONE, 0);
    m_window.AddCntrl(&button, 0);
    manager().AddWindow(&m_window, &DispatchOnRelease, &dispatcher);
    Frames(1);
    Move(20, 20); // a button takes a press only after the pointer came over it
    Click(20, 20);
    // The sniffer's list is read only after the queue has been processed, since that is when the
    // posted messages are delivered.
    msgcoord::Coordinator::Instance().ProcessQueue();
    std::vector<std::string> posted;
    for (std::string const& text : sniffer.seen)
        if (text.rfind("Lobby.", 0) == 0)
            posted.push_back(text);
    EXPECT_EQ(posted, (std::vector<std::string> { "Lobby.Open cashier", "Lobby.Close" }));
    m_window.RemoveAllCntrl();
}
