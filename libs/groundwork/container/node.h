#pragma once

// One node of a CLList. Nodes come from the calling thread's node pool while
// object pools are on and the thread has its globals, else from the heap;
// either way they go back through Release, on any thread.
struct CNode {
    CNode* next;
    CNode* prev;
    void* item;

    // A cleared node holding `item`; null when none could be had.
    [[nodiscard]] static CNode* Allocate(void* item);
    static void Release(CNode* node);
    // Releases `first` and every node after it, finding the pool once.
    static void ReleaseChain(CNode* first);
};
