#pragma once

#include <cstdint>
#include <string>

namespace ox2::config {

// A source of configuration lines. A line is read into a 2048-byte buffer: a
// line of 2047 bytes or more without its line feed, and a failed read, throw
// the library's error. The line feed is removed, leading blanks and tabs are
// skipped, every carriage return is removed and empty lines are skipped.
class CStore {
public:
    virtual ~CStore() = default;
    CStore(CStore const&) = delete;
    CStore& operator=(CStore const&) = delete;

    // The next line that is not empty, or "" at the end of the input.
    [[nodiscard]] virtual std::string GetLine();

    // "name:line" of the line last handed out, for error texts.
    [[nodiscard]] std::string Where() const;
    [[nodiscard]] std::string const& GetName() const { return m_name; }

    static constexpr size_t s_lineBufferSize = 2048;

protected:
    explicit CStore(std::string name)
        : m_name(std::move(name))
    {
    }

    static constexpr int s_endOfInput = -1;
    // The next byte (0..255), or s_endOfInput.
    virtual int ReadByte() = 0;
    // True once a read failed for another reason than the end of the input.
    [[nodiscard]] virtual bool ReadFailed() const = 0;

private:
    std::string m_name;
    uint32_t m_lineNumber { 0 };
};

} // namespace ox2::config
