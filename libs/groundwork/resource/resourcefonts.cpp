/*
 * Walks the "Fonts" chunk and hands each usable entry to the process's font cache. A missing
 * keyword, a name that is too long or an empty file name ends the walk and fails the read, while a
 * bad size or line advance is only logged and replaced. Entries handed over before a failing item
 * are not taken back.
 */
#include "groundwork/resource/resourcefonts.h"

#include "groundwork/fontsystem/truetypefontcache.h"
#include "groundwork/log/log.h"
#include "groundwork/resource/resdata.h"
#include "groundwork/text/stringhelpers.h"

#include <cstring>
#include <string>

static ox::log::Log const log("resource.fonts");

namespace {

bool IsTrueTypeFile(std::string const& fileName)
{
    size_t const point = fileName.rfind('.');
    // Only the text after the last point is compared: "a.b.ttf" gives "ttf".
    if (point == std::string::npos)
        return false;
    std::string const extension = fileName.substr(point + 1);
    return StrICmp(extension, "ttf") || StrICmp(extension, "tbf");
}

} // namespace

bool ResourceFonts::Read(CResData& resources)
{
    if (!resources.EnterChunk("Fonts", false))
        return true;
    bool ok = true;
    // A bad item ends the loop through `ok`, so MainChunk below is reached on failure too.
    for (bool more = resources.ItemExists() != 0; more && ok; more = resources.NextItem(0) != 0) {
        if (resources.IsComment())
            continue;
        char const* name = resources.GetKeyword();
        char const* file = resources.GetString(0);
        if (!name) {
            ok = false;
        } else if (std::strlen(name) > kMaxNameLength) {
            ok = log.Error("Bitmap define name to big : \"%s\"", name);
        } else if (!file || !*file) {
            ok = log.Error("Font file not specified for : \"%s\"", name);
        } else {
            std::string const fileName(file);
            int32_t size = 0;
            int32_t lineAdvance = 0;
            if (IsTrueTypeFile(fileName)) {
                if (!resources.GetLong(1, &size)) {
                    log.Warning("Size not specified for TTF \"%s\"", name);
                    size = kDefaultSize;
                }
                // GetString(2) tells a missing line advance, which stays 0 without a warning, from
                // a present but bad one: 1001 is logged and set back to 0.
                if (resources.GetString(2) && (!resources.GetLong(2, &lineAdvance) || lineAdvance < 1
                        || lineAdvance > kMaxLineAdvance)) {
                    log.Warning("Line advance of TTF \"%s\" is not 1 to %d: the size is used", name, kMaxLineAdvance);
                    lineAdvance = 0;
                }
            }
            TrueTypeFontCache::Load(name, fileName, size, lineAdvance);
        }
    }
    resources.MainChunk();
    return ok;
}
