#pragma once

#include <cstdint>

// A node of CAvlBinaryTree. The compare callback answers negative, 0 or
// positive as `a` orders before, with or after `b`, and is always called as
// compare(new item or key, item in the node).
//
// Nodes come from the calling thread's tree-node pool while object pools are
// on and the thread has its globals, else from the heap; Allocate and Release
// are the only way in and out.
class CAvlBinaryTreeNode {
public:
    using CompareFunction = int32_t (*)(void* a, void* b);

    [[nodiscard]] static CAvlBinaryTreeNode* Allocate(CompareFunction compare, void* item);
    static void Release(CAvlBinaryTreeNode* node);

    void Constructor();
    // Clears every field but the item.
    void Destructor();
    void Init(CompareFunction compare, void* item);
    void Init(CompareFunction compare, void* item, CAvlBinaryTreeNode* left, CAvlBinaryTreeNode* right);

    // Inserts into this subtree (equal items go right) and returns the new
    // subtree root; null, with the subtree unchanged, when no node could be had.
    [[nodiscard]] CAvlBinaryTreeNode* Add(void* item);
    // Unlinks the first node on the search path that compares equal to `key`
    // and reports it in `removed` (left untouched when none does); returns
    // the new subtree root. The caller releases the removed node.
    [[nodiscard]] CAvlBinaryTreeNode* RemoveNode(void* key, CAvlBinaryTreeNode*& removed);
    // A copy of this subtree (same items, balances and callback); null when
    // nodes ran out, with nothing left over.
    [[nodiscard]] CAvlBinaryTreeNode* Duplicate() const;
    // Releases every descendant, not this node.
    void DeleteTree();

    [[nodiscard]] void* GetValue() const { return m_item; }
    void SetValue(void* item) { m_item = item; }
    [[nodiscard]] CAvlBinaryTreeNode* GetLeftNode() const { return m_left; }
    void SetLeftNode(CAvlBinaryTreeNode* node) { m_left = node; }
    [[nodiscard]] CAvlBinaryTreeNode* GetRightNode() const { return m_right; }
    void SetRightNode(CAvlBinaryTreeNode* node) { m_right = node; }
    // Height of the right subtree minus that of the left one.
    [[nodiscard]] int32_t GetBalance() const { return m_balance; }

private:
    CAvlBinaryTreeNode* Balance();
    CAvlBinaryTreeNode* SingleRotateLeft();
    CAvlBinaryTreeNode* SingleRotateRight();
    CAvlBinaryTreeNode* RestoreLeftBalance(int32_t oldBalance);
    CAvlBinaryTreeNode* RestoreRightBalance(int32_t oldBalance);
    CAvlBinaryTreeNode* RemoveLeftmostDescendent(CAvlBinaryTreeNode*& node);

    void* m_item;
    int32_t m_balance;
    CAvlBinaryTreeNode* m_left;
    CAvlBinaryTreeNode* m_right;
    CompareFunction m_compare;
};
