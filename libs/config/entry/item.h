#pragma once

#include "config/entry/alphanum.h"
#include "config/entry/entry.h"

#include <memory>
#include <vector>

namespace ox2::config {

class CArray;

// key = value, value, ...
class CItem final : public CEntry {
public:
    explicit CItem(std::string key, int32_t scope = SCOPE_NONE);

    void AddValue(std::unique_ptr<CValue> value) { m_values.push_back(std::move(value)); }

    [[nodiscard]] int32_t GetType() const override { return ENTRY_ITEM; }
    // The scope character ("%" or a blank), the key, " = ", the values joined
    // by ", ", and a line feed.
    void ToText(std::string& out) const override;
    [[nodiscard]] bool IsKey(std::string const& key) const override;
    [[nodiscard]] std::unique_ptr<CEntry> Clone() const override;
    void GetKey(std::string& out) const override;
    void GetDebugText(std::string& out) const override;

    [[nodiscard]] size_t GetValueCount() const { return m_values.size(); }
    [[nodiscard]] CValue const* GetValue(size_t index) const
    {
        return index < m_values.size() ? m_values[index].get() : nullptr;
    }
    // The value at the index as a scalar or as an array; throws when the item
    // has no such value or the value is of the other kind.
    [[nodiscard]] CAlphaNum const& GetScalar(uint32_t index) const;
    [[nodiscard]] CArray* GetArrayValue(uint32_t index) const;

private:
    std::unique_ptr<CAlphaNum> m_key;
    std::vector<std::unique_ptr<CValue>> m_values;
};

} // namespace ox2::config
