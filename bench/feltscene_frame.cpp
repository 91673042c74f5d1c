// One frame of the card table (52 textured cards at rest, stamped and drawn
// back to front into an 800 x 600 bitmap as the table draws them by default:
// each stamp once plain, then once filtered over it) beside pixman
// compositing the same 52 quads with the same projective transforms,
// bilinear filter and OVER; and the frames of a whole deal as a distribution.
// Before the timed frames, one frame of each side is drawn into a cleared
// bitmap and the two compared pixel by pixel.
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
#include "support/outputcheck.h"
#include "support/ratio.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <pixman.h>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kCards = 52;
constexpr int kCardW = 72;
constexpr int kCardH = 96;
// The blocks over which both sides' colours are compared, and how far
// their means may lie apart.
constexpr int kBlock = 32;
constexpr int kBlockTolerance = 24;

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
        std::ofstream(folder / "back.bmp", std::ios::binary)
            << std::ifstream(folder / "cards.bmp", std::ios::binary).rdbuf();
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

// The table's cards as pixman quads: the same projection, back to front.
class PixmanScene {
public:
    explicit PixmanScene(Table& t)
        : m_to(pixman_image_create_bits(
            PIXMAN_a8r8g8b8, kWidth, kHeight, reinterpret_cast<uint32_t*>(t.target->GetImage()), t.target->GetPitch()))
    {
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
                bench::Require(Homography(dst, texture->GetWidth(), texture->GetHeight(), transform),
                    "pixman: a card has no homography");
                pixman_image_set_transform(source, &transform);
                pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
                auto [minX, maxX] = std::minmax({ dst[0], dst[2], dst[4], dst[6] });
                auto [minY, maxY] = std::minmax({ dst[1], dst[3], dst[5], dst[7] });
                m_quads.push_back({ source, int(std::floor(minX)), int(std::floor(minY)), int(std::ceil(maxX)) + 1,
                    int(std::ceil(maxY)) + 1, depth });
            }
        std::stable_sort(
            m_quads.begin(), m_quads.end(), [](Quad const& a, Quad const& b) { return a.depth > b.depth; });
    }
    ~PixmanScene()
    {
        for (Quad const& q : m_quads)
            pixman_image_unref(q.source);
        pixman_image_unref(m_to);
    }
    PixmanScene(PixmanScene const&) = delete;
    PixmanScene& operator=(PixmanScene const&) = delete;

    // Apart for callgrind's --toggle-collect='*PixmanScene::Draw*'.
    [[gnu::noinline]] void Draw() const
    {
        for (Quad const& q : m_quads)
            pixman_image_composite32(
                PIXMAN_OP_OVER, q.source, nullptr, m_to, q.x0, q.y0, 0, 0, q.x0, q.y0, q.x1 - q.x0, q.y1 - q.y0);
    }

private:
    struct Quad {
        pixman_image_t* source;
        int x0, y0, x1, y1;
        double depth;
    };
    pixman_image_t* m_to;
    std::vector<Quad> m_quads;
};

// A table dealt at rest, its first frames drawn, and its cards.
struct RestingTable {
    BackBufferHost host { kWidth, kHeight };
    Table t;
    std::vector<CObject*> cards;

    RestingTable()
    {
        glb->minimumFrameTime = 20;
        t.Deal(true);
        for (int i = 0; i < 3; ++i)
            t.table.Handler();
        for (int p = 0; p < 5; ++p)
            for (int i = 1; i <= t.table.GetPocket(p)->GetNumCards(); ++i) {
                CObject* card = nullptr;
                t.table.GetPocket(p)->GetCard(card, i);
                cards.push_back(card);
            }
    }

    // Apart for callgrind's --toggle-collect='*OursFrame*'.
    [[gnu::noinline]] void OursFrame()
    {
        for (CObject* card : cards)
            card->StampObject();
        t.table.Handler();
    }

    std::vector<Rgba> Pixels() const
    {
        Rgba const* image = t.target->GetImage();
        return std::vector<Rgba>(image, image + size_t(kWidth) * kHeight);
    }
};

// Both sides' frames of the table, each drawn once into a cleared bitmap,
// must show the same picture. The table filters by drawing at twice the
// resolution and averaging 2 x 2 blocks, stepping the texture along each
// span; pixman samples each pixel bilinearly through the exact projection.
// On the cards' stripes of a few pixels that moves single pixels by far more
// than rounding, so the comparison is of what a player sees: the cards'
// outlines agree to a pixel, and their colours agree over blocks of pixels.
void RequireSameFrames(RestingTable& table, PixmanScene const& pixman)
{
    table.t.target->Clear();
    table.OursFrame();
    std::vector<Rgba> const ours = table.Pixels();
    table.t.target->Clear();
    pixman.Draw();
    std::vector<Rgba> const peer = table.Pixels();
    auto drawn = [](std::vector<Rgba> const& pixels, int x, int y) {
        Rgba const& pixel = pixels[size_t(y) * kWidth + size_t(x)];
        return pixel.r != 0 || pixel.g != 0 || pixel.b != 0;
    };
    size_t drawnPixels = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            bool const mine = drawn(ours, x, y);
            drawnPixels += mine;
            if (mine == drawn(peer, x, y))
                continue;
            // Drawn by one side only: the other's outline must pass within a pixel.
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    int const nx = std::clamp(x + dx, 0, kWidth - 1);
                    int const ny = std::clamp(y + dy, 0, kHeight - 1);
                    near = drawn(peer, nx, ny) == mine;
                }
            bench::Require(near,
                "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " + (mine ? "" : "not ")
                    + "drawn by the table, and pixman's outline is not within a pixel");
        }
    bench::Require(drawnPixels > size_t(kWidth) * kHeight / 10, "the table drew almost nothing");
    for (int by = 0; by < kHeight; by += kBlock)
        for (int bx = 0; bx < kWidth; bx += kBlock) {
            int sums[2][3] = {};
            for (int y = by; y < std::min(by + kBlock, kHeight); ++y)
                for (int x = bx; x < std::min(bx + kBlock, kWidth); ++x)
                    for (int side = 0; side < 2; ++side) {
                        Rgba const& pixel = (side == 0 ? ours : peer)[size_t(y) * kWidth + size_t(x)];
                        sums[side][0] += pixel.r;
                        sums[side][1] += pixel.g;
                        sums[side][2] += pixel.b;
                    }
            for (int channel = 0; channel < 3; ++channel) {
                int const difference = std::abs(sums[0][channel] - sums[1][channel]) / (kBlock * kBlock);
                bench::Require(difference <= kBlockTolerance,
                    "the block at " + std::to_string(bx) + "," + std::to_string(by) + " differs by "
                        + std::to_string(difference) + " in the mean of a colour channel");
            }
        }
}

void OursCardFrame(benchmark::State& state)
{
    RestingTable table;
    {
        PixmanScene const pixman(table.t);
        RequireSameFrames(table, pixman);
    }
    for (auto _ : state) {
        table.OursFrame();
        benchmark::DoNotOptimize(table.t.target->GetImage());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCards);
}
BENCHMARK(OursCardFrame)->Unit(benchmark::kMicrosecond);

void PixmanCardFrame(benchmark::State& state)
{
    RestingTable table;
    PixmanScene const pixman(table.t);
    RequireSameFrames(table, pixman);
    for (auto _ : state) {
        pixman.Draw();
        benchmark::DoNotOptimize(table.t.target->GetImage());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCards);
}
BENCHMARK(PixmanCardFrame)->Unit(benchmark::kMicrosecond);
BENCH_RATIO(OursCardFrame, PixmanCardFrame);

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
            frames.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
            ++count;
        } while (t->table.IsAnyPolyAnim() && count < 1000);
        state.PauseTiming();
        t.reset();
        state.ResumeTiming();
    }
    std::sort(frames.begin(), frames.end());
    auto at = [&](double q) {
        return frames.empty() ? 0.0 : frames[std::min(frames.size() - 1, size_t(q * double(frames.size())))];
    };
    state.counters["frames"] = double(frames.size()) / double(state.iterations());
    state.counters["p50_us"] = at(0.50);
    state.counters["p90_us"] = at(0.90);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = frames.empty() ? 0.0 : frames.back();
}
BENCHMARK(DealFrames)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
