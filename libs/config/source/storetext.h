#pragma once

#include "config/source/store.h"

#include <string>

namespace ox2::config {

// Lines of a text in memory, by the same rules as a file.
class CStoreText final : public CStore {
public:
    explicit CStoreText(std::string text, std::string name = "<text>")
        : CStore(std::move(name))
        , m_text(std::move(text))
    {
    }

protected:
    int ReadByte() override
    {
        return m_position < m_text.size() ? static_cast<unsigned char>(m_text[m_position++]) : s_endOfInput;
    }
    [[nodiscard]] bool ReadFailed() const override { return false; }

private:
    std::string m_text;
    size_t m_position { 0 };
};

} // namespace ox2::config
