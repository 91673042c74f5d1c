/*
 * Checks which BList and BArray operations delete their items, what order they leave, and how the
 * list's cursor behaves under changes. Item counts its live instances, so a missing or unwanted
 * delete shows up as a wrong number. The first test runs a table of steps on one list, each
 * starting from the state the previous one left; the second moves the cursor and changes the list
 * around it.
 */
#include "groundwork/container/blist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Counts the live items, so that a test sees which operations delete.
struct Item {
    // Copying is deleted, so every live item has passed through this constructor and the count
    // can't drift.
    explicit Item(int v)
        : value(v)
    {
        ++s_live;
    }
    ~Item() { --s_live; }
    Item(Item const&) = delete;
    Item& operator=(Item const&) = delete;
    int value;
    static int s_live;
};
int Item::s_live = 0;

// Joins the values without separators. They must stay single digits, because the test also takes
// the length of this text as the expected item count.
std::string Values(BList<Item> const& list)
{
    std::string text;
    for (Item* item : list)
        text += std::to_string(item->value);
    return text;
}

} // namespace

TEST(BList, OperationsKeepOrderAndDeleteOnlyWithTheFlag)
{
    // The steps depend on their order. In `made`, indices 0 to 4 come to hold the values 1, 2, 0,
    // 5 and 9, so m[3] is the 5 and m[0] the 1.
    struct Step {
        char const* what;
        void (*run)(BList<Item>&, std::vector<Item*>&);
        char const* values; // the list from the head after the step
        int live; // items alive after the step
    };
    // `made` holds every item the steps made, so that steps can name them.
    Step const steps[] = {
        { "append 1, 2",
            [](BList<Item>& l, std::vector<Item*>& m) {
                l.Add(m.emplace_back(new Item(1)));
                l.Add(m.emplace_back(new Item(2)));
            },
            "12", 2 },
        { "insert 0 at the head", [](BList<Item>& l, std::vector<Item*>& m) { l.AddHead(m.emplace_back(new Item(0))); },
            "012", 3 },
        { "insert 5 at index 2",
            [](BList<Item>& l, std::vector<Item*>& m) { l.Insert(m.emplace_back(new Item(5)), 2); }, "0152", 4 },
        { "insert 9 past the end appends",
            [](BList<Item>& l, std::vector<Item*>& m) { l.Insert(m.emplace_back(new Item(9)), 99); }, "01529", 5 },
        { "a null item is refused", [](BList<Item>& l, std::vector<Item*>&) { EXPECT_FALSE(l.Add(nullptr)); }, "01529",
            5 },
        { "remove 5 without deleting",
            [](BList<Item>& l, std::vector<Item*>& m) { EXPECT_TRUE(l.Remove(m[3], false)); }, "0129", 5 },
        { "remove 1 deleting", [](BList<Item>& l, std::vector<Item*>& m) { EXPECT_TRUE(l.Remove(m[0], true)); }, "029",
            4 },
        { "remove an item not in the list",
            [](BList<Item>& l, std::vector<Item*>& m) { EXPECT_FALSE(l.Remove(m[3], true)); }, "029", 4 },
        { "remove all without the flag keeps the items",
            [](BList<Item>& l, std::vector<Item*>&) {
                // The list's own flag wins over the argument: with it off, RemoveAll(true) empties
                // the list and all four items stay alive. It goes back on so that the list's end
                // deletes them.
                l.SetDeleteItems(false);
                l.RemoveAll(true);
                l.SetDeleteItems(true);
            },
            "", 4 },
    };
    Item::s_live = 0;
    std::vector<Item*> made;
    {
        BList<Item> list;
        for (Step const& step : steps) {
            SCOPED_TRACE(step.what);
            step.run(list, made);
            EXPECT_EQ(Values(list), step.values);
            EXPECT_EQ(Item::s_live, step.live);
            EXPECT_EQ(list.GetCount(), std::string(step.values).size());
        }
        // The kept items (all but the deleted first one) go back in, in the
        // order they were made, and the list deletes them at its end.
        for (size_t i = 1; i < made.size(); ++i)
            list.Add(made[i]);
        EXPECT_EQ(Values(list), "2059");
        EXPECT_EQ(list.GetHead()->value, 2);
        EXPECT_EQ(list.GetTail()->value, 9);
        EXPECT_EQ(list.Get(2)->value, 5);
        // Four items have the indices 0 to 3, so 4 is the first one past the end.
        EXPECT_EQ(list.Get(4), nullptr);
    }
    EXPECT_EQ(Item::s_live, 0);

    // An array that does not own: nothing deleted by any removal.
    Item kept(7);
    {
        BArray<Item> array(false);
        array.Add(&kept);
        EXPECT_TRUE(array.Remove(&kept, true));
        array.Add(&kept);
        array.RemoveAll(true);
        EXPECT_TRUE(array.IsEmpty());
        // Left in on purpose, so that the array's destructor is tested too; `kept` is a local and
        // must not be deleted.
        array.Add(&kept);
    }
    EXPECT_EQ(Item::s_live, 1);
}

TEST(BList, TheCursorWalksFromTheHeadAndKeepsItsItem)
{
    BList<Item> list;
    for (int i = 1; i <= 4; ++i)
        list.Add(new Item(i));
    std::string walked;
    for (Item* item = list.First(); item; item = list.Next())
        walked += std::to_string(item->value);
    EXPECT_EQ(walked, "1234");
    EXPECT_EQ(list.Next(), nullptr) << "stays at the end";

    ASSERT_EQ(list.First()->value, 1);
    // The cursor follows the item, not the index: the insert moves 2 from index 1 to 2, and the
    // removal moves it back.
    list.Next(); // on 2
    list.AddHead(new Item(0));
    EXPECT_EQ(list.GetCurrent()->value, 2) << "an insert before it";
    list.Remove(list.Get(0), true);
    EXPECT_EQ(list.GetCurrent()->value, 2) << "a removal before it";
    // The cursor's item is deleted here, so the cursor has to step to 3 rather than keep a
    // dangling pointer.
    list.Remove(list.GetCurrent(), true);
    EXPECT_EQ(list.GetCurrent()->value, 3) << "its own removal moves it on";
    list.RemoveAll(true);
    EXPECT_EQ(list.GetCurrent(), nullptr);
}
