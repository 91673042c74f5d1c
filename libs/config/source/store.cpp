/*
 * Turns the bytes of a derived store into cleaned configuration lines and counts the lines for
 * error texts.
 */
#include "config/source/store.h"

#include "config/entry/configerror.h"
#include "config/entry/text.h"

namespace ox2::config {

std::string CStore::GetLine()
{
    for (;;) {
        std::string line;
        bool sawLineFeed = false;
        bool atEnd = false;
        // A line of 2046 bytes still gets its line feed read in the next round; one of 2047 leaves
        // the loop without it and is refused below.
        while (line.size() < s_lineBufferSize - 1) {
            int const byte = ReadByte();
            if (byte == s_endOfInput) {
                atEnd = true;
                break;
            }
            if (byte == '\n') {
                sawLineFeed = true;
                break;
            }
            line.push_back(static_cast<char>(byte));
        }
        if (ReadFailed())
            ThrowConfigError(text::Format("%s: Read error", Where().c_str()));
        // Only an end with nothing before it stops here; a last line without a line feed is still
        // counted and returned.
        if (atEnd && line.empty())
            return std::string();
        // Counted before the length check, so that the error names the long line itself; skipped
        // empty lines count too.
        ++m_lineNumber;
        if (!sawLineFeed && line.size() >= s_lineBufferSize - 1)
            ThrowConfigError(text::Format("%s: Line too long", Where().c_str()));

        size_t start = 0;
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
            ++start;
        std::string cleaned;
        cleaned.reserve(line.size() - start);
        for (size_t i = start; i < line.size(); ++i)
            if (line[i] != '\r')
                cleaned.push_back(line[i]);
        if (!cleaned.empty())
            return cleaned;
        if (atEnd)
            return std::string();
    }
}

std::string CStore::Where() const
{
    return m_name + ":" + std::to_string(m_lineNumber);
}

} // namespace ox2::config
