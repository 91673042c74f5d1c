#pragma once

#include <cstdint>
#include <memory>

class CArchive;

// An opened archive with the number of its users; it owns the archive.
class ArchiveRef {
public:
    ArchiveRef();
    ~ArchiveRef();
    ArchiveRef(ArchiveRef const&) = delete;
    ArchiveRef& operator=(ArchiveRef const&) = delete;

    // Valid while this reference holds it.
    [[nodiscard]] CArchive* GetArchive() const { return m_archive.get(); }
    // Deletes the archive held before and keeps `archive`.
    void SetArchive(std::unique_ptr<CArchive> archive);
    void AddRef() { ++m_count; }
    // True when the last user has gone (the count fell below 1).
    bool RemoveRef() { return --m_count < 1; }
    [[nodiscard]] int32_t GetCount() const { return m_count; }

private:
    int32_t m_count { 0 };
    std::unique_ptr<CArchive> m_archive;
};
