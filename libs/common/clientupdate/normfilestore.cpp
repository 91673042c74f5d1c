/*
 * Hands out slots that pair a list node with its file, taking a deleted slot first, then the next
 * unused one of the newest block, and a new block only when that is full.
 */
#include "common/clientupdate/normfilestore.h"

#include <new>
#include <type_traits>

static_assert(std::is_standard_layout_v<CNode>);

CNode* NormFileStore::New()
{
    Slot* slot = m_free;
    if (slot) {
        m_free = reinterpret_cast<Slot*>(slot->node.next);
    } else {
        // The count starts out full, so the first call makes a block before `m_blocks.back()` is
        // used.
        if (m_usedInLastBlock == kBlockSlots) {
            std::unique_ptr<Slot[]> block(new (std::nothrow) Slot[kBlockSlots]);
            if (!block)
                return nullptr;
            m_blocks.push_back(std::move(block));
            m_usedInLastBlock = 0;
        }
        slot = &m_blocks.back()[m_usedInLastBlock++];
    }
    auto* file = new (slot->file) CFVNormFile(m_names);
    slot->node = { nullptr, nullptr, file };
    return &slot->node;
}

void NormFileStore::Delete(CNode* node)
{
    static_cast<CFVNormFile*>(node->item)->~CFVNormFile();
    auto* slot = reinterpret_cast<Slot*>(node);
    // Overwrites the item pointer, so the file's destructor has to run first.
    slot->node = { reinterpret_cast<CNode*>(m_free), nullptr, nullptr };
    m_free = slot;
}

void NormFileStore::Release()
{
    m_blocks.clear();
    m_usedInLastBlock = kBlockSlots;
    m_free = nullptr;
}
