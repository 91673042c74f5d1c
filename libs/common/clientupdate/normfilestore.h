#pragma once

#include "common/clientupdate/fvnormfile.h"
#include "groundwork/container/node.h"

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <vector>

// The normal files of one module list, each with the list node that links it
// into its module: made in blocks, so that reading a large list costs an
// allocation per block rather than two per file, and a module's files lie
// side by side. A deleted file's place is used again. The nodes are the
// store's: a list holding them must unlink them (RemoveNode) rather than
// free them, and hand them back here.
class NormFileStore {
public:
    // The files' names live in `names`, which must outlive the store.
    explicit NormFileStore(std::pmr::memory_resource* names)
        : m_names(names)
    {
    }
    NormFileStore(NormFileStore const&) = delete;
    NormFileStore& operator=(NormFileStore const&) = delete;

    // A node whose item is a new empty file; null when out of memory.
    [[nodiscard]] CNode* New();
    // Destroys the file of a node that New made; the node must be unlinked.
    void Delete(CNode* node);
    // Frees every block. A file still in it is dropped without its
    // destructor, which has nothing to give back: its names live in `names`,
    // which its owner frees whole. No list may hold its node any more.
    void Release();

private:
    // The node comes first, so a node is its slot's address. The file is
    // made in place; a free slot links to the next through its node. A slot
    // fills two cache lines exactly, so a file costs two lines to reach.
    struct alignas(64) Slot {
        CNode node;
        alignas(CFVNormFile) unsigned char file[sizeof(CFVNormFile)];
    };
    static constexpr size_t kBlockSlots = 256;

    std::pmr::memory_resource* m_names;
    std::vector<std::unique_ptr<Slot[]>> m_blocks;
    size_t m_usedInLastBlock { kBlockSlots };
    Slot* m_free { nullptr };
};
