/*
 * Adds each colour to the process's text colours as soon as it is read, so those ahead of a
 * failing item stay added.
 */
#include "groundwork/resource/resourcecolors.h"

#include "groundwork/fontsystem/textcolormanager.h"
#include "groundwork/log/log.h"
#include "groundwork/resource/colortext.h"
#include "groundwork/resource/resdata.h"

#include <cstring>

static ox::log::Log const log("resource.colors");

bool ResourceColors::Read(CResData& resources)
{
    if (!resources.EnterChunk("Colors", false))
        return true;
    bool ok = true;
    for (bool more = resources.ItemExists() != 0; more && ok; more = resources.NextItem(0) != 0) {
        if (resources.IsComment())
            continue;
        char const* name = resources.GetKeyword();
        // GetColor fills this first, so the heap copy is made only for a colour that could be
        // read. The copy goes to the text colour manager as a raw pointer and is not deleted here.
        TRGBA colour;
        if (!name || !resources.GetString(0))
            ok = false;
        else if (std::strlen(name) > kMaxNameLength)
            ok = log.Error("Color define name to big : \"%s\"", name);
        else if (!resources.GetColor(0, &colour))
            ok = false;
        else
            TextColorManager::Instance().AddColor(name, new TRGBA(colour));
    }
    resources.MainChunk();
    return ok;
}
