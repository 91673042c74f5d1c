#pragma once

#include "groundwork/container/avlbinarytreenode.h"
#include "groundwork/container/stack.h"

#include <cstdint>

// A balanced (AVL) search tree of untyped pointers, ordered by the owner's
// compare callback; it accepts duplicates, which the in-order walk gives in
// insertion order. The tree owns its nodes, never its items. Results are 1 or 0.
class CAvlBinaryTree {
public:
    using CompareFunction = CAvlBinaryTreeNode::CompareFunction;

    explicit CAvlBinaryTree(CompareFunction compare);
    // Releases the nodes that are left.
    ~CAvlBinaryTree();
    CAvlBinaryTree(CAvlBinaryTree const&) = delete;
    CAvlBinaryTree& operator=(CAvlBinaryTree const&) = delete;

    // 0, with the tree unchanged, when no node could be had.
    int32_t AddItem(void* item);
    int32_t Includes(void* key) const;
    // 1 and the item of the first node on the search path that equals `key`;
    // 0 and `item` untouched otherwise.
    int32_t Find(void* key, void*& item) const;
    // Removes one node that equals `key`; 0 when none does.
    int32_t RemoveNode(void* key);
    void DeleteTree();
    // Replaces this tree by a copy of `other` (same items, shape, balances and
    // callback); 0, with this tree left empty, when nodes ran out.
    int32_t Duplicate(CAvlBinaryTree const* other);
    [[nodiscard]] int32_t IsEmpty() const { return m_root == nullptr; }
    [[nodiscard]] CAvlBinaryTreeNode* GetRoot() const { return m_root; }

    // The free walk: a cursor that starts on the root and moves to a child,
    // which may be none. GoLeft/GoRight return 0 only without a cursor.
    void Traversal_Init() { m_cursor = m_root; }
    [[nodiscard]] int32_t Traversal_Exists() const { return m_cursor != nullptr; }
    [[nodiscard]] void* Traversal_Get() const { return m_cursor ? m_cursor->GetValue() : nullptr; }
    int32_t Traversal_GoLeft();
    int32_t Traversal_GoRight();
    [[nodiscard]] int32_t Traversal_AbleToGoLeft() const { return m_cursor && m_cursor->GetLeftNode(); }
    [[nodiscard]] int32_t Traversal_AbleToGoRight() const { return m_cursor && m_cursor->GetRightNode(); }

    // The in-order walk, driven by an explicit stack; it must not overlap a
    // change of the tree.
    void FullTraversal_Init();
    [[nodiscard]] int32_t FullTraversal_Exists() const { return !m_walk.IsEmpty(); }
    [[nodiscard]] void* FullTraversal_Get();
    void FullTraversal_Next();
    void FullTraversal_Exit() { m_walk.DeleteAll(); }

private:
    CAvlBinaryTreeNode* RemoveTop();
    void SlideLeft(CAvlBinaryTreeNode* node);

    CAvlBinaryTreeNode* m_root { nullptr };
    CAvlBinaryTreeNode* m_cursor { nullptr };
    CompareFunction m_compare;
    CStack m_walk;
};
