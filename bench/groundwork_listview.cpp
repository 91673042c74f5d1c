// The list view and the tree view at sizes a lobby meets, beside the plain
// form of the same work:
// - 10,000 rows of three text cells inserted, sorted by text and by amount,
//   and scrolled through page by page, beside a std::vector of three
//   std::strings per row with std::stable_sort (amount keys read once) and
//   the same visible-window slicing. Goal: within 1.5x.
// - One frame (a mouse move and a draw) at 1,000 and at 100,000 rows.
//   Goal: the ratio below 1.1.
// - 5,000 items added to a sorted tree level, per item, beside 1,000.
//   Goal: within 1.5x.
#include "groundwork/core/globals.h"
#include "groundwork/gui/listview.h"
#include "groundwork/gui/sortcomparison.h"
#include "groundwork/gui/treeview.h"
#include "groundwork/gui/winctrl.h"
#include "groundwork/gui/window.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/render.h"
#include "groundwork/testing/backbufferhost.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

constexpr int kVisible = 20;

// The globals, a back buffer of 800 x 600 and a window holding the control.
class Host {
public:
    Host()
    {
        m_window.Create("bench.xrs", 1, 0, 0, 800, 600, 0);
        m_blank.reset(BitmapManager::Instance().Create(8, 8));
    }
    ~Host()
    {
        m_window.RemoveAllCntrl();
        m_blank.reset();
    }
    Host(Host const&) = delete;
    Host& operator=(Host const&) = delete;

    CWindow& Window() { return m_window; }
    [[nodiscard]] BitmapClip const* Blank() const { return m_blank->ToBitmapClip(); }

private:
    BackBufferHost m_host { 800, 600 };
    CWindow m_window;
    ManagedBitmap m_blank;
};

// Row i: a name, an amount with two decimals and a code, in a scattered order.
std::array<std::string, 3> RowText(int i)
{
    uint32_t const scrambled = uint32_t(i) * 2654435761u;
    char amount[32];
    std::snprintf(amount, sizeof amount, "%u.%02u", scrambled % 1000000u, scrambled % 100u);
    // Appended to rather than "T" + a temporary: g++ 12 at -O3 takes that
    // insert at the front for an overlapping copy (-Wrestrict).
    std::string code = "T";
    code += std::to_string(i % 97);
    return { "Player " + std::to_string(scrambled % 100000u), amount, code };
}

// A list of 20 rows of 20 in view, three columns, no header bitmaps.
std::unique_ptr<ListView> MakeList(Host& host)
{
    auto list = std::make_unique<ListView>();
    list->Create(10, 0, 0, 600, 20 * kVisible, 20, 20, 20, -1, 0);
    TRGBA colour(255, 255, 255, 255);
    BitmapClip const* c = host.Blank();
    for (int k = 0; k < 3; ++k)
        list->AddColumn("C", 190, 2, 0, 186, 20, colour, c, c, c, c, c, c, c, c, c, 0, nullptr, nullptr);
    host.Window().AddCntrl(list.get(), 0);
    return list;
}

void Fill(ListView& list, int rows)
{
    list.EnableUpdateSlider(false);
    for (int i = 0; i < rows; ++i) {
        auto const text = RowText(i);
        int const row = list.AddItem(text[0].c_str(), nullptr, 0);
        list.SetSubItem(row, 1, text[1].c_str());
        list.SetSubItem(row, 2, text[2].c_str());
    }
    list.EnableUpdateSlider(true);
}

void BM_ListInsertSortScroll(benchmark::State& state)
{
    int const rows = int(state.range(0));
    Host host;
    for (auto _ : state) {
        auto list = MakeList(host);
        Fill(*list, rows);
        list->SetColumnSort(0, &StaticTextSort, -1, nullptr);
        list->SetColumnSorting(0, true);
        list->SetColumnSort(1, &StaticDecimalAmountSort, -1, nullptr);
        list->SetColumnSorting(1, true);
        size_t seen = 0;
        for (int first = 0; first < rows; first += kVisible) {
            list->SetScrollPos(first);
            CControlBase* cell = nullptr;
            if (list->GetSubItem(first, 0, &cell))
                seen += cell->GetText().size();
        }
        benchmark::DoNotOptimize(seen);
        host.Window().RemoveCntrl(list.get());
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_ListInsertSortScroll)->Arg(10000)->Unit(benchmark::kMillisecond);

// The peer: rows of three strings, sorted stably by name and by amount,
// then sliced a window at a time.
void BM_VectorInsertSortScroll(benchmark::State& state)
{
    int const rows = int(state.range(0));
    for (auto _ : state) {
        std::vector<std::array<std::string, 3>> table;
        for (int i = 0; i < rows; ++i)
            table.push_back(RowText(i));
        std::stable_sort(table.begin(), table.end(), [](auto const& a, auto const& b) { return a[0] < b[0]; });
        std::vector<double> keys(table.size());
        for (size_t i = 0; i < table.size(); ++i)
            keys[i] = std::strtod(table[i][1].c_str(), nullptr);
        std::vector<size_t> order(table.size());
        std::iota(order.begin(), order.end(), size_t { 0 });
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
        std::vector<std::array<std::string, 3>> sorted;
        sorted.reserve(table.size());
        for (size_t i : order)
            sorted.push_back(std::move(table[i]));
        size_t seen = 0;
        for (int first = 0; first < rows; first += kVisible) {
            auto const end = std::min(first + kVisible, rows);
            std::vector<std::array<std::string, 3> const*> window;
            for (int r = first; r < end; ++r)
                window.push_back(&sorted[size_t(r)]);
            seen += window.front()->at(0).size();
        }
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_VectorInsertSortScroll)->Arg(10000)->Unit(benchmark::kMillisecond);

// A mouse move over the rows in view and a draw of the list.
void BM_ListFrame(benchmark::State& state)
{
    int const rows = int(state.range(0));
    Host host;
    auto list = MakeList(host);
    Fill(*list, rows);
    list->SetScrollPos(rows / 2);
    int step = 0;
    for (auto _ : state) {
        int const y = 10 + 20 * (step++ % kVisible);
        list->GuiMsgHandler(8, 100, y, 0, nullptr);
        Render::Instance().InvalidateScreen();
        list->Draw(0, 0);
        Render::Instance().GetClipRegion().Clear();
    }
    host.Window().RemoveCntrl(list.get());
}
BENCHMARK(BM_ListFrame)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Items added one by one under one parent of a level sorted by text.
void BM_TreeSortedAdd(benchmark::State& state)
{
    int const items = int(state.range(0));
    Host host;
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = std::make_unique<TreeView>();
        tree->Create(20, 0, 0, 400, 400, 20, 20, 20, 0);
        TreeView::Level const* top = tree->CreateLevel(nullptr, 0);
        TreeView::Level const* below = tree->CreateLevel(top, 16);
        tree->CreateColumn(top, 300);
        tree->CreateColumn(below, 300);
        tree->SetLevelSort(below, 0, &StaticTextSort, true);
        host.Window().AddCntrl(tree.get(), 0);
        TreeView::Item const* parent = tree->AddItem(nullptr, true, "Games", nullptr, 0);
        state.ResumeTiming();
        for (int i = 0; i < items; ++i)
            tree->AddItem(parent, false, RowText(i)[0].c_str(), nullptr, 0);
        state.PauseTiming();
        host.Window().RemoveCntrl(tree.get());
        tree.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * items);
}
BENCHMARK(BM_TreeSortedAdd)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
