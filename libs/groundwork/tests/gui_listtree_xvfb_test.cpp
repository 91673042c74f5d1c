// A sorted list with a selection and a tree drawn into a real window on a
// virtual X display of their own; the screen is read back as a PNG and
// checked at known spots.
#include "groundwork/core/globals.h"
#include "groundwork/fontsystem/truetypefont.h"
#include "groundwork/gui/canvas.h"
#include "groundwork/gui/dragbutton.h"
#include "groundwork/gui/listview.h"
#include "groundwork/gui/sliderex.h"
#include "groundwork/gui/treeview.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/gui/window.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/render.h"
#include "groundwork/testing/screenscene.h"
#include "groundwork/testing/solidbitmap.h"
#include "platform/file/fonts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = ScreenScene::kWidth;
constexpr int kHeight = ScreenScene::kHeight;

Rgba const kBackdrop(40, 40, 40, 255);
Rgba const kListBackground(20, 20, 70, 255);
Rgba const kSelected(230, 130, 0, 255);
Rgba const kHeader(90, 90, 90, 255);
Rgba const kThumb(0, 190, 190, 255);
Rgba const kArrow(120, 0, 120, 255);
Rgba const kExpand(220, 220, 30, 255);
// The tag of row value v, shown by a canvas in column 1.
Rgba Tag(int v) { return Rgba(uint8_t(20 * v), 200, uint8_t(250 - 20 * v), 255); }

ManagedBitmap Solid(int w, int h, Rgba colour) { return SolidBitmap(w, h, colour); }

void Callback(int32_t, int32_t, intptr_t, intptr_t, void*) { }

Rgba At(std::vector<uint32_t> const& shot, int x, int y) { return ScreenScene::At(shot, x, y); }

void ExpectColour(std::vector<uint32_t> const& shot, int x, int y, Rgba expected, std::string const& what)
{
    Rgba const got = At(shot, x, y);
    EXPECT_EQ(got.r, expected.r) << what << " at " << x << ", " << y;
    EXPECT_EQ(got.g, expected.g) << what << " at " << x << ", " << y;
    EXPECT_EQ(got.b, expected.b) << what << " at " << x << ", " << y;
}

// Whether the area holds a pixel bright in every channel: drawn white text.
bool HasText(std::vector<uint32_t> const& shot, int x, int y, int w, int h)
{
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            if (Rgba const p = At(shot, i, j); p.r > 150 && p.g > 150 && p.b > 150)
                return true;
    return false;
}

} // namespace

TEST(ListAndTreeOnScreen, SortedListWithASelectionAndATree)
{
    ScreenScene scene;
    if (!scene.Unavailable().empty())
        GTEST_SKIP() << scene.Unavailable();
    std::string const fontPath = platform::FindSystemFont("DejaVuSans.ttf");
    if (fontPath.empty())
        GTEST_SKIP() << "DejaVuSans.ttf is not installed (fonts-dejavu-core)";
    ASSERT_TRUE(scene.Start("ListTreeScene"));
    {
        TrueTypeFont font(14);
        ASSERT_EQ(font.Load(fontPath.c_str(), 0), 1);
        glb->windowManager->SetDefaultFont(&font);
        auto arrow = Solid(20, 20, kArrow);
        glb->windowManager->SetDefaultArrowUp(
            arrow->ToBitmapClip(), arrow->ToBitmapClip(), arrow->ToBitmapClip(), arrow->ToBitmapClip());
        glb->windowManager->SetDefaultArrowDown(
            arrow->ToBitmapClip(), arrow->ToBitmapClip(), arrow->ToBitmapClip(), arrow->ToBitmapClip());

        auto backdrop = Solid(kWidth, kHeight, kBackdrop);
        CWindow window;
        window.Create("scene.xrs", 1, 0, 0, kWidth, kHeight, 0);
        window.SetBitmap(backdrop.get());
        window.SetFrameFlag(4);

        // The list at (20, 20), 300 x 120: header 20, five rows of 20, a bar
        // of 20 with arrows of 20; columns of 150 and 130.
        auto listBackground = Solid(300, 120, kListBackground);
        auto selected = Solid(300, 20, kSelected);
        auto header = Solid(150, 20, kHeader);
        // A body as long as the track: a plain bitmap is copied, not stretched.
        auto thumb = Solid(20, 100, kThumb);
        auto mark = Solid(4, 4, kThumb);
        ListView list;
        ASSERT_EQ(list.Create(50, 20, 20, 300, 120, 20, 20, 20, 20, CNTRL_HASBITMAP), 1);
        // As the resource loader does: the thumb's pictures before the rows.
        SliderEx* bar = list.GetSlider();
        ASSERT_NE(bar, nullptr);
        bar->GetDragButton()->SetFlag(CNTRL_HASBITMAP);
        bar->SetThumbBitmaps(thumb->ToBitmapClip(), thumb->ToBitmapClip(), thumb->ToBitmapClip(), mark->ToBitmapClip(),
            mark->ToBitmapClip(), mark->ToBitmapClip());
        list.SetBitmap(listBackground->ToBitmapClip(), listBackground->ToBitmapClip(), selected->ToBitmapClip(),
            listBackground->ToBitmapClip());
        TRGBA white(255, 255, 255, 255);
        for (int width : { 150, 130 }) {
            BitmapClip const* h = header->ToBitmapClip();
            ASSERT_TRUE(list.AddColumn(
                width == 150 ? "Name" : "Tag", width, 2, 0, width - 4, 20, white, h, h, h, h, h, h, h, h, h, CNTRL_HASBITMAP, &font, &font));
        }
        // Twelve rows in a shuffled order; "Row 07" selected before sorting.
        int const order[] = { 5, 11, 0, 7, 3, 9, 1, 10, 4, 8, 2, 6 };
        std::vector<std::unique_ptr<Canvas>> tags;
        std::vector<ManagedBitmap> tagBitmaps;
        for (int v : order) {
            std::string const name = std::string("Row ") + (v < 10 ? "0" : "") + std::to_string(v);
            int const row = list.AddItem(name.c_str(), white, &font, CNTRL_CENTERV);
            ASSERT_GE(row, 0);
            auto& tag = tags.emplace_back(std::make_unique<Canvas>());
            ASSERT_EQ(tag->Create(0, 0, 24, 12), 1);
            tag->SetBitmap(tagBitmaps.emplace_back(Solid(24, 12, Tag(v))).get());
            ASSERT_TRUE(list.SetSubItem(row, 1, tag.get(), false));
            if (v == 7) {
                ASSERT_TRUE(list.SetSelection(row, false));
            }
        }
        window.AddCntrl(&list, 0);
        list.SetColumnSort(0, &StaticTextSort, -1, nullptr);
        ASSERT_TRUE(list.SetColumnSorting(0, true));
        ASSERT_EQ(list.GetSelection(), 7) << "the selection follows its row";
        list.SetScrollPos(3); // row 7 the last one in view

        // The tree at (400, 20), 300 x 120, rows of 20: P (open) with C1 and
        // C2, then Q; levels indented by 16; 12 x 12 expand buttons.
        auto treeBackground = Solid(300, 120, kListBackground);
        auto expand = Solid(12, 12, kExpand);
        TreeView tree;
        ASSERT_EQ(tree.Create(60, 400, 20, 300, 120, 20, 20, 20, CNTRL_HASBITMAP), 1);
        tree.SetBitmap(treeBackground->ToBitmapClip(), treeBackground->ToBitmapClip(), selected->ToBitmapClip(),
            treeBackground->ToBitmapClip());
        BitmapClip const* e = expand->ToBitmapClip();
        tree.SetExpandButtonInfo(12, 12, 0, 4, e, e, e, e, CNTRL_HASBITMAP);
        TreeView::Level const* top = tree.CreateLevel(nullptr, 0);
        TreeView::Level const* below = tree.CreateLevel(top, 16);
        ASSERT_TRUE(tree.CreateColumn(top, 200));
        ASSERT_TRUE(tree.CreateColumn(below, 200));
        TreeView::Item const* p = tree.AddItem(nullptr, true, "P", &font, CNTRL_CENTERV);
        tree.AddItem(p, false, "C1", &font, CNTRL_CENTERV);
        tree.AddItem(p, false, "C2", &font, CNTRL_CENTERV);
        TreeView::Item const* q = tree.AddItem(nullptr, false, "Q", &font, CNTRL_CENTERV);
        ASSERT_TRUE(q);
        ASSERT_TRUE(tree.SetSelection(q, false));
        window.AddCntrl(&tree, 0);
        glb->windowManager->AddWindow(&window, &Callback, nullptr);

        std::string reason;
        std::vector<uint32_t> const shot = scene.Shoot("listtree.png", reason);
        ASSERT_EQ(shot.size(), size_t(kWidth) * kHeight) << reason;

        // Rows 3 to 7 in view, row r at y = 40 + 20 (r - 3); each tag shows
        // its row's value, so the colours tell the order.
        for (int r = 3; r < 8; ++r)
            ExpectColour(shot, 180, 40 + 20 * (r - 3) + 6, Tag(r), "the tag of row " + std::to_string(r));
        ExpectColour(shot, 120, 40 + 20 * 4 + 10, kSelected, "the selection bar on row 7");
        ExpectColour(shot, 240, 40 + 20 * 4 + 16, kSelected, "the selection bar under row 7's tag");
        ExpectColour(shot, 120, 40 + 10, kListBackground, "row 3, not selected");
        EXPECT_TRUE(HasText(shot, 22, 40, 100, 20)) << "row 3's name";
        ExpectColour(shot, 40, 30, kHeader, "a column header");

        // The bar: x 300 to 319, y 40 to 139, arrows of 20, a track of 60.
        // Range 0 to 11 with five in view (last start 7): a thumb of
        // 60 * 5 / 12 = 25 pixels, (100 - 25 - 40) * 3 / 7 = 15 below the up
        // arrow, so y 75 to 99.
        ExpectColour(shot, 310, 45, kArrow, "the up arrow");
        ExpectColour(shot, 310, 135, kArrow, "the down arrow");
        ExpectColour(shot, 310, 87, kThumb, "the middle of the thumb");
        ExpectColour(shot, 310, 76, kThumb, "the thumb's top");
        ExpectColour(shot, 310, 98, kThumb, "the thumb's bottom");
        EXPECT_NE(At(shot, 310, 70), kThumb) << "the track above the thumb";
        EXPECT_NE(At(shot, 310, 105), kThumb) << "the track below the thumb";

        // Tree rows: P, C1, C2, Q (selected).
        ExpectColour(shot, 406, 20 + 10, kExpand, "P's expand button");
        EXPECT_NE(At(shot, 406, 20 + 20 + 10), kExpand) << "C1 has no children, so no button";
        EXPECT_TRUE(HasText(shot, 400 + 16, 40, 60, 20)) << "C1, indented";
        EXPECT_FALSE(HasText(shot, 400, 40, 14, 20)) << "nothing left of C1's indent";
        ExpectColour(shot, 600, 20 + 60 + 10, kSelected, "the selection bar on Q");
        ExpectColour(shot, 600, 20 + 80 + 10, kListBackground, "below the last row");

        window.RemoveAllCntrl();
    }
}
