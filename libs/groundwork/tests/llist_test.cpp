/*
 * Pins down the linked list's cursor rules, the stack, and the pool that list nodes come from.
 * Most list operations act at a cursor that can also be absent, and they report a position number
 * that does not always equal the node's index. The checks therefore look at the cursor, the number
 * and the real node order separately. The pool tests then follow nodes from a list into the
 * current thread's pool and back, including nodes that outlive that pool.
 */
#include "groundwork/container/llist.h"
#include "groundwork/container/objpool.h"
#include "groundwork/container/stack.h"
#include "groundwork/testing/hostglobals.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Each value equals its index, so an item pointer read back from a node tells which item it is.
int s_items[8] = { 0, 1, 2, 3, 4, 5, 6, 7 };

void* Item(int n) { return &s_items[n]; }

// A list holding items 1..n in order.
void Fill(CLList& list, int n)
{
    for (int i = 1; i <= n; ++i)
        ASSERT_EQ(list.InsertLast(Item(i)), 1);
}

// Walks the nodes directly instead of using First and Next, so checking the order never moves the
// cursor under test.
std::vector<int> Order(CLList const& list)
{
    std::vector<int> order;
    for (CNode* node = list.GetHeadNode(); node; node = node->next)
        order.push_back(*static_cast<int*>(node->item));
    return order;
}

} // namespace

TEST(CLList, CursorWalkAndPositions)
{
    CLList list;
    EXPECT_EQ(list.First(), 0);
    EXPECT_EQ(list.Next(), 0);
    Fill(list, 4);
    EXPECT_EQ(list.Get(), Item(1)) << "an insert into an empty list puts the cursor on it";
    EXPECT_EQ(list.Last(), 1);
    // Last sets the number to the node count, 4, whereas Get(2u) below counts from zero: the third
    // item has number 2.
    EXPECT_EQ(list.GetCurrNodeNr(), 4);
    EXPECT_EQ(list.Get(), Item(4));
    EXPECT_EQ(list.Next(), 0);
    EXPECT_FALSE(list.Exists());
    EXPECT_EQ(list.Get(), nullptr);

    EXPECT_EQ(list.Get(2u), Item(3));
    EXPECT_EQ(list.GetCurrNodeNr(), 2);
    // An index past the end drops the cursor instead of leaving it on the previous item.
    EXPECT_EQ(list.Get(5u), nullptr);
    EXPECT_FALSE(list.Exists());
}

TEST(CLList, CursorStackHolds32AndSurvivesDeletes)
{
    CLList list;
    EXPECT_EQ(list.Pop(), 0);
    Fill(list, 3);
    list.Get(1u);
    for (int i = 0; i < CLList::CursorStackDepth; ++i)
        ASSERT_EQ(list.Push(), 1);
    EXPECT_EQ(list.Push(), 0);
    // Moves the cursor away first, so that the pops have to bring back both the node and its
    // number.
    list.First();
    for (int i = 0; i < CLList::CursorStackDepth; ++i)
        ASSERT_EQ(list.Pop(), 1);
    EXPECT_EQ(list.Get(), Item(2));
    EXPECT_EQ(list.GetCurrNodeNr(), 1);
    EXPECT_EQ(list.Pop(), 0);

    // A saved cursor whose node is deleted comes back on its successor.
    list.Push();
    EXPECT_EQ(list.DeleteItem(Item(2)), 1);
    list.First();
    list.Pop();
    EXPECT_EQ(list.Get(), Item(3));
}

TEST(CLList, InsertsAtTheCursor)
{
    CLList list;
    // With no cursor, InsertAfter works only because the list is empty; the same call on a filled
    // list is refused further down.
    EXPECT_EQ(list.InsertAfter(Item(2)), 1);
    EXPECT_EQ(list.Get(), Item(2));
    EXPECT_EQ(list.InsertBefore(Item(1)), 1);
    EXPECT_EQ(list.GetCurrNodeNr(), 1);
    EXPECT_EQ(list.Get(), Item(2));
    EXPECT_EQ(list.InsertAfter(Item(3)), 1);
    EXPECT_EQ(list.Get(), Item(3));
    EXPECT_EQ(list.InsertFirst(Item(0)), 1);
    // The cursor is on Item(3) at index 3, yet the number is 2: InsertAfter moved the cursor and
    // left the number at 1, then InsertFirst raised it by one.
    EXPECT_EQ(list.GetCurrNodeNr(), 2);
    EXPECT_EQ(list.InsertLast(Item(4)), 1);
    EXPECT_EQ(Order(list), (std::vector<int> { 0, 1, 2, 3, 4 }));

    list.Last();
    // Stepping past the last node leaves no cursor, so neither insert has a place to work from.
    list.Next();
    EXPECT_EQ(list.InsertAfter(Item(5)), 0);
    EXPECT_EQ(list.InsertBefore(Item(5)), 0);
    EXPECT_EQ(list.GetNumNodes(), 5);
}

TEST(CLList, IfNotInsertSkipsPresentItemsWithoutMovingTheCursor)
{
    CLList list;
    Fill(list, 3);
    list.Get(1u);
    // Returns 1 although nothing is inserted, so the result does not tell a caller whether the
    // item was new.
    EXPECT_EQ(list.IfNotInsertLast(Item(3)), 1);
    EXPECT_EQ(list.GetNumNodes(), 3);
    EXPECT_EQ(list.Get(), Item(2));
    EXPECT_EQ(list.IfNotInsertBefore(Item(5)), 1);
    EXPECT_EQ(list.IfNotInsertAfter(Item(6)), 1);
    EXPECT_EQ(list.IfNotInsertFirst(Item(0)), 1);
    EXPECT_EQ(Order(list), (std::vector<int> { 0, 1, 5, 2, 6, 3 }));
}

TEST(CLList, DeleteAndRemoveNode)
{
    CLList list;
    Fill(list, 1);
    // The result tells whether nodes remain, not whether one was deleted: an empty list gives 0 as
    // well.
    EXPECT_EQ(list.Delete(), 0) << "deleting the only node empties the list";
    EXPECT_EQ(list.GetNumNodes(), 0);
    EXPECT_EQ(list.GetHeadNode(), nullptr);
    EXPECT_EQ(list.Delete(), 0);

    Fill(list, 3);
    list.Last();
    EXPECT_EQ(list.Delete(), 1);
    // The deleted tail had no successor, so the cursor is gone even though Delete returned 1;
    // deleting the head below moves it to the next node.
    EXPECT_FALSE(list.Exists());
    list.First();
    EXPECT_EQ(list.Delete(), 1);
    EXPECT_EQ(list.Get(), Item(2));

    CNode* node = list.RemoveNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(list.GetNumNodes(), 0);
    CLList other;
    Fill(other, 1);
    // The second argument marks the pointer as a ready node to link in, not as an item to wrap in
    // a new one.
    EXPECT_EQ(other.InsertFirst(node, 1), 1);
    EXPECT_EQ(Order(other), (std::vector<int> { 2, 1 }));
    EXPECT_EQ(other.IsItemInList(Item(1)), 1);
    EXPECT_EQ(other.GetCurrNodeNr(), 1);
    EXPECT_EQ(other.ItemExists(Item(7)), 0);
    EXPECT_FALSE(other.Exists());
}

// Nodes owned by a pool: Forget empties the list without freeing or
// relinking them, and the list works on afterwards.
TEST(CLList, ForgetLeavesNodesOwnedElsewhereUntouched)
{
    // These nodes live on the stack, so the list has to forget them before its destructor would
    // release them.
    CNode nodes[3] {};
    CLList list;
    for (int i = 0; i < 3; ++i) {
        nodes[i].item = Item(i + 1);
        ASSERT_EQ(list.InsertLast(&nodes[i], 1), 1);
    }
    list.First();
    list.Push();
    list.Forget();
    EXPECT_EQ(list.GetNumNodes(), 0);
    EXPECT_EQ(list.GetHeadNode(), nullptr);
    EXPECT_FALSE(list.Exists());
    EXPECT_EQ(list.Pop(), 0) << "the saved cursors went with the nodes";
    EXPECT_EQ(nodes[1].item, Item(2));
    EXPECT_EQ(nodes[0].next, &nodes[1]);

    Fill(list, 2);
    EXPECT_EQ(Order(list), (std::vector<int> { 1, 2 }));
}

TEST(CLList, MoveFirstMovesARunToTheHead)
{
    CLList list;
    Fill(list, 5);
    list.Get(2u);
    // Only three nodes, 3, 4 and 5, run from the cursor to the end, so a run of four is refused
    // and nothing moves.
    EXPECT_EQ(list.MoveFirst(4), 0);
    EXPECT_EQ(list.MoveFirst(2), 1);
    EXPECT_EQ(Order(list), (std::vector<int> { 3, 4, 1, 2, 5 }));
    EXPECT_EQ(list.Get(), Item(3));
    EXPECT_EQ(list.GetCurrNodeNr(), 0);
    EXPECT_EQ(list.MoveFirst(1), 0) << "the cursor is on the head";

    // InsertAfter leaves the position one behind the cursor; the run is
    // still counted on the nodes themselves.
    CLList lagging;
    Fill(lagging, 3);
    lagging.Get(1u);
    lagging.InsertAfter(Item(4));
    lagging.Get(3u);
    lagging.InsertAfter(Item(5));
    // The order is 1, 2, 4, 3, 5 with the cursor on the last node but the number at 3. Counting
    // from the number would allow a run of two; the nodes allow one.
    EXPECT_EQ(lagging.MoveFirst(2), 0);
    EXPECT_EQ(lagging.MoveFirst(1), 1);
    EXPECT_EQ(Order(lagging), (std::vector<int> { 5, 1, 2, 4, 3 }));
}

TEST(CLList, KillAllDataDeletesItemsAsTheirType)
{
    static int deaths = 0;
    struct Counted {
        ~Counted() { ++deaths; }
    };
    CLList list;
    list.InsertLast(new Counted);
    list.InsertLast(new Counted);
    list.InsertLast(new int(3));
    list.Last();
    // Clears the int's node but keeps it in the list. KillAllData would otherwise delete the int
    // as a Counted; a null item runs no destructor, so deaths stays at 2.
    list.DeleteData();
    EXPECT_EQ(list.GetNumNodes(), 3);
    EXPECT_EQ(list.Get(), nullptr);
    list.KillAllData<Counted>();
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(list.GetNumNodes(), 0);

    CLList moved;
    Fill(moved, 2);
    CLList target(std::move(moved));
    EXPECT_EQ(moved.GetNumNodes(), 0);
    EXPECT_EQ(Order(target), (std::vector<int> { 1, 2 }));
}

TEST(CStack, PushPopTop)
{
    CStack stack;
    EXPECT_EQ(stack.IsEmpty(), 1);
    // An empty stack answers with null, so a null item could not be told from no item.
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_EQ(stack.Top(), nullptr);
    stack.Push(Item(1));
    stack.Push(Item(2));
    EXPECT_EQ(stack.Top(), Item(2));
    EXPECT_EQ(stack.Pop(), Item(2));
    EXPECT_EQ(stack.Pop(), Item(1));
    EXPECT_EQ(stack.IsEmpty(), 1);
    stack.Push(Item(3));
    stack.DeleteAll();
    EXPECT_EQ(stack.IsEmpty(), 1);
}

TEST(NodePool, ListNodesAreReusedThroughTheThreadPool)
{
    HostGlobals host;
    std::vector<CNode*> first;
    {
        CLList list;
        Fill(list, 5);
        for (CNode* node = list.GetHeadNode(); node; node = node->next)
            first.push_back(node);
    }
    CObjPool* pool = host.Block().pools[0];
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->GetHeldCount(), 5u);

    CLList list;
    Fill(list, 5);
    EXPECT_EQ(pool->GetHeldCount(), 0u);
    std::vector<CNode*> second;
    for (CNode* node = list.GetHeadNode(); node; node = node->next) {
        EXPECT_EQ(node->item, Item(static_cast<int>(second.size()) + 1)) << "a pooled node comes back cleared";
        second.push_back(node);
    }
    // Sorted because only the set of reused nodes matters, not the order in which the pool hands
    // them out.
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
    EXPECT_EQ(first, second);
}

TEST(NodePool, PoolsOffUseTheHeapAndTheServiceDoesNothing)
{
    HostGlobals host(false);
    CLList list;
    Fill(list, 3);
    list.KillAll();
    EXPECT_EQ(host.Block().pools[0], nullptr);
    xHandlerObjPools();
}

TEST(NodePool, NodesOutliveTheirThreadsPool)
{
    HostGlobals host;
    // Allocated by hand so that it can be deleted at a chosen point, after this thread's pool has
    // gone.
    auto* list = new CLList;
    Fill(*list, 3);
    // A node freed on another thread goes to that thread's pool (or heap).
    std::thread([&] {
        ASSERT_EQ(xThreadLocalData_LocalInit(), 1);
        CLList local;
        Fill(local, 2);
        list->First();
        list->Delete();
        // Only the node deleted from the shared list is held here, since local still owns its two.
        // Those are released after LocalExit, when this thread's pool no longer exists.
        EXPECT_EQ(xThreadLocalData_Get()->pools[0]->GetHeldCount(), 1u);
        EXPECT_EQ(xThreadLocalData_LocalExit(), 1);
    }).join();
    // The thread end released this thread's pool; the list's nodes are still good.
    EXPECT_EQ(xThreadLocalData_LocalExit(), 1);
    EXPECT_EQ(Order(*list), (std::vector<int> { 2, 3 }));
    delete list;
    // Sets this thread's data up again before host is destroyed.
    EXPECT_EQ(xThreadLocalData_LocalInit(), 1);
}
