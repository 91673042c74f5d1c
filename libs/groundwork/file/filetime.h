#pragma once

#include <cstdint>
#include <memory>

// Watches a file's last-write time: Update reads it, and two watchers compare
// equal when they name the same file (case-sensitive) with the same time.
class CFileTime {
public:
    CFileTime() = default;
    virtual ~CFileTime();
    CFileTime(CFileTime const& other);
    CFileTime& operator=(CFileTime const& other);

    // Keeps a copy of the name (the time is not read here); 0 and an error
    // line for a name without content.
    int Init(char const* name);
    // Reads the last-write time; 0 without a name or when it cannot be read.
    int Update();
    // Forgets the name; always 1.
    int Exit();
    // The kept name; null when there is none.
    [[nodiscard]] char const* GetFileName() const { return m_name.get(); }
    [[nodiscard]] uint32_t GetLow() const { return m_low; }
    [[nodiscard]] uint32_t GetHigh() const { return m_high; }

    // 1 only when both have a name, the names are equal and so are the times.
    int operator==(CFileTime const& other) const;
    int operator!=(CFileTime const& other) const;

private:
    std::unique_ptr<char[]> m_name;
    uint32_t m_low { 0 };
    uint32_t m_high { 0 };
};
