// Money texts arrive from servers, configuration and XML documents. Every
// text must either convert or be refused; what converts prints back to the
// same value, and arithmetic on it stays within the value's digits.
#include "groundwork/money/xmoney.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    xmoney const value(text.c_str());
    char printed[xmoney::GetMaxStringSize()];
    value.ToString(printed, -1, -1, xmoney::ROUND_TRUNCATE);
    xmoney const again(printed);
    if (!again.IsValid() || again != value)
        std::abort();

    int32_t const width = size > 0 ? data[0] % 40 - 1 : -1;
    int32_t const decimals = size > 1 ? data[1] % 13 - 1 : -1;
    auto const rounding = static_cast<xmoney::RoundingType>(size > 2 ? data[2] % 4 : 0);
    std::string const shown = value.ToString(width, decimals, rounding);
    if (shown.size() + 1 > xmoney::GetStringSize(width, decimals))
        std::abort();
    std::string buffer(xmoney::GetStringSize(width, decimals), '#');
    value.ToString(buffer.data(), width, decimals, rounding);
    if (shown != buffer.c_str())
        std::abort();
    (void)value.ToStringRemoveTrailingZerosAndDecimal(width, decimals, rounding);

    xmoney sum = value;
    sum += text.c_str();
    sum -= value;
    sum *= text.c_str();
    (void)sum.ConvertDoubleThenDivide(value);
    (void)(value < text.c_str());
    (void)value.ToDouble();
    return 0;
}
