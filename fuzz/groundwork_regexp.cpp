// Compiles and matches patterns and subjects from outside: the first line of
// the input is the pattern, the rest the subject.
#include "groundwork/regex/regexp.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const input(reinterpret_cast<char const*>(data), size);
    size_t const split = input.find('\n');
    std::string const pattern = input.substr(0, split);
    std::string const subject = split == std::string::npos ? std::string() : input.substr(split + 1);
    RegExp expression;
    if (expression.Match(subject, pattern)) {
        for (int i = -1; i <= expression.GetCaptureCount(); ++i)
            (void)expression.GetCapturedSubstring(i);
        (void)expression.GetCapturedSubstring(subject);
    }
    return 0;
}
