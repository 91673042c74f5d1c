// The message box drawn into a real window on a virtual X display, one
// screenshot per type with a long text: where the card, the caption, the
// wrapped text, the icon and the buttons land, and that nothing spills.
#include "messagedialogfixture.h"

#include "groundwork/gui/window.h"
#include "groundwork/render/rgba.h"
#include "groundwork/testing/screenscene.h"
#include "groundwork/testing/solidbitmap.h"

#include <gtest/gtest.h>
#include <ostream>

using common::MessageDialog;

// The suppressions of the whole lobbyware test binary (one definition only).
// SDL's X11 start-up leaves libdbus's global state behind. gloox 1.0.24's
// GnuTLS client never frees its credentials (its destructor skips them, and
// its cleanup allocates a new set), so each plain gloox client of the chat
// tests (the staff accounts) leaves one set with the system's trust list
// behind; the chat client itself uses its own TLS.
extern "C" char const* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n"
           "leak:gnutls_certificate_allocate_credentials\n";
}

namespace {

constexpr int kLeft = (ScreenScene::kWidth - 480) / 2;
constexpr int kTop = (ScreenScene::kHeight - 236) / 2;

Rgba const kWhite(255, 255, 255, 255);
Rgba const kBlack(0, 0, 0, 255);
Rgba const kBorder(196, 202, 212, 255);
Rgba const kFooter(245, 247, 250, 255);
Rgba const kPrimary(0x25, 0x63, 0xEB, 255);
Rgba const kSecondary(255, 255, 255, 255);
Rgba const kError(0xDC, 0x26, 0x26, 255);
Rgba const kQuestion(0x25, 0x63, 0xEB, 255);

std::string const kLongText = "The connection to the game server was lost while your last hand was being settled. "
                              "Your balance is safe: the result will show in your history as soon as the server "
                              "answers again. Do you want to try to connect once more?";

void Callback(int32_t, int32_t, intptr_t, intptr_t, void*) { }

bool Near(Rgba a, Rgba b, int tolerance = 3)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Pixels of the box's area (x, y, w, h) darker than mid grey: text.
int Dark(std::vector<uint32_t> const& shot, int x, int y, int w, int h)
{
    int count = 0;
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column) {
            Rgba const p = ScreenScene::At(shot, kLeft + column, kTop + row);
            count += p.r + p.g + p.b < 3 * 128;
        }
    return count;
}

// Pixels of the area that are not `colour`.
int Other(std::vector<uint32_t> const& shot, int x, int y, int w, int h, Rgba colour)
{
    int count = 0;
    for (int row = y; row < y + h; ++row)
        for (int column = x; column < x + w; ++column)
            count += !Near(ScreenScene::At(shot, kLeft + column, kTop + row), colour);
    return count;
}

struct Case {
    char const* name;
    MessageDialog::DIALOG_TYPE type;
    MessageDialog::ICON_TYPES icon;
    Rgba iconColour;
    // The colours at the left button place (x 260) and the right one (x 368).
    Rgba left;
    Rgba right;
};

// The type's name in the test's name and messages.
void PrintTo(Case const& c, std::ostream* os) { *os << c.name; }

class MessageDialogOnScreen : public ::testing::TestWithParam<Case> { };

} // namespace

TEST_P(MessageDialogOnScreen, ACentredCardWithItsButtons)
{
    Case const& c = GetParam();
    ScreenScene screen;
    if (!screen.Unavailable().empty())
        GTEST_SKIP() << screen.Unavailable();
    if (!InstallMessageDialogResources(screen.Folder().Path()))
        GTEST_SKIP() << "the pictures cannot be drawn (ImageMagick, fonts-dejavu-core)";
    CurrentFolder current(screen.Folder().Path());
    ASSERT_TRUE(current.Changed());
    ASSERT_TRUE(screen.Start("MessageDialogScene"));

    auto black = SolidBitmap(ScreenScene::kWidth, ScreenScene::kHeight, kBlack);
    CWindow background;
    background.Create("scene.xrs", 9, 0, 0, ScreenScene::kWidth, ScreenScene::kHeight, 0);
    background.SetBitmap(black.get());
    background.SetFrameFlag(4);
    glb->windowManager->AddWindow(&background, &Callback, nullptr);

    MessageDialog box;
    ASSERT_TRUE(box.Init("Scene.Closed", ""));
    ASSERT_TRUE(box.Show("Connection lost", kLongText, c.icon, c.type, true, false));
    std::string reason;
    std::vector<uint32_t> const shot = screen.Shoot(std::string(c.name) + ".png", reason);
    ASSERT_EQ(shot.size(), size_t(ScreenScene::kWidth) * ScreenScene::kHeight) << reason;

    // Centred: black around the card, its border on the edge.
    EXPECT_TRUE(Near(ScreenScene::At(shot, kLeft - 2, kTop + 100), kBlack));
    EXPECT_TRUE(Near(ScreenScene::At(shot, kLeft + 480 + 1, kTop + 100), kBlack));
    EXPECT_TRUE(Near(ScreenScene::At(shot, kLeft + 240, kTop - 2), kBlack));
    EXPECT_TRUE(Near(ScreenScene::At(shot, kLeft + 240, kTop + 236 + 1), kBlack));
    EXPECT_TRUE(Near(ScreenScene::At(shot, kLeft, kTop + 100), kBorder));
    EXPECT_TRUE(Near(ScreenScene::At(shot, kLeft + 479, kTop + 100), kBorder));

    // The icon's disc left of its glyph, the caption in bold on one line.
    EXPECT_TRUE(Near(ScreenScene::At(shot, kLeft + 24 + 8, kTop + 24 + 24), c.iconColour, 8));
    EXPECT_GT(Dark(shot, 92, 24, 340, 24), 150) << "the caption";
    // The text wraps into five lines 21 pixels apart inside its area and
    // nothing of it spills to the right, under it or onto the caption.
    for (int line = 0; line < 5; ++line)
        EXPECT_GT(Dark(shot, 92, 52 + line * 21, 364, 21), 40) << "text line " << line;
    EXPECT_EQ(Other(shot, 456, 50, 22, 118, kWhite), 0) << "right of the text";
    EXPECT_EQ(Other(shot, 2, 164, 476, 6, kWhite), 0) << "under the text";
    EXPECT_EQ(Other(shot, 92, 50, 340, 6, kWhite), 0) << "between caption and text";
    EXPECT_GT(Dark(shot, 444, 10, 26, 26), 0) << "the close button";

    // The footer and the buttons of the type, with their labels inside them.
    EXPECT_TRUE(Near(ScreenScene::At(shot, kLeft + 20, kTop + 200), kFooter));
    EXPECT_TRUE(Near(ScreenScene::At(shot, kLeft + 260 + 8, kTop + 186 + 17), c.left)) << "left button place";
    EXPECT_TRUE(Near(ScreenScene::At(shot, kLeft + 368 + 8, kTop + 186 + 17), c.right)) << "right button place";
    EXPECT_GT(Other(shot, 368 + 20, 186 + 6, 56, 22, c.right), 20) << "a label on the right button";
    if (!Near(c.left, kFooter)) {
        EXPECT_GT(Other(shot, 260 + 20, 186 + 6, 56, 22, c.left), 20) << "a label on the left button";
    }
    EXPECT_EQ(Other(shot, 20, 180, 220, 50, kFooter), 0) << "nothing else on the footer";

    box.Destroy();
    TrueTypeFontCache::Clear();
}

INSTANTIATE_TEST_SUITE_P(Types, MessageDialogOnScreen,
    ::testing::Values(Case { "ok", MessageDialog::DIALOG_TYPE_OK, 4, kError, kFooter, kPrimary },
        Case { "yesno", MessageDialog::DIALOG_TYPE_YES_NO, 1, kQuestion, kPrimary, kSecondary },
        Case { "okcancel", MessageDialog::DIALOG_TYPE_OK_CANCEL, 0, kQuestion, kPrimary, kSecondary }),
    [](::testing::TestParamInfo<Case> const& param) { return std::string(param.param.name); });
