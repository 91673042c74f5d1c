/*
 * Checks CAvlBinaryTree through a comparison callback on stack or heap entries that the tests own.
 * CheckedHeight recomputes every subtree's height and compares it with the balance each node
 * stores, and InOrder collects the items through the tree's own full walk. RandomWorkout combines
 * both with a count per key kept beside the tree, so that structure, membership and order are
 * judged against an independent model. The remaining tests pin exact shapes, the handling of equal
 * keys, and the two cursors on empty and filled trees.
 */
#include "groundwork/container/avlbinarytree.h"
#include "groundwork/testing/hostglobals.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <random>
#include <vector>

namespace {

// Only the key takes part in the comparison. The seq tells equal keys apart and records the order
// in which they went in.
struct Entry {
    int key;
    int seq;
};

int32_t ByKey(void* a, void* b)
{
    // Compared rather than subtracted, since a difference of two ints can overflow and flip the
    // sign.
    int const x = static_cast<Entry*>(a)->key;
    int const y = static_cast<Entry*>(b)->key;
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Height of the subtree; fails the test where a stored balance is wrong or
// out of range.
int CheckedHeight(CAvlBinaryTreeNode* node)
{
    // An empty subtree has height 0, so a leaf gets height 1 and balance 0.
    if (!node)
        return 0;
    int const left = CheckedHeight(node->GetLeftNode());
    int const right = CheckedHeight(node->GetRightNode());
    // The balance is right minus left: a node with just a left child must store 0 - 1 = -1. EXPECT
    // is used because ASSERT needs a function that returns void.
    EXPECT_EQ(node->GetBalance(), right - left) << "key " << static_cast<Entry*>(node->GetValue())->key;
    EXPECT_LE(std::abs(right - left), 1);
    return std::max(left, right) + 1;
}

std::vector<Entry*> InOrder(CAvlBinaryTree& tree)
{
    std::vector<Entry*> entries;
    for (tree.FullTraversal_Init(); tree.FullTraversal_Exists(); tree.FullTraversal_Next())
        entries.push_back(static_cast<Entry*>(tree.FullTraversal_Get()));
    return entries;
}

// Random inserts and removals over few keys (so, many duplicates), checked
// after every step against a count per key.
void RandomWorkout(unsigned seed)
{
    std::mt19937 random(seed);
    // The tree holds raw pointers, so the entries live here until the end, removed ones included.
    // Growing the vector moves the unique_ptrs but not the entries, and the store is declared
    // before the tree so that it outlives it.
    std::vector<std::unique_ptr<Entry>> store;
    std::map<int, int> expected;
    CAvlBinaryTree tree(ByKey);
    for (int step = 0; step < 1500; ++step) {
        Entry probe { static_cast<int>(random() % 48), -1 };
        // Six of ten draws insert, so the tree tends to grow while removals still go on.
        if (random() % 10 < 6) {
            store.push_back(std::make_unique<Entry>(Entry { probe.key, step }));
            ASSERT_EQ(tree.AddItem(store.back().get()), 1);
            ++expected[probe.key];
        } else {
            bool const present = expected[probe.key] > 0;
            // A removal takes out one of the equal items, not all of them, which the count per key
            // mirrors.
            ASSERT_EQ(tree.RemoveNode(&probe), present ? 1 : 0);
            if (present)
                --expected[probe.key];
        }
        ASSERT_EQ(tree.Includes(&probe), expected[probe.key] > 0 ? 1 : 0);
        CheckedHeight(tree.GetRoot());
        // The EXPECTs in CheckedHeight don't stop the run, so this ends it at the first step that
        // broke the tree.
        if (::testing::Test::HasFailure()) {
            FAIL() << "at step " << step;
        }
    }
    std::vector<Entry*> walked = InOrder(tree);
    size_t total = 0;
    for (auto const& [key, count] : expected)
        total += static_cast<size_t>(count);
    ASSERT_EQ(walked.size(), total);
    for (size_t i = 1; i < walked.size(); ++i) {
        ASSERT_LE(walked[i - 1]->key, walked[i]->key);
        if (walked[i - 1]->key == walked[i]->key) {
            EXPECT_LT(walked[i - 1]->seq, walked[i]->seq) << "equal items come in insertion order";
        }
    }
}

} // namespace

TEST(CAvlBinaryTree, AscendingInsertsGiveAPerfectTree)
{
    HostGlobals host;
    Entry entries[7];
    CAvlBinaryTree tree(ByKey);
    for (int i = 0; i < 7; ++i) {
        entries[i] = { i + 1, i };
        ASSERT_EQ(tree.AddItem(&entries[i]), 1);
    }
    EXPECT_EQ(static_cast<Entry*>(tree.GetRoot()->GetValue())->key, 4);
    EXPECT_EQ(CheckedHeight(tree.GetRoot()), 3);
    // Breadth-first walk over a vector that grows while it is read, hence the index instead of an
    // iterator. Seven nodes with balance 0 and height 3 leave room for the perfect tree only.
    std::vector<CAvlBinaryTreeNode*> nodes { tree.GetRoot() };
    for (size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i]->GetBalance(), 0);
        for (CAvlBinaryTreeNode* child : { nodes[i]->GetLeftNode(), nodes[i]->GetRightNode() })
            if (child)
                nodes.push_back(child);
    }
    EXPECT_EQ(nodes.size(), 7u);
    EXPECT_NE(host.Block().pools[2], nullptr) << "tree nodes come from the thread's tree-node pool";
}

TEST(CAvlBinaryTree, RandomInsertsAndRemovalsKeepBalanceAndOrder)
{
    {
        HostGlobals pooled;
        RandomWorkout(1);
        RandomWorkout(2);
    }
    {
        // The braces end one HostGlobals before the next begins, and the last workout runs with
        // none alive.
        HostGlobals heapOnly(false);
        RandomWorkout(3);
    }
    RandomWorkout(4);
}

TEST(CAvlBinaryTree, DuplicatesFindAndRemove)
{
    Entry first { 5, 0 };
    Entry second { 5, 1 };
    Entry other { 9, 2 };
    CAvlBinaryTree tree(ByKey);
    void* found = &other;
    EXPECT_EQ(tree.Find(&first, found), 0);
    EXPECT_EQ(found, &other) << "a miss leaves the out-value alone";
    EXPECT_EQ(tree.RemoveNode(&first), 0);

    tree.AddItem(&first);
    tree.AddItem(&second);
    EXPECT_EQ(tree.Includes(&second), 1);
    EXPECT_EQ(tree.Find(&second, found), 1);
    EXPECT_EQ(static_cast<Entry*>(found)->key, 5);
    EXPECT_EQ(tree.RemoveNode(&first), 1);
    // The probe matches by key, so it still finds the remaining equal entry, whichever of the two
    // went first.
    EXPECT_EQ(tree.Includes(&first), 1);
    EXPECT_EQ(tree.RemoveNode(&first), 1);
    EXPECT_EQ(tree.Includes(&first), 0);
    EXPECT_EQ(tree.IsEmpty(), 1);
}

TEST(CAvlBinaryTree, RemovingTheRootPromotesItsSuccessor)
{
    Entry entries[3] = { { 2, 0 }, { 1, 1 }, { 3, 2 } };
    CAvlBinaryTree tree(ByKey);
    for (Entry& entry : entries)
        tree.AddItem(&entry);
    EXPECT_EQ(tree.RemoveNode(&entries[0]), 1);
    EXPECT_EQ(tree.GetRoot()->GetValue(), &entries[2]);
    EXPECT_EQ(tree.GetRoot()->GetLeftNode()->GetValue(), &entries[1]);
    // With 2 gone, 3 is the root and has just 1 on its left: 0 - 1 = -1.
    EXPECT_EQ(tree.GetRoot()->GetBalance(), -1);
}

TEST(CAvlBinaryTree, WalksAndDuplicate)
{
    CAvlBinaryTree tree(ByKey);
    tree.FullTraversal_Init();
    EXPECT_EQ(tree.FullTraversal_Exists(), 0);
    tree.Traversal_Init();
    EXPECT_EQ(tree.Traversal_Exists(), 0);
    EXPECT_EQ(tree.Traversal_GoLeft(), 0);

    Entry entries[3] = { { 2, 0 }, { 1, 1 }, { 3, 2 } };
    for (Entry& entry : entries)
        tree.AddItem(&entry);
    tree.Traversal_Init();
    EXPECT_EQ(tree.Traversal_Get(), &entries[0]);
    EXPECT_EQ(tree.Traversal_AbleToGoLeft(), 1);
    EXPECT_EQ(tree.Traversal_GoLeft(), 1);
    EXPECT_EQ(tree.Traversal_AbleToGoLeft(), 0);
    EXPECT_EQ(tree.Traversal_GoLeft(), 1) << "from a leaf the move succeeds and leaves no cursor";
    EXPECT_EQ(tree.Traversal_Exists(), 0);
    EXPECT_EQ(tree.Traversal_Get(), nullptr);
    EXPECT_EQ(tree.Traversal_GoLeft(), 0);

    // Starts with a null comparison function and an item of its own. Duplicate must replace the
    // contents, and the Includes call further down needs a working comparison.
    CAvlBinaryTree copy(nullptr);
    copy.AddItem(&entries[1]);
    ASSERT_EQ(copy.Duplicate(&tree), 1);
    EXPECT_NE(copy.GetRoot(), tree.GetRoot());
    // The vectors compare Entry pointers, so the copy has nodes of its own but shares the items.
    EXPECT_EQ(InOrder(copy), InOrder(tree));
    tree.DeleteTree();
    EXPECT_EQ(tree.IsEmpty(), 1);
    EXPECT_EQ(copy.Includes(&entries[2]), 1);
    copy.FullTraversal_Init();
    copy.FullTraversal_Exit();
    EXPECT_EQ(copy.FullTraversal_Exists(), 0);
}
