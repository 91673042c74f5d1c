#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ox2::config {

class CArray;
class CChunk;
class CStore;
class CValue;

// Reads the statements of a store into a chunk, one statement per line:
// items (key = values), chunks ("{ = name, <--symbol-->" ... "}"), "%"
// global symbol definitions and "<--name-->" references to them, ";"
// comments. Every syntax error throws the library's error naming the store
// and the line.
class Parser {
public:
    explicit Parser(CStore& store)
        : m_store(store)
    {
    }

    // Appends the entries that follow to `chunk` (which has the depth and
    // path of their parent) until a "}" statement or the end of the input.
    void ReadEntries(CChunk& chunk);

    // Limits that keep hostile files from exhausting the stack or memory.
    static constexpr uint32_t s_maxChunkDepth = 256;
    static constexpr uint32_t s_maxArrayDepth = 256;
    static constexpr size_t s_maxStatementSize = 64u * 1024u;
    static constexpr uint32_t s_maxReferences = 1024;

private:
    void ReadEntriesAt(CChunk& chunk, uint32_t level);
    void ReadChunk(CChunk& parent, std::string const& header, int32_t scope, uint32_t level);
    void ReadItem(CChunk& parent, std::string statement, int32_t scope);
    void ReplaceReferences(std::string& statement);
    void ParseValueList(std::string_view text, std::vector<std::unique_ptr<CValue>>& values);
    std::unique_ptr<CArray> ParseArray(std::string_view text, uint32_t level);
    // The position of the "}" that matches the "{" at `open`.
    size_t FindMatchingBrace(std::string_view text, size_t open);

    [[noreturn]] void Fail(char const* reason) const;
    [[noreturn]] void Fail(std::string const& reason) const { Fail(reason.c_str()); }

    CStore& m_store;
};

} // namespace ox2::config
