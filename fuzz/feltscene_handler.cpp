// Drives the card table's frame with polygons, camera settings, move lists
// and card codes taken from the input, into a small bitmap: the address
// sanitizer sees any write outside it.
#include "feltscene/cards/cardtable.h"
#include "feltscene/cards/pocket.h"
#include "feltscene/move/3dmove.h"
#include "feltscene/move/3dmovelist.h"
#include "feltscene/scene/camera.h"
#include "feltscene/scene/object.h"
#include "feltscene/scene/polygon.h"
#include "feltscene/scene/projection.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/render.h"
#include "groundwork/render/screenbase.h"
#include "groundwork/testing/bmpfile.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

namespace {

// Turns the input into numbers that set up a card table, its camera, loose polygons and animated
// cards, then runs frames into a bitmap of at most 64 by 48 pixels. Input hands out its bytes in
// order and gives zeros once they run out, so a short input still yields a full setup. World holds
// what is made once per process, and GetWorld has to run before the table is built because it
// fills in the shared globals and the back buffer.
class Input {
public:
    Input(uint8_t const* data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    bool Empty() const { return m_at >= m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    int32_t Int()
    {
        // The first byte is the highest: 0, 0, 1, 0 gives 256, and FF FF FF FE gives -2.
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = value << 8 | Byte();
        return int32_t(value);
    }
    // Mostly scene-sized values, now and then any double at all (NaN,
    // infinities, the extremes).
    double Number()
    {
        uint8_t const kind = Byte();
        // 16 of the 256 kinds, one in sixteen, take raw bits. Past the end of the input the kind
        // is 0 and so are the bits, which gives 0.0.
        if (kind < 16) {
            uint64_t bits = 0;
            for (int i = 0; i < 8; ++i)
                bits = bits << 8 | Byte();
            double value;
            std::memcpy(&value, &bits, sizeof value);
            return value;
        }
        // Signed 16-bit steps of one sixteenth, from -2048 to 2047.9375; a stored 40 becomes 2.5.
        return double(int16_t(uint16_t(Byte()) << 8 | Byte())) / 16.0;
    }

private:
    uint8_t const* m_data;
    size_t m_size;
    size_t m_at { 0 };
};

constexpr int kSheetW = 8;
constexpr int kSheetH = 10;

// The process's globals, a screen base and a written card sheet: made once.
struct World {
    HostGlobals globals;
    ScratchFolder folder;
    CScreenBase screen;
    World()
    {
        Render::Instance().CreateBackBuffer(64, 48);
        glb->screenBase = &screen;
        glb->minimumFrameTime = 20;
        // Thirteen columns and five rows of 8 by 10 cards make a sheet of 104 by 50 pixels.
        int const width = kSheetW * 13, height = kSheetH * 5;
        std::ofstream(folder / "sheet.bmp", std::ios::binary) << BmpFile(width, height, [=](int x, int y) {
            // Counts rows from the opposite edge, so y 0 gives 49. The colours follow from
            // position alone, with blue wrapping at 256: x 103 gives 309, stored as 53.
            int const stored = height - 1 - y;
            return BmpRgb { uint8_t(x ^ stored), uint8_t(stored * 5), uint8_t(x * 3) };
        });
    }
};

World& GetWorld()
{
    // Never deleted, so the screen base that the globals point to stays valid until the process
    // ends.
    static World* world = new World;
    return *world;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    World& world = GetWorld();
    Input in(data, size);
    // The added 1 keeps both sides from being zero.
    ManagedBitmap target(BitmapManager::Instance().Create(1 + in.Byte() % 64, 1 + in.Byte() % 48));
    SetCameraFOV(in.Number(), in.Number());

    // Declared outside the table's scope so that the lists outlive the table, which is handed
    // plain pointers to them.
    std::vector<std::unique_ptr<C3DMoveList>> lists;
    {
        CCardTable table;
        table.SetCardSize(kSheetW, kSheetH);
        table.SetCardDimension(in.Number(), in.Number());
        // 0 to 3 pockets. With none, the pocket steps below are skipped, which also avoids a
        // remainder by zero.
        int32_t const pockets = in.Byte() % 4;
        table.Init(pockets, 5, 13, 2);
        if (!table.LoadTextures(world.folder / "sheet.bmp", world.folder / "sheet.bmp", in.Byte() & 1, in.Number()))
            return 0;
        table.SetTargetBitmap(target.get());
        table.SetSurfaceOffset(in.Int(), in.Int());
        table.m_depthSorted = in.Byte() & 1;
        table.m_filterMode = in.Byte() & 1;
        table.m_skipFirstStampDraw = in.Byte() & 1;
        table.m_skipSecondStampDraw = in.Byte() & 1;
        table.GetCamera()->SetPosition(in.Number(), in.Number(), in.Number());
        table.GetCamera()->SetRotate(in.Number(), in.Number(), in.Number());

        // Loose polygons of objects of their own, with any corners and any
        // part of a texture.
        std::vector<std::unique_ptr<CObject>> objects;
        for (int n = in.Byte() % 4; n > 0 && !in.Empty(); --n) {
            auto object = std::make_unique<CObject>();
            auto* polygon = new CPolygon;
            double corners[12];
            for (double& c : corners)
                c = in.Number();
            polygon->Set3D(corners);
            // The first index runs from 0 to 5 although the sheet has five rows, and a null
            // texture is passed on with size 0.
            Bitmap* texture = table.GetCardTexture(in.Byte() % 6, in.Byte() % 13);
            polygon->SetTexture(texture, texture ? texture->GetWidth() : 0, texture ? texture->GetHeight() : 0,
                in.Number(), in.Number(), in.Number(), in.Number());
            polygon->SetScale(in.Number());
            object->AddPolygon(polygon);
            object->SetPosition(in.Number(), in.Number(), in.Number());
            object->SetRotate(in.Number(), in.Number(), in.Number());
            if (in.Byte() & 1)
                object->StampObject();
            table.AddObject(object.get());
            object->On();
            objects.push_back(std::move(object));
        }

        // Cards from any codes, each with a short animation.
        for (int n = in.Byte() % 12; n > 0 && !in.Empty() && pockets > 0; --n) {
            CPocket* pocket = table.GetPocket(in.Byte() % pockets);
            // The remainder keeps its sign, so codes run from -127 to 127; -130 gives -2. A
            // refused card gets no animation.
            if (!pocket->AddCard(in.Int() % 128))
                continue;
            auto list = std::make_unique<C3DMoveList>();
            list->Init(0, in.Byte() & 1);
            for (int m = 1 + in.Byte() % 3; m > 0; --m) {
                auto* move = new C3DMove;
                move->Init(in.Number(), in.Number(), in.Number(), in.Number(), in.Number(), in.Number(), in.Byte() % 16);
                if (in.Byte() & 1)
                    move->SetRotX(in.Number(), in.Number(), in.Number(), in.Number());
                move->SetRotY(in.Number(), in.Number());
                move->SetScale(in.Number(), in.Number());
                list->AddMove(move);
            }
            CObject* card = nullptr;
            pocket->GetCard(card);
            pocket->AddMove(list.get());
            table.StartAnim(list.get(), card);
            // Only the owner moves; the list stays at its address, so the pointers given to the
            // pocket and the table remain good when the vector grows.
            lists.push_back(std::move(list));
        }

        for (int frame = 0; frame < 4; ++frame)
            table.Handler();
        if (pockets > 0) {
            CPocket* pocket = table.GetPocket(0);
            // The first argument is -1, 0 or 1; with a single pocket, 1 lies past the last index.
            table.Draw(int32_t(in.Byte() % 3) - 1, target.get());
            pocket->m_skipLastOnRedraw = in.Byte() & 1;
            table.Redraw(target.get());
            // Positions 1 to 4 are drawn without regard to how many cards the pocket holds, here
            // and in the two calls like it below.
            pocket->ChangeCard(1 + in.Byte() % 4, in.Int() % 128);
            pocket->SetShaded(1 + in.Byte() % 4, in.Byte() & 1);
            CRect box;
            CRect* out = &box;
            pocket->GetTotalClip(out);
            pocket->RemoveCard(1 + in.Byte() % 4);
        }
        // One more frame after cards were changed, shaded and removed, while their move lists
        // still exist.
        table.Handler();
        int32_t sx = 0, sy = 0;
        table.ProjectPoint2Screen(in.Number(), in.Number(), in.Number(), sx, sy);
        for (auto& object : objects) {
            table.IsPointInside(in.Byte(), in.Byte(), object.get());
            // The caller owns the returned box.
            delete object->GetFrontPoly()->GetBoundingBox();
        }
    }
    return 0;
}
