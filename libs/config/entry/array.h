#pragma once

#include "config/entry/iarray.h"
#include "config/entry/value.h"

#include <memory>
#include <vector>

namespace ox2::config {

class CAlphaNum;

// A braced list of scalars and arrays.
class CArray final : public CValue, public IArray {
public:
    CArray() = default;

    void Append(std::unique_ptr<CValue> element) { m_elements.push_back(std::move(element)); }

    // "{ " + the elements joined by ", " + " }".
    void GetText(std::string& out) const override;
    // True only for the very same elements: arrays are never equal by content.
    [[nodiscard]] bool IsSame(CValue const* other) const override;
    [[nodiscard]] int32_t GetType() const override { return VALUE_ARRAY; }
    [[nodiscard]] std::unique_ptr<CValue> Clone() const override;
    void GetDebugText(std::string& out) const override;

    [[nodiscard]] int32_t GetCount() const override { return static_cast<int32_t>(m_elements.size()); }
    [[nodiscard]] bool GetBool(uint32_t index) const override;
    void GetString(std::string& out, uint32_t index) const override;
    [[nodiscard]] double GetDouble(uint32_t index) const override;
    void GetMoney(xmoney& out, uint32_t index) const override;
    [[nodiscard]] int32_t GetLong(uint32_t index) const override;
    [[nodiscard]] uint32_t GetULong(uint32_t index) const override;
    [[nodiscard]] IArray* GetArray(uint32_t index) const override;

    // The scalar at the index; throws when there is none or an array is there.
    [[nodiscard]] virtual CAlphaNum const& GetValue(uint32_t index) const;

    [[nodiscard]] CValue const* GetElement(size_t index) const
    {
        return index < m_elements.size() ? m_elements[index].get() : nullptr;
    }

private:
    std::vector<std::unique_ptr<CValue>> m_elements;
};

} // namespace ox2::config
