#pragma once

namespace kcbl_text {

// Past one line break of KCBL text: CR LF, LF or CR.
inline char const* SkipLineBreak(char const* p, char const* end)
{
    if (p < end && *p == '\r')
        ++p;
    if (p < end && *p == '\n')
        ++p;
    return p;
}

} // namespace kcbl_text
