/*
 * Hands the document, already positioned in the chunk, to the cursor manager and returns to the
 * main chunk afterwards.
 */
#include "groundwork/resource/resourcecursors.h"

#include "groundwork/gui/cursormanager.h"
#include "groundwork/resource/resdata.h"

bool ResourceCursors::Read(CResData& resources)
{
    if (!resources.EnterChunk("Cursors", false))
        return true;
    CursorManager::Instance().LoadCursors(resources);
    resources.MainChunk();
    return true;
}
