#include "groundwork/resource/resourcefile.h"

#include "groundwork/file/file.h"
#include "groundwork/file/scramble.h"

#include <cstdint>
#include <new>

bool ReadResourceFile(std::string const& name, std::string& text, size_t maxSize)
{
    text.clear();
    CFile file;
    if (name.empty() || !file.Open(name.c_str(), XFILE_READ))
        return false;
    uint32_t size = 0;
    if (!file.GetSize(&size) || size > maxSize)
        return false;
    try {
        text.resize(size);
    } catch (std::bad_alloc const&) {
        return false;
    }
    if (size > 0 && !file.Read(text.data(), size))
        return false;
    if (xIsCrypt(text.data(), size)) {
        xDecrypt(text.data(), size);
        text.resize(size - XCRYPT_MARKER_LENGTH);
    }
    if (text.size() >= 4 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    return true;
}
