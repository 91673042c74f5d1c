/*
 * Wraps the recursive node operations in a tree that keeps the root, the compare callback and two
 * independent walks. Changes run through the root node, whose methods return the new root, since
 * balancing may put another node on top. The cursor and the walk's stack hold bare node pointers,
 * which matters wherever nodes are freed.
 */
#include "groundwork/container/avlbinarytree.h"

CAvlBinaryTree::CAvlBinaryTree(CompareFunction compare)
    : m_compare(compare)
{
}

CAvlBinaryTree::~CAvlBinaryTree()
{
    DeleteTree();
    m_compare = nullptr;
}

int32_t CAvlBinaryTree::AddItem(void* item)
{
    CAvlBinaryTreeNode* root = m_root ? m_root->Add(item) : CAvlBinaryTreeNode::Allocate(m_compare, item);
    if (!root)
        return 0;
    // Assigned only on success, so a failed insertion leaves the old root in place.
    m_root = root;
    return 1;
}

int32_t CAvlBinaryTree::Includes(void* key) const
{
    void* item = nullptr;
    return Find(key, item);
}

int32_t CAvlBinaryTree::Find(void* key, void*& item) const
{
    for (CAvlBinaryTreeNode* node = m_root; node;) {
        int32_t const c = m_compare(key, node->GetValue());
        if (c == 0) {
            item = node->GetValue();
            return 1;
        }
        node = c < 0 ? node->GetLeftNode() : node->GetRightNode();
    }
    return 0;
}

int32_t CAvlBinaryTree::RemoveNode(void* key)
{
    if (!m_root)
        return 0;
    CAvlBinaryTreeNode* removed = nullptr;
    m_root = m_root->RemoveNode(key, removed);
    if (!removed)
        return 0;
    // Removal relinks nodes rather than moving items between them, so only a cursor on the removed
    // node itself goes stale.
    if (m_cursor == removed)
        m_cursor = nullptr;
    CAvlBinaryTreeNode::Release(removed);
    return 1;
}

void CAvlBinaryTree::DeleteTree()
{
    m_walk.DeleteAll();
    m_cursor = nullptr;
    if (!m_root)
        return;
    m_root->DeleteTree();
    CAvlBinaryTreeNode::Release(m_root);
    m_root = nullptr;
}

int32_t CAvlBinaryTree::Duplicate(CAvlBinaryTree const* other)
{
    // Must come before DeleteTree, which would otherwise destroy the source of the copy.
    if (other == this)
        return 1;
    DeleteTree();
    if (!other)
        return 0;
    m_compare = other->m_compare;
    if (!other->m_root)
        return 1;
    m_root = other->m_root->Duplicate();
    return m_root ? 1 : 0;
}

int32_t CAvlBinaryTree::Traversal_GoLeft()
{
    if (!m_cursor)
        return 0;
    m_cursor = m_cursor->GetLeftNode();
    return 1;
}

int32_t CAvlBinaryTree::Traversal_GoRight()
{
    if (!m_cursor)
        return 0;
    m_cursor = m_cursor->GetRightNode();
    return 1;
}

// Stacks a node and its chain of left children, so the smallest ends on top and its ancestors wait
// below. With root 2 and children 1 and 3, Init pushes 2 and 1; the first Next pops 1, the second
// pops 2 and pushes 3.
void CAvlBinaryTree::SlideLeft(CAvlBinaryTreeNode* node)
{
    for (; node; node = node->GetLeftNode())
        m_walk.Push(node);
}

CAvlBinaryTreeNode* CAvlBinaryTree::RemoveTop() { return static_cast<CAvlBinaryTreeNode*>(m_walk.Pop()); }

void CAvlBinaryTree::FullTraversal_Init()
{
    m_walk.DeleteAll();
    SlideLeft(m_root);
}

void* CAvlBinaryTree::FullTraversal_Get()
{
    auto* node = static_cast<CAvlBinaryTreeNode*>(m_walk.Top());
    return node ? node->GetValue() : nullptr;
}

void CAvlBinaryTree::FullTraversal_Next()
{
    if (CAvlBinaryTreeNode* node = RemoveTop())
        SlideLeft(node->GetRightNode());
}
