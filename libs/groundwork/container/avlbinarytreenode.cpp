/*
 * Does the recursive work of an AVL tree on its nodes. Insertion and removal go down the search
 * path; on the way back each level stores the child root it gets, works out from that child's
 * balance whether the subtree changed height, corrects its own balance and rotates at 2 or -2.
 * Callers must therefore store the returned root, except for the null of a failed Add. Heights are
 * not kept, so these decisions rest on every balance being exact.
 */
#include "groundwork/container/avlbinarytreenode.h"

#include "groundwork/container/objpool.h"
#include "groundwork/core/memory.h"

#include <algorithm>
#include <type_traits>

static_assert(std::is_trivially_copyable_v<CAvlBinaryTreeNode>, "tree nodes live in raw pooled blocks");

namespace {

constexpr uint32_t TreeNodeSlot = 2;

void* NewBlock() { return xAllocMem(sizeof(CAvlBinaryTreeNode)); }

void Construct(void* node) { static_cast<CAvlBinaryTreeNode*>(node)->Constructor(); }

void Destruct(void* node) { static_cast<CAvlBinaryTreeNode*>(node)->Destructor(); }

CObjPool* NodePool() { return GetThreadNodePool(TreeNodeSlot, NewBlock, xFreeMem, Construct, Destruct); }

} // namespace

// The heap is used only when there is no pool; a pool that cannot supply a block gives null.
CAvlBinaryTreeNode* CAvlBinaryTreeNode::Allocate(CompareFunction compare, void* item)
{
    void* block = nullptr;
    if (CObjPool* pool = NodePool())
        block = pool->Alloc();
    else if ((block = NewBlock()))
        Construct(block);
    if (!block)
        return nullptr;
    auto* node = static_cast<CAvlBinaryTreeNode*>(block);
    node->Init(compare, item);
    return node;
}

void CAvlBinaryTreeNode::Release(CAvlBinaryTreeNode* node)
{
    if (!node)
        return;
    if (CObjPool* pool = NodePool())
        pool->Free(node);
    else
        xFreeMem(node);
}

void CAvlBinaryTreeNode::Constructor()
{
    m_item = nullptr;
    Destructor();
}

void CAvlBinaryTreeNode::Destructor()
{
    m_balance = 0;
    m_left = m_right = nullptr;
    m_compare = nullptr;
}

void CAvlBinaryTreeNode::Init(CompareFunction compare, void* item) { Init(compare, item, nullptr, nullptr); }

void CAvlBinaryTreeNode::Init(CompareFunction compare, void* item, CAvlBinaryTreeNode* left, CAvlBinaryTreeNode* right)
{
    m_compare = compare;
    m_item = item;
    m_left = left;
    m_right = right;
    m_balance = 0;
}

// The new node is allocated at the bottom of the path before a balance or link changes, so a null
// can be passed straight up with nothing to undo.
CAvlBinaryTreeNode* CAvlBinaryTreeNode::Add(void* item)
{
    if (m_compare(item, m_item) >= 0) {
        if (!m_right) {
            if (!(m_right = Allocate(m_compare, item)))
                return nullptr;
            ++m_balance;
        } else {
            int32_t const old = m_right->m_balance;
            CAvlBinaryTreeNode* child = m_right->Add(item);
            if (!child)
                return nullptr;
            m_right = child;
            // The child grew taller only if its balance moved away from 0; a move to 0 filled its
            // shorter side or came from a rotation. With 7 as right child of 5, adding 9 turns 7's
            // balance from 0 to 1, so 5 reaches 2 and is rotated.
            if (child->m_balance != old && child->m_balance != 0)
                ++m_balance;
        }
    } else {
        if (!m_left) {
            if (!(m_left = Allocate(m_compare, item)))
                return nullptr;
            --m_balance;
        } else {
            int32_t const old = m_left->m_balance;
            CAvlBinaryTreeNode* child = m_left->Add(item);
            if (!child)
                return nullptr;
            m_left = child;
            if (child->m_balance != old && child->m_balance != 0)
                --m_balance;
        }
    }
    if (m_balance < -1 || m_balance > 1)
        return Balance();
    return this;
}

CAvlBinaryTreeNode* CAvlBinaryTreeNode::Balance()
{
    if (m_balance > 1) {
        // A right child that leans left is rotated first, so that one left rotation is then
        // enough. For 5 with right child 9, whose left child is 7, this puts 7 above 9, and the
        // second rotation puts 7 on top.
        if (m_right->m_balance < 0)
            m_right = m_right->SingleRotateRight();
        return SingleRotateLeft();
    }
    if (m_balance < -1) {
        if (m_left->m_balance > 0)
            m_left = m_left->SingleRotateLeft();
        return SingleRotateRight();
    }
    return this;
}

// The balance updates hold for any starting balances, so double rotations
// need no special cases.
CAvlBinaryTreeNode* CAvlBinaryTreeNode::SingleRotateLeft()
{
    CAvlBinaryTreeNode* b = m_right;
    m_right = b->m_left;
    b->m_left = this;
    // This node loses b and b's right side, so its balance drops by 1 and by any lean of b to the
    // right. The update of b uses the new value, so the order matters. Balances 2 and 1 both
    // become 0; 2 and 0 become 1 and -1.
    m_balance = m_balance - 1 - std::max(b->m_balance, 0);
    b->m_balance = b->m_balance - 1 + std::min(m_balance, 0);
    return b;
}

CAvlBinaryTreeNode* CAvlBinaryTreeNode::SingleRotateRight()
{
    CAvlBinaryTreeNode* b = m_left;
    m_left = b->m_right;
    b->m_right = this;
    m_balance = m_balance + 1 - std::min(b->m_balance, 0);
    b->m_balance = b->m_balance + 1 + std::max(m_balance, 0);
    return b;
}

CAvlBinaryTreeNode* CAvlBinaryTreeNode::RestoreLeftBalance(int32_t oldBalance)
{
    // The left subtree got lower if it is gone or its balance moved to 0; a move away from 0
    // leaves its height unchanged. Callers had a left child before the removal, so null means that
    // its last node went.
    if (!m_left || (m_left->m_balance != oldBalance && m_left->m_balance == 0))
        ++m_balance;
    if (m_balance > 1)
        return Balance();
    return this;
}

CAvlBinaryTreeNode* CAvlBinaryTreeNode::RestoreRightBalance(int32_t oldBalance)
{
    if (!m_right || (m_right->m_balance != oldBalance && m_right->m_balance == 0))
        --m_balance;
    if (m_balance < -1)
        return Balance();
    return this;
}

CAvlBinaryTreeNode* CAvlBinaryTreeNode::RemoveLeftmostDescendent(CAvlBinaryTreeNode*& node)
{
    // The leftmost node has no left child, so its right child can take its place. Its own links
    // stay stale until RemoveNode sets them.
    if (!m_left) {
        node = this;
        return m_right;
    }
    int32_t const old = m_left->m_balance;
    m_left = m_left->RemoveLeftmostDescendent(node);
    return RestoreLeftBalance(old);
}

CAvlBinaryTreeNode* CAvlBinaryTreeNode::RemoveNode(void* key, CAvlBinaryTreeNode*& removed)
{
    int32_t const c = m_compare(key, m_item);
    if (c < 0) {
        if (!m_left)
            return this;
        int32_t const old = m_left->m_balance;
        m_left = m_left->RemoveNode(key, removed);
        return RestoreLeftBalance(old);
    }
    if (c > 0) {
        if (!m_right)
            return this;
        int32_t const old = m_right->m_balance;
        m_right = m_right->RemoveNode(key, removed);
        return RestoreRightBalance(old);
    }
    removed = this;
    if (!m_right)
        return m_left;
    // Read before the descent, which may rebalance or unlink this child.
    int32_t const old = m_right->m_balance;
    CAvlBinaryTreeNode* successor = nullptr;
    CAvlBinaryTreeNode* rest = m_right->RemoveLeftmostDescendent(successor);
    // The successor takes over the removed node's place and balance, then accounts for the node
    // its right side lost. Removing 5 from above 3 and 7 leaves 7 on top with balance -1. The
    // removed node keeps its old links, so it must be released alone, without DeleteTree.
    successor->m_left = m_left;
    successor->m_right = rest;
    successor->m_balance = m_balance;
    return successor->RestoreRightBalance(old);
}

CAvlBinaryTreeNode* CAvlBinaryTreeNode::Duplicate() const
{
    CAvlBinaryTreeNode* copy = Allocate(m_compare, m_item);
    if (!copy)
        return nullptr;
    copy->m_balance = m_balance;
    if (m_left && !(copy->m_left = m_left->Duplicate())) {
        Release(copy);
        return nullptr;
    }
    if (m_right && !(copy->m_right = m_right->Duplicate())) {
        // The left copy is complete by now and has to go as well; a failed copy of a child has
        // already released its own nodes.
        copy->DeleteTree();
        Release(copy);
        return nullptr;
    }
    return copy;
}

void CAvlBinaryTreeNode::DeleteTree()
{
    if (m_left) {
        m_left->DeleteTree();
        Release(m_left);
        m_left = nullptr;
    }
    if (m_right) {
        m_right->DeleteTree();
        Release(m_right);
        m_right = nullptr;
    }
}
