#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ox2::config {

enum ValueType : int32_t {
    VALUE_SCALAR = 0,
    VALUE_ARRAY = 1,
};

// One value of an item: a scalar or an array.
class CValue {
public:
    CValue() = default;
    virtual ~CValue() = default;
    CValue(CValue const&) = delete;
    CValue& operator=(CValue const&) = delete;

    // Replaces `out` by the value in file syntax.
    virtual void GetText(std::string& out) const = 0;
    [[nodiscard]] virtual bool IsSame(CValue const* other) const = 0;
    [[nodiscard]] virtual int32_t GetType() const = 0;
    [[nodiscard]] virtual std::unique_ptr<CValue> Clone() const = 0;
    virtual void GetDebugText(std::string& out) const = 0;
};

} // namespace ox2::config
