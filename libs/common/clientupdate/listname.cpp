#include "common/clientupdate/listname.h"

#include <cstring>

bool IsSafeListName(char const* name)
{
    if (!name)
        return false;
    if (name[0] == '/' || name[0] == '\\')
        return false;
    if (((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) && name[1] == ':')
        return false;
    char const* component = name;
    for (char const* p = name;; ++p) {
        auto const c = static_cast<unsigned char>(*p);
        if (c == '\0' || c == '/' || c == '\\') {
            if (p - component == 2 && component[0] == '.' && component[1] == '.')
                return false;
            if (c == '\0')
                return true;
            component = p + 1;
        } else if (c < 0x20 || c == 0x7F) {
            return false;
        }
    }
}
