#pragma once

#include "groundwork/core/memory.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

// An array that keeps N elements inline and moves to the heap only when asked
// for more. The storage never shrinks and never moves back inline; elements
// are plain values, copied byte for byte.
template<typename T, int32_t N> class SmartBuffer {
    static_assert(std::is_trivially_copyable_v<T>, "SmartBuffer copies its elements byte for byte");
    static_assert(N > 0);

public:
    SmartBuffer() = default;
    SmartBuffer(SmartBuffer const& other) { *this = other; }
    SmartBuffer& operator=(SmartBuffer const& other)
    {
        if (this == &other)
            return *this;
        xFreeMem(m_heap);
        m_heap = nullptr;
        m_heapCapacity = 0;
        T* storage = Reserve(other.GetCapacity());
        if (storage)
            std::memcpy(storage, other.Data(), static_cast<size_t>(other.GetCapacity()) * sizeof(T));
        return *this;
    }
    virtual ~SmartBuffer() { xFreeMem(m_heap); }

    // Storage for at least `n` elements, keeping the elements held so far:
    // the inline array while n <= N and nothing moved yet, else the heap
    // array, grown to n when needed. Null (and the storage as it was) when
    // the heap cannot grow.
    T* Reserve(int32_t n)
    {
        if (!m_heap && n <= N)
            return m_inline;
        if (n < N)
            n = N;
        if (n > m_heapCapacity) {
            size_t const bytes = static_cast<size_t>(n) * sizeof(T);
            if (bytes > 0xFFFFFFFFu)
                return nullptr;
            auto* grown = static_cast<T*>(
                m_heap ? xReallocMem(m_heap, static_cast<uint32_t>(bytes)) : xAllocMem(static_cast<uint32_t>(bytes)));
            if (!grown)
                return nullptr;
            if (!m_heap)
                std::memcpy(grown, m_inline, sizeof(m_inline));
            m_heap = grown;
            m_heapCapacity = n;
        }
        return m_heap;
    }

    // N while inline, else the heap capacity.
    [[nodiscard]] int32_t GetCapacity() const { return m_heap ? m_heapCapacity : N; }
    [[nodiscard]] T* Data() { return m_heap ? m_heap : m_inline; }
    [[nodiscard]] T const* Data() const { return m_heap ? m_heap : m_inline; }
    [[nodiscard]] bool IsInline() const { return m_heap == nullptr; }

private:
    int32_t m_heapCapacity { 0 };
    T m_inline[N] {};
    T* m_heap { nullptr };
};
