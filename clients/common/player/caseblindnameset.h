#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace common {

// A set of names that compare without regard to ASCII case, as KCBL names
// do, holding pointers to text someone else owns. It is filled once per
// document and emptied for the next: emptying keeps the table, so once the
// first large document has sized it, filling costs no allocation and
// emptying touches no memory.
class CaseBlindNameSet {
public:
    // Whether two NUL-terminated names are the same name to the set: ASCII
    // letters match either case, every other byte only itself.
    [[nodiscard]] static bool Equal(char const* a, char const* b);

    // Forgets every name; the texts added before may go away afterwards.
    void Clear();
    // Adds a NUL-terminated name, which must stay valid until Clear. A name
    // already held (ignoring case) is not added twice.
    void Insert(char const* name);
    [[nodiscard]] bool Contains(char const* name) const;
    [[nodiscard]] size_t Size() const { return m_count; }

private:
    // A slot is taken when its stamp is the set's current one, so Clear only
    // moves the stamp on.
    struct Slot {
        char const* name { nullptr };
        uint32_t hash { 0 };
        uint32_t stamp { 0 };
    };

    [[nodiscard]] size_t Probe(char const* name, uint32_t hash) const;
    void Grow();

    std::vector<Slot> m_slots; // a power of two in size, at most half taken
    size_t m_count { 0 };
    uint32_t m_stamp { 1 };
};

} // namespace common
