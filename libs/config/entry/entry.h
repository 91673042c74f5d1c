#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ox2::config {

enum EntryScope : int32_t {
    SCOPE_NONE = 0,
    SCOPE_SYMBOL = 1, // a global symbol ("%" in the file)
};

enum EntryType : int32_t {
    ENTRY_CHUNK = 0,
    ENTRY_COMMENT = 1, // named by the format, never created
    ENTRY_ITEM = 2,
};

// One statement of a configuration file: an item or a chunk.
class CEntry {
public:
    explicit CEntry(int32_t scope = SCOPE_NONE)
        : m_scope(scope)
    {
    }
    virtual ~CEntry() = default;
    CEntry(CEntry const&) = delete;
    CEntry& operator=(CEntry const&) = delete;

    [[nodiscard]] virtual int32_t GetType() const = 0;
    // Replaces `out` by the entry in file syntax.
    virtual void ToText(std::string& out) const = 0;
    // The key equals `key` without regard to case.
    [[nodiscard]] virtual bool IsKey(std::string const& key) const = 0;
    // Same type and same key without regard to case.
    [[nodiscard]] virtual bool IsSame(CEntry const* other) const;
    [[nodiscard]] virtual std::unique_ptr<CEntry> Clone() const = 0;
    virtual void GetKey(std::string& out) const = 0;
    // Tells a copied entry the depth and path of the chunk it now lives in;
    // items keep nothing of it.
    virtual void SetNesting(uint32_t depth, std::string path);
    virtual void GetDebugText(std::string& out) const;

    [[nodiscard]] int32_t GetScope() const { return m_scope; }
    void SetScope(int32_t scope) { m_scope = scope; }

    [[nodiscard]] static char const* GetTypeName(int32_t type);
    [[nodiscard]] static char const* GetScopeName(int32_t scope);

private:
    int32_t m_scope;
};

} // namespace ox2::config
