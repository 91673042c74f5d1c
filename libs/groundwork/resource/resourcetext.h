#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string_view>

// A text built by reading files straight onto its end. Unlike a std::string
// it hands out room uninitialised, since what is read overwrites it at once,
// and it grows in place where the allocator can: an expanded resource text
// runs to megabytes.
class ResourceText {
public:
    // Never null, even before anything was added.
    [[nodiscard]] char const* Data() const { return m_data ? m_data.get() : ""; }
    // Null before anything was added.
    [[nodiscard]] char* MutableData() { return m_data.get(); }
    [[nodiscard]] size_t Size() const { return m_size; }
    [[nodiscard]] std::string_view View() const { return { Data(), m_size }; }

    // `count` more bytes at the end, uninitialised, for the caller to fill;
    // throws std::bad_alloc when they cannot be had.
    char* Extend(size_t count);
    // The piece must not lie inside this text, which may move.
    void Append(std::string_view piece);
    // Drops everything from `size` on; a larger size changes nothing.
    void Truncate(size_t size);
    void Clear() { m_size = 0; }

private:
    struct Release {
        void operator()(char* data) const { std::free(data); }
    };

    std::unique_ptr<char, Release> m_data;
    size_t m_size { 0 };
    size_t m_capacity { 0 };
};
