#pragma once

#include <cstdint>
#include <vector>

// A win history: the last `length` winning symbols of a table, newest
// first. Symbols are 0 to symbols - 1; the last one doubles as the mark of
// "no result yet", with which a new list is filled. Copies are deep.
class CHistoryLed {
public:
    CHistoryLed() = default;
    virtual ~CHistoryLed() = default;
    CHistoryLed(CHistoryLed const&) = default;
    CHistoryLed& operator=(CHistoryLed const&) = default;

    // A list of `length` entries of the empty mark. 0 (logged, nothing
    // changed) for a length or a symbol count of 0.
    virtual int Create(uint32_t length, uint32_t symbols);
    // Frees the entries; length and symbols become 0.
    virtual void Destroy();

    [[nodiscard]] uint32_t GetLength() const { return m_length; }
    [[nodiscard]] uint32_t GetSymbols() const { return m_symbols; }
    // The entries, newest first; null for an empty list. Valid until the
    // next Create or Destroy.
    [[nodiscard]] uint32_t const* GetEntries() const { return m_entries.empty() ? nullptr : m_entries.data(); }

protected:
    // Puts the symbol first, the oldest entry falling off; 0 (nothing
    // changed) for a symbol not below the symbol count.
    int UpdateWinHistory(uint32_t symbol);
    // Replaces the entries by `count` (at most the length) new ones from
    // the front; 0, nothing changed, when one is not a symbol of the list.
    bool ReplaceEntries(uint32_t const* entries, uint32_t count);

    uint32_t m_length { 0 };
    uint32_t m_symbols { 0 };
    std::vector<uint32_t> m_entries;
};
