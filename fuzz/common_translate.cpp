// Currency, cent and number patterns and the output's entry text, split from
// one input at zero bytes, through CTranslate; the output must stay within
// its size and end.
#include "common/currencytext/translate.h"
#include "groundwork/money/xmoney.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > 1024)
        return 0;
    std::string parts[5];
    size_t part = 0;
    for (size_t i = 0; i < size && part < 5; ++i) {
        if (data[i] == 0)
            ++part;
        else
            parts[part] += static_cast<char>(data[i]);
    }
    CTranslate translate;
    translate.SetCurrency(parts[0].c_str(), parts[1].c_str());
    translate.SetUseCent(size % 2 == 0);
    xmoney const amount(parts[4].c_str());
    for (size_t outSize : { size_t { 100 }, size_t { 16 } }) {
        char out[101];
        std::memset(out, 'x', sizeof out);
        std::snprintf(out, outSize, "%s", parts[3].c_str());
        translate.CreateCentCurrStr(out, outSize, parts[2].c_str(), amount);
        if (strnlen(out, outSize) >= outSize || out[100] != 'x')
            __builtin_trap();
    }
    return 0;
}
