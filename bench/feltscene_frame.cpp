// One frame of the card table (52 textured cards at rest, filtered, drawn
// back to front into an 800 x 600 bitmap) beside pixman compositing the same
// 52 quads with the same projective transforms, bilinear filter and OVER;
// and the frames of a whole deal as a distribution.
#include "feltscene/cards/cardtable.h"
#include "feltscene/cards/pocket.h"
#include "feltscene/move/3dmove.h"
#include "feltscene/move/3dmovelist.h"
#include "feltscene/scene/object.h"
#include "feltscene/scene/polygon.h"
#include "feltscene/scene/projection.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/screenbase.h"
#include "groundwork/testing/backbufferhost.h"
#include "groundwork/testing/bmpfile.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/scratchfolder.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <fstream>
#include <memory>
#include <pixman.h>
#include <vector>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kCards = 52;
constexpr int kCardW = 72;
constexpr int kCardH = 96;

// A 24-bit BMP with every cell of the sheet patterned (stripes and a
// gradient), so that filtering reads real texels.
void WriteSheet(std::string const& path, int columns, int rows)
{
    int const width = kCardW * columns;
    int const height = kCardH * rows;
    std::ofstream(path, std::ios::binary) << BmpFile(width, height, [=](int x, int y) {
        int const code = (y / kCardH) * columns + x / kCardW;
        return BmpRgb { uint8_t(code * 4), uint8_t(((y % kCardH) / 8) % 2 ? 220 : 40), uint8_t((x % kCardW) * 3) };
    });
}

// The card table of the deal scene: camera 30 degrees down, cards fanned in
// five pockets. With `atRest`, every card lies at its place at once.
struct Table {
    ScratchFolder folder;
    CScreenBase screen;
    ManagedBitmap target { BitmapManager::Instance().Create(kWidth, kHeight) };
    CCardTable table;
    std::vector<std::unique_ptr<C3DMoveList>> lists;

    Table()
    {
        glb->screenBase = &screen;
        WriteSheet(folder / "cards.bmp", 13, 4);
        std::ofstream(folder / "back.bmp", std::ios::binary) << std::ifstream(folder / "cards.bmp", std::ios::binary).rdbuf();
        SetCameraFOV(60.0, 46.8);
        table.SetCardSize(kCardW, kCardH);
        table.SetCardDimension(20, 28);
        table.Init(5, 4, 13, 13);
        table.LoadTextures(folder / "cards.bmp", folder / "back.bmp", 0, 1.0);
        table.SetTargetBitmap(target.get());
        table.m_depthSorted = 1;
        table.GetCamera()->SetPosition(0, 300.0 * std::tan(M_PI / 6.0), -300);
        table.GetCamera()->SetRotate(-30, 0, 0);
    }
    ~Table() { glb->screenBase = nullptr; }
    Table(Table const&) = delete;
    Table& operator=(Table const&) = delete;

    void Deal(bool atRest)
    {
        double const spots[5][2] = { { -190, 140 }, { 40, 140 }, { -130, -60 }, { 30, -60 }, { -75, 40 } };
        for (int deal = 0; deal < kCards; ++deal) {
            CPocket* pocket = table.GetPocket(deal % 5);
            pocket->AddCard((deal * 7) % kCards);
            double const x = spots[deal % 5][0] + 10.0 * (deal / 5);
            double const z = spots[deal % 5][1] + 4.0 * (deal / 5);
            auto list = std::make_unique<C3DMoveList>();
            if (!atRest) {
                auto* wait = new C3DMove;
                wait->Init(0, 0.2 * deal, 260, 0, 0.2 * deal, 260, 1 + deal * 3);
                wait->SetRotX(90, 90);
                list->AddMove(wait);
            }
            auto* flight = new C3DMove;
            flight->Init(atRest ? x : 0, 0, atRest ? z : 260, x, 0, z, atRest ? 1 : 25);
            flight->SetRotX(atRest ? 270 : 90, 270);
            list->AddMove(flight);
            CObject* card = nullptr;
            pocket->GetCard(card);
            pocket->AddMove(list.get());
            table.StartAnim(list.get(), card);
            lists.push_back(std::move(list));
        }
    }
};

// One resting frame: every card stamped, drawn once with the filter.
void OursCardFrame(benchmark::State& state)
{
    BackBufferHost host(kWidth, kHeight);
    glb->minimumFrameTime = 20;
    Table t;
    t.Deal(true);
    for (int i = 0; i < 3; ++i)
        t.table.Handler();
    t.table.m_skipFirstStampDraw = 1;
    std::vector<CObject*> cards;
    for (int p = 0; p < 5; ++p)
        for (int i = 1; i <= t.table.GetPocket(p)->GetNumCards(); ++i) {
            CObject* card = nullptr;
            t.table.GetPocket(p)->GetCard(card, i);
            cards.push_back(card);
        }
    for (auto _ : state) {
        for (CObject* card : cards)
            card->StampObject();
        t.table.Handler();
        benchmark::DoNotOptimize(t.target->GetImage());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCards);
}
BENCHMARK(OursCardFrame)->Unit(benchmark::kMicrosecond);

// The homography that takes the destination quad (pixels) to the texture's
// corners, scaled so that pixman's 16.16 entries keep their precision.
bool Homography(std::array<double, 8> const& dst, double tw, double th, pixman_transform_t& out)
{
    double const src[8] = { 0, 0, tw, 0, tw, th, 0, th };
    double a[8][9] = {};
    for (int i = 0; i < 4; ++i) {
        double const x = dst[size_t(2 * i)], y = dst[size_t(2 * i + 1)], u = src[2 * i], v = src[2 * i + 1];
        double const r1[9] = { x, y, 1, 0, 0, 0, -u * x, -u * y, u };
        double const r2[9] = { 0, 0, 0, x, y, 1, -v * x, -v * y, v };
        std::copy(r1, r1 + 9, a[2 * i]);
        std::copy(r2, r2 + 9, a[2 * i + 1]);
    }
    for (int c = 0; c < 8; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 8; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                pivot = r;
        if (std::fabs(a[pivot][c]) < 1e-12)
            return false;
        std::swap(a[c], a[pivot]);
        for (int r = 0; r < 8; ++r) {
            if (r == c)
                continue;
            double const f = a[r][c] / a[c][c];
            for (int k = c; k < 9; ++k)
                a[r][k] -= f * a[c][k];
        }
    }
    double h[9];
    for (int i = 0; i < 8; ++i)
        h[i] = a[i][8] / a[i][i];
    h[8] = 1.0;
    double largest = 0;
    for (double v : h)
        largest = std::max(largest, std::fabs(v));
    double const scale = 16384.0 / largest;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.matrix[r][c] = pixman_double_to_fixed(h[3 * r + c] * scale);
    return true;
}

void PixmanCardFrame(benchmark::State& state)
{
    BackBufferHost host(kWidth, kHeight);
    glb->minimumFrameTime = 20;
    Table t;
    t.Deal(true);
    for (int i = 0; i < 3; ++i)
        t.table.Handler();
    // The same quads, back to front, from the scene's own projection.
    struct Quad {
        pixman_image_t* source;
        int x0, y0, x1, y1;
        double depth;
    };
    std::vector<Quad> quads;
    pixman_image_t* to = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight,
        reinterpret_cast<uint32_t*>(t.target->GetImage()), t.target->GetPitch());
    for (int p = 0; p < 5; ++p)
        for (int i = 1; i <= t.table.GetPocket(p)->GetNumCards(); ++i) {
            CObject* card = nullptr;
            t.table.GetPocket(p)->GetCard(card, i);
            CPolygon* face = card->GetFrontPoly();
            face->RotatePolygon();
            face->Project(t.table.GetActiveCamera());
            std::array<double, 8> dst {};
            for (int c = 0; c < 4; ++c) {
                dst[size_t(2 * c)] = face->GetCorner(c).screenX / 2.0;
                dst[size_t(2 * c + 1)] = face->GetCorner(c).screenY / 2.0;
            }
            double const depth = face->GetDepth();
            face->ResetCoords();
            Bitmap* texture = face->GetTexture();
            pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8r8g8b8, texture->GetWidth(),
                texture->GetHeight(), reinterpret_cast<uint32_t*>(texture->GetImage()), texture->GetPitch());
            pixman_transform_t transform;
            if (!Homography(dst, texture->GetWidth(), texture->GetHeight(), transform)) {
                state.SkipWithError("a card has no homography");
                return;
            }
            pixman_image_set_transform(source, &transform);
            pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
            auto [minX, maxX] = std::minmax({ dst[0], dst[2], dst[4], dst[6] });
            auto [minY, maxY] = std::minmax({ dst[1], dst[3], dst[5], dst[7] });
            quads.push_back({ source, int(std::floor(minX)), int(std::floor(minY)), int(std::ceil(maxX)) + 1,
                int(std::ceil(maxY)) + 1, depth });
        }
    std::stable_sort(quads.begin(), quads.end(), [](Quad const& a, Quad const& b) { return a.depth > b.depth; });
    t.target->Clear();
    for (auto _ : state) {
        for (Quad const& q : quads)
            pixman_image_composite32(
                PIXMAN_OP_OVER, q.source, nullptr, to, q.x0, q.y0, 0, 0, q.x0, q.y0, q.x1 - q.x0, q.y1 - q.y0);
        benchmark::DoNotOptimize(t.target->GetImage());
    }
    // The transforms must land the pictures where the quads are.
    Quad const& nearest = quads.back();
    Rgba middle;
    t.target->GetPixel((nearest.x0 + nearest.x1) / 2, (nearest.y0 + nearest.y1) / 2, middle);
    if (middle.a != 255)
        state.SkipWithError("pixman drew no card where the scene puts it");
    for (Quad const& q : quads)
        pixman_image_unref(q.source);
    pixman_image_unref(to);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCards);
}
BENCHMARK(PixmanCardFrame)->Unit(benchmark::kMicrosecond);

// A whole deal at 20 ms frames of a fake clock: each iteration plays every
// frame; the counters give the distribution of one frame's time.
void DealFrames(benchmark::State& state)
{
    BackBufferHost host(kWidth, kHeight);
    glb->minimumFrameTime = 20;
    std::vector<double> frames;
    for (auto _ : state) {
        state.PauseTiming();
        FakeClock clock;
        clock.Freeze();
        auto t = std::make_unique<Table>();
        t->Deal(false);
        state.ResumeTiming();
        int count = 0;
        do {
            clock.Advance(20);
            Tick(true).Update();
            auto const start = std::chrono::steady_clock::now();
            t->table.Handler();
            frames.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            ++count;
        } while (t->table.IsAnyPolyAnim() && count < 1000);
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
    }
    std::sort(frames.begin(), frames.end());
    auto at = [&](double q) { return frames.empty() ? 0.0 : frames[std::min(frames.size() - 1, size_t(q * double(frames.size())))]; };
    state.counters["frames"] = double(frames.size()) / double(state.iterations());
    state.counters["p50_us"] = at(0.50);
    state.counters["p90_us"] = at(0.90);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = frames.empty() ? 0.0 : frames.back();
}
BENCHMARK(DealFrames)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
