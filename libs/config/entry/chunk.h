#pragma once

#include "config/entry/alphanum.h"
#include "config/entry/entry.h"
#include "config/entry/ichunk.h"

#include <memory>
#include <vector>

namespace ox2::config {

class CItem;

// A named block of entries, nested to any depth. The depth is 1 for a chunk
// at the top of a file and one more for each level of nesting; the path holds
// the headers of the enclosing chunks and its own, one per line.
class CChunk : public CEntry, public IChunk {
public:
    CChunk(std::string name, uint32_t depth, std::string path, int32_t scope = SCOPE_NONE);

    void AddEntry(std::unique_ptr<CEntry> entry) { m_entries.push_back(std::move(entry)); }
    [[nodiscard]] size_t GetEntryCount() const { return m_entries.size(); }
    [[nodiscard]] CEntry const* GetEntry(size_t index) const
    {
        return index < m_entries.size() ? m_entries[index].get() : nullptr;
    }
    // Moves every entry of `other` behind this chunk's own.
    void TakeEntries(CChunk& other);

    [[nodiscard]] uint32_t GetDepth() const { return m_depth; }
    [[nodiscard]] std::string const& GetPath() const { return m_path; }
    [[nodiscard]] std::string const& GetNameText() const { return m_name->GetRawText(); }

    // CEntry
    [[nodiscard]] int32_t GetType() const override { return ENTRY_CHUNK; }
    // Defined for depth 1 and more.
    void ToText(std::string& out) const override;
    [[nodiscard]] bool IsKey(std::string const& key) const override;
    // A copy with scope 0.
    [[nodiscard]] std::unique_ptr<CEntry> Clone() const override;
    void GetKey(std::string& out) const override;
    // depth + 1 and path + "{ = " + name; the entries keep theirs.
    void SetNesting(uint32_t depth, std::string path) override;
    void GetDebugText(std::string& out) const override;

    // IChunk
    void GetName(std::string& out) override;
    [[nodiscard]] bool ChunkExists(std::string const& key) override;
    [[nodiscard]] IChunk* GetChunk(std::string const& key) override;
    [[nodiscard]] IChunk* GetNextChunk() override;
    [[nodiscard]] bool HasNextChunk() override;
    [[nodiscard]] bool ItemExists(std::string const& key) override;
    void SetRestartMode(bool restart) override;
    [[nodiscard]] bool GetBool(std::string const& key, uint32_t index, bool defaultValue) override;
    [[nodiscard]] bool GetBool(std::string const& key, uint32_t index) override;
    void GetString(std::string& out, std::string const& key, uint32_t index, std::string const& defaultValue) override;
    void GetString(std::string& out, std::string const& key, uint32_t index) override;
    [[nodiscard]] char* GetCString(std::string const& key, uint32_t index) override;
    [[nodiscard]] double GetDouble(std::string const& key, uint32_t index, double defaultValue) override;
    [[nodiscard]] double GetDouble(std::string const& key, uint32_t index) override;
    void GetMoney(xmoney& out, std::string const& key, uint32_t index, xmoney const& defaultValue) override;
    void GetMoney(xmoney& out, std::string const& key, uint32_t index) override;
    [[nodiscard]] int32_t GetLong(std::string const& key, uint32_t index, int32_t defaultValue) override;
    [[nodiscard]] int32_t GetLong(std::string const& key, uint32_t index) override;
    [[nodiscard]] uint32_t GetULong(std::string const& key, uint32_t index, uint32_t defaultValue) override;
    [[nodiscard]] uint32_t GetULong(std::string const& key, uint32_t index) override;
    [[nodiscard]] IArray* GetArray(std::string const& key, uint32_t index) override;

private:
    // The item of the key by the look-up rules above, or null (the cursor
    // then stays where it stood).
    CItem* FindItem(std::string const& key);
    // Like FindItem, but throws when there is none.
    CItem& RequireItem(std::string const& key);
    CChunk* FindChunk(std::string const& key);
    // Converts value `index` of the item of `key`, naming both on failure.
    template <typename Convert>
    auto ConvertValue(std::string const& key, uint32_t index, Convert convert);

    std::unique_ptr<CAlphaNum> m_name;
    std::vector<std::unique_ptr<CEntry>> m_entries;
    uint32_t m_depth;
    int32_t m_restartMode { 1 };
    uint32_t m_chunkCursor { 0 };
    size_t m_cursor { 0 };
    std::string m_path;
};

} // namespace ox2::config
