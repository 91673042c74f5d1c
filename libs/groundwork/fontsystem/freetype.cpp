/*
 * Ties FreeType's lifetime to a shared count of holders: the step from 0 to 1 creates the library,
 * the step back to 0 destroys it, and copies just raise the count.
 */
#include "groundwork/fontsystem/freetype.h"

#include "groundwork/log/log.h"

#include <ft2build.h>
#include FT_FREETYPE_H

static ox::log::Log const log("font.freetype");

FT_LibraryRec_* CFreeType::ms_ftLibrary = nullptr;
uint16_t CFreeType::ms_refCount = 0;

CFreeType::CFreeType()
{
    if (ms_refCount == 0) {
        if (ms_ftLibrary)
            log.Error("CFreeType::CFreeType: ms_ftLibrary == NULL");
        else if (FT_Init_FreeType(&ms_ftLibrary) != 0)
            ms_ftLibrary = nullptr;
        if (!ms_ftLibrary)
            log.Error("CFreeType::CFreeType: ms_ftLibrary");
    }
    // Counted even when the initialisation failed, to match the destructor; a new attempt then
    // waits until the count is back at 0.
    ++ms_refCount;
}

CFreeType::CFreeType(CFreeType const&)
{
    if (!ms_ftLibrary)
        log.Error("CFreeType::CFreeType: ms_ftLibrary");
    ++ms_refCount;
}

CFreeType::~CFreeType()
{
    if (ms_refCount == 0)
        return;
    if (--ms_refCount == 0 && ms_ftLibrary) {
        FT_Done_FreeType(ms_ftLibrary);
        ms_ftLibrary = nullptr;
    }
}

CFreeType::operator FT_LibraryRec_*() const
{
    return ms_ftLibrary;
}
