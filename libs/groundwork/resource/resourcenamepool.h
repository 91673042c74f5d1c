#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Names of a resource document kept end to end in one buffer and addressed
// by number, so that tables of tens of thousands of names cost a few
// allocations instead of one or two per name.
class ResourceNamePool {
public:
    uint32_t Add(std::string_view name)
    {
        m_spans.emplace_back(static_cast<uint32_t>(m_text.size()), static_cast<uint32_t>(name.size()));
        m_text.append(name);
        return static_cast<uint32_t>(m_spans.size() - 1);
    }
    // Valid until the next Add or Clear.
    [[nodiscard]] std::string_view Get(uint32_t index) const
    {
        auto const& [offset, length] = m_spans[index];
        return std::string_view(m_text).substr(offset, length);
    }
    // Room for `count` more names of about a define's length.
    void Reserve(size_t count)
    {
        m_spans.reserve(m_spans.size() + count);
        m_text.reserve(m_text.size() + count * 16);
    }
    void Clear()
    {
        m_text.clear();
        m_spans.clear();
    }

private:
    std::string m_text;
    std::vector<std::pair<uint32_t, uint32_t>> m_spans;
};
