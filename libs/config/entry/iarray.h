#pragma once

#include <cstdint>
#include <string>

class xmoney;

namespace ox2::config {

// What readers see of an array value. Every getter throws the library's error
// when the index is past the end or the element is of the other kind; the
// scalar getters apply the conversions of CAlphaNum, except GetString, which
// gives the element as written (quotes and backslashes kept).
class IArray {
public:
    virtual ~IArray() = default;

    [[nodiscard]] virtual int32_t GetCount() const = 0;
    [[nodiscard]] virtual bool GetBool(uint32_t index) const = 0;
    virtual void GetString(std::string& out, uint32_t index) const = 0;
    [[nodiscard]] virtual double GetDouble(uint32_t index) const = 0;
    virtual void GetMoney(xmoney& out, uint32_t index) const = 0;
    [[nodiscard]] virtual int32_t GetLong(uint32_t index) const = 0;
    [[nodiscard]] virtual uint32_t GetULong(uint32_t index) const = 0;
    // The nested array at the index; valid as long as this array.
    [[nodiscard]] virtual IArray* GetArray(uint32_t index) const = 0;

protected:
    IArray() = default;
    IArray(IArray const&) = default;
    IArray& operator=(IArray const&) = default;
};

} // namespace ox2::config
