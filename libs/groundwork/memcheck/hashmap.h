#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace memcheck {

// Separate chaining over a prime-sized bucket array that grows through a fixed
// list of sizes. Nodes come from the C library's allocator, never from the
// checker, so the checker can use the map while it checks.
template<typename Key, typename Value, typename Hash, typename Equal> class HashMap {
public:
    struct Node {
        Key key;
        Value value;
        Node* next;
    };

    HashMap() { Resize(0); }
    ~HashMap()
    {
        Clear();
        std::free(m_buckets);
    }
    HashMap(HashMap const&) = delete;
    HashMap& operator=(HashMap const&) = delete;

    [[nodiscard]] size_t Count() const { return m_count; }
    [[nodiscard]] uint32_t BucketCount() const { return m_bucketCount; }

    // The value of `key`, or null.
    Value* Find(Key const& key) const
    {
        if (!m_buckets)
            return nullptr;
        for (Node* node = m_buckets[Hash()(key) % m_bucketCount]; node; node = node->next)
            if (Equal()(node->key, key))
                return &node->value;
        return nullptr;
    }

    // Adds a new entry (the key must not be present); null when out of memory.
    Value* Insert(Key const& key, Value const& value)
    {
        if (m_count + 1 > m_bucketCount && m_sizeIndex + 1 < kSizeCount)
            Resize(m_sizeIndex + 1);
        if (!m_buckets)
            return nullptr;
        void* memory = std::malloc(sizeof(Node));
        if (!memory)
            return nullptr;
        Node* node = new (memory) Node { key, value, nullptr };
        Node*& head = m_buckets[Hash()(key) % m_bucketCount];
        node->next = head;
        head = node;
        ++m_count;
        return &node->value;
    }

    bool Remove(Key const& key)
    {
        if (!m_buckets)
            return false;
        for (Node** link = &m_buckets[Hash()(key) % m_bucketCount]; *link; link = &(*link)->next) {
            if (Equal()((*link)->key, key)) {
                Node* node = *link;
                *link = node->next;
                node->~Node();
                std::free(node);
                --m_count;
                return true;
            }
        }
        return false;
    }

    // Calls `visit(node)` for each entry in bucket order.
    template<typename Visit> void ForEach(Visit visit) const
    {
        for (uint32_t i = 0; m_buckets && i < m_bucketCount; ++i)
            for (Node const* node = m_buckets[i]; node; node = node->next)
                visit(*node);
    }

    // The first entry in bucket order, or null.
    Node* First() const
    {
        for (uint32_t i = 0; m_buckets && i < m_bucketCount; ++i)
            if (m_buckets[i])
                return m_buckets[i];
        return nullptr;
    }

    void Clear()
    {
        for (uint32_t i = 0; m_buckets && i < m_bucketCount; ++i) {
            while (Node* node = m_buckets[i]) {
                m_buckets[i] = node->next;
                node->~Node();
                std::free(node);
            }
        }
        m_count = 0;
    }

private:
    static constexpr uint32_t kSizes[]
        = { 37, 79, 163, 331, 673, 1361, 2729, 5459, 10919, 21839, 43691, 87383, 174767, 349541, 699089, 1398179,
              2796359, 5592721, 11185453, 22370911, 44741833, 89483671, 178967351, 357934721, 715869443, 1431738887 };
    static constexpr size_t kSizeCount = sizeof kSizes / sizeof kSizes[0];

    void Resize(size_t index)
    {
        uint32_t const size = kSizes[index];
        auto** buckets = static_cast<Node**>(std::calloc(size, sizeof(Node*)));
        if (!buckets)
            return; // keep the old array; chains just grow longer
        for (uint32_t i = 0; m_buckets && i < m_bucketCount; ++i) {
            while (Node* node = m_buckets[i]) {
                m_buckets[i] = node->next;
                Node*& head = buckets[Hash()(node->key) % size];
                node->next = head;
                head = node;
            }
        }
        std::free(m_buckets);
        m_buckets = buckets;
        m_bucketCount = size;
        m_sizeIndex = index;
    }

    Node** m_buckets { nullptr };
    uint32_t m_bucketCount { 0 };
    size_t m_sizeIndex { 0 };
    size_t m_count { 0 };
};

} // namespace memcheck
