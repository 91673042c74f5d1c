#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace ox2::config {

class CEntry;
class CChunk;

// The process-wide table of global symbols ("%" items and chunks), shared by
// every configuration file the process reads. It only grows, and the first
// definition of a key wins. Every operation is safe from any thread.
class CGlobalSymbols {
public:
    // The table, made on first use and kept to the end of the process.
    [[nodiscard]] static CGlobalSymbols& Instance();
    // True when the table exists and holds at least one symbol.
    [[nodiscard]] static bool HasSymbols();

    // Stores a copy of the entry unless a symbol of the same type and key
    // (without regard to case) is there already; that repeat is reported
    // with a debug line unless the table is quiet.
    void Add(CEntry const& entry);
    // A copy of the first chunk symbol of that name, or null.
    [[nodiscard]] std::unique_ptr<CChunk> FindChunk(std::string const& name);
    // What a reference to the symbol stands for: the text of its first
    // definition after the first "=", line feeds as blanks; "" when there is
    // no such symbol.
    [[nodiscard]] std::string GetValueText(std::string const& name);
    void SetQuiet(bool quiet);

    // Test hook: forgets every symbol.
    static void ClearForTesting();

    CGlobalSymbols(CGlobalSymbols const&) = delete;
    CGlobalSymbols& operator=(CGlobalSymbols const&) = delete;

private:
    CGlobalSymbols() = default;
    ~CGlobalSymbols();
    // The first symbol of that key (a chunk when `chunksOnly`), or null.
    [[nodiscard]] CEntry const* FindFirst(std::string const& name, bool chunksOnly) const;

    // "CGlobalSymbols::m_CS": recursive, since a lookup may run again from inside one.
    std::recursive_mutex m_cs;
    std::vector<std::unique_ptr<CEntry>> m_symbols;
    // The places in m_symbols of each key, lower-cased, in the order added:
    // a file of many definitions compared each with all before it.
    std::unordered_map<std::string, std::vector<size_t>> m_byKey;
    bool m_quiet { false };
};

} // namespace ox2::config
