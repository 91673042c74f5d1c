/*
 * Checks the set operations of a clip region on pixel rectangles: cutting to the bounds,
 * combining, querying and locking. List turns the region's current rectangles into a plain vector,
 * and Pixels expands such a vector into single pixels while failing on overlaps. Small cases
 * compare exact rectangle lists, so they depend on the order and splitting of the bands as well as
 * on the area. The last test compares random regions with a pixel set built by brute force.
 */
#include "groundwork/render/clipregion.h"

#include <gtest/gtest.h>
#include <random>
#include <set>

namespace {

using Rect = render::Rectangle<int>;

// GetRects reports the number of valid entries through count, so the copy stops there and does not
// rely on the size of the container.
std::vector<Rect> List(ClipRegion& region)
{
    int count = 0;
    auto const& rects = region.GetRects(count);
    return { rects.begin(), rects.begin() + count };
}

// The pixels a list of rectangles covers, failing on any pixel covered twice.
std::set<std::pair<int, int>> Pixels(std::vector<Rect> const& rects)
{
    std::set<std::pair<int, int>> pixels;
    for (auto const& r : rects)
        for (int y = r.y; y < r.Bottom(); ++y)
            for (int x = r.x; x < r.Right(); ++x)
                EXPECT_TRUE(pixels.insert({ x, y }).second) << "overlap at " << x << "," << y;
    return pixels;
}

TEST(ClipRegion, UnionsAreCutToTheBounds)
{
    ClipRegion region;
    region.Create(100, 50);
    EXPECT_TRUE(region.IsEmpty());
    region.Union({ 200, 0, 10, 10 });
    EXPECT_TRUE(region.IsEmpty());
    // Columns 90 to 109 are cut at 100 and rows -5 to 4 at 0, which leaves 10 x 5 pixels.
    region.Union({ 90, -5, 20, 10 });
    EXPECT_EQ(List(region), (std::vector<Rect> { { 90, 0, 10, 5 } }));

    // Overlapping unions list non-overlapping bands that cover both.
    region.Clear();
    region.Union({ 0, 0, 20, 20 });
    region.Union({ 10, 10, 20, 20 });
    auto const rects = List(region);
    EXPECT_EQ(rects, (std::vector<Rect> { { 0, 0, 20, 10 }, { 0, 10, 30, 10 }, { 10, 20, 20, 10 } }));
    // 400 + 400 pixels less the 10 x 10 overlap.
    EXPECT_EQ(Pixels(rects).size(), 700u);
}

TEST(ClipRegion, QueriesAndCombinations)
{
    ClipRegion region;
    region.Create(100, 100);
    region.Union({ 10, 10, 10, 10 });
    EXPECT_TRUE(region.IsWithinRegion({ 19, 19, 5, 5 })); // one pixel shared
    EXPECT_FALSE(region.IsWithinRegion({ 20, 10, 5, 5 })); // only touches the edge
    EXPECT_FALSE(region.IsWithinRegion({ 12, 12, 0, 5 }));

    // Starting at -1 shows that an empty result still writes the count.
    int count = -1;
    region.Intersection({ 50, 50, 10, 10 }, count);
    EXPECT_EQ(count, 0);
    auto const& cut = region.Intersection({ 15, 0, 100, 12 }, count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(cut[0], (Rect { 15, 10, 5, 2 }));

    region.Exclude({ 10, 10, 5, 10 });
    EXPECT_EQ(List(region), (std::vector<Rect> { { 15, 10, 5, 10 } }));
    // Columns 15 to 19 of rows 15 to 19 are in both and drop out; columns 20 to 24 are new and
    // stay.
    region.Xor({ 15, 15, 10, 5 });
    EXPECT_EQ(List(region), (std::vector<Rect> { { 15, 10, 5, 5 }, { 20, 15, 5, 5 } }));
    region.Intersect(Rect { 0, 0, 100, 13 });
    EXPECT_EQ(List(region), (std::vector<Rect> { { 15, 10, 5, 3 } }));

    ClipRegion other;
    other.Create(100, 100);
    other.Union({ 16, 0, 1, 100 });
    region.Intersect(other);
    EXPECT_EQ(List(region), (std::vector<Rect> { { 16, 10, 1, 3 } }));
}

TEST(ClipRegion, LockFreezesTheRegion)
{
    ClipRegion region;
    region.Create(10, 10);
    region.Union({ 0, 0, 5, 5 });
    region.Lock();
    region.Clear();
    region.Union({ 5, 5, 5, 5 });
    // Unlocked, this would empty the region, so the list below shows that all three changes were
    // ignored.
    region.Exclude({ 0, 0, 10, 10 });
    EXPECT_EQ(List(region), (std::vector<Rect> { { 0, 0, 5, 5 } }));
    region.Unlock();
    region.Clear();
    EXPECT_TRUE(region.IsEmpty());
}

TEST(ClipRegion, IntersectionListsExactlyTheCommonPixels)
{
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> position(-20, 80);
    // Zero and negative extents are included: the loops below then add no pixels, so Union must
    // add none either.
    std::uniform_int_distribution<int> extent(-2, 40);
    for (int round = 0; round < 50; ++round) {
        ClipRegion region;
        region.Create(64, 48);
        std::set<std::pair<int, int>> expected;
        for (int i = 0; i < 6; ++i) {
            Rect const r { position(random), position(random), extent(random), extent(random) };
            region.Union(r);
            for (int y = std::max(r.y, 0); y < std::min(r.Bottom(), 48); ++y)
                for (int x = std::max(r.x, 0); x < std::min(r.Right(), 64); ++x)
                    expected.insert({ x, y });
        }
        EXPECT_EQ(Pixels(List(region)), expected);
        Rect const query { position(random), position(random), extent(random), extent(random) };
        int count = 0;
        auto const& rects = region.Intersection(query, count);
        std::vector<Rect> const listed(rects.begin(), rects.begin() + count);
        // Starting at 1 also copes with an empty list, where size() - 1 would wrap round.
        for (size_t i = 1; i < listed.size(); ++i) // band order
            EXPECT_TRUE(listed[i - 1].y < listed[i].y || (listed[i - 1].y == listed[i].y && listed[i - 1].x < listed[i].x));
        std::set<std::pair<int, int>> common;
        for (auto const& p : expected)
            if (query.Contains(p.first, p.second))
                common.insert(p);
        EXPECT_EQ(Pixels(listed), common);
    }
}

} // namespace
