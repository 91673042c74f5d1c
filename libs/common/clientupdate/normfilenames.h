#pragma once

#include <cstdint>
#include <memory_resource>
#include <string_view>

// The two names of a module list's file (normal and packed), each one block
// of text from the memory resource the file was made with (a list keeps the
// names of all its files in one arena) or, without one, from the heap. Two
// std::pmr::string take 80 bytes where this takes 32: a large list holds tens
// of thousands of files, and a smaller record keeps more of them in the
// caches. A copy keeps its names on the heap; an assignment puts them where
// the target's names go.
class NormFileNames {
public:
    NormFileNames() = default;
    explicit NormFileNames(std::pmr::memory_resource* names)
        : m_names(names)
    {
    }
    NormFileNames(NormFileNames const& other);
    NormFileNames& operator=(NormFileNames const& other);
    ~NormFileNames();

    // Each stays valid until its name is set again or the names go; never
    // null ("" for a name never set).
    [[nodiscard]] char const* Norm() const { return m_norm ? m_norm : ""; }
    [[nodiscard]] char const* Packed() const { return m_packed ? m_packed : ""; }
    [[nodiscard]] std::string_view NormView() const { return { Norm(), m_normSize }; }
    [[nodiscard]] std::string_view PackedView() const { return { Packed(), m_packedSize }; }

    // The name may be (part of) the one it replaces.
    void SetNorm(std::string_view name) { Set(m_norm, m_normSize, name); }
    void SetPacked(std::string_view name) { Set(m_packed, m_packedSize, name); }

private:
    void Set(char*& text, uint32_t& size, std::string_view name);
    void Free(char* text, uint32_t size);

    std::pmr::memory_resource* m_names { nullptr };
    char* m_norm { nullptr };
    char* m_packed { nullptr };
    uint32_t m_normSize { 0 };
    uint32_t m_packedSize { 0 };
};
