/*
 * Creates the globals and the calling thread's block in dependency order, and undoes it in the
 * destructor.
 */
#include "groundwork/core/globalsscope.h"

#include "groundwork/core/globals.h"

GlobalsScope::GlobalsScope()
{
    glb = new SGlobals;
    sglb = new SSysGlobals;
    xCreateGlobals();
    xThreadLocalData_GlobalInit();
    xThreadLocalData_LocalInit();
}

GlobalsScope::~GlobalsScope()
{
    // The thread's exit comes first because it finds its block through the slot that the global
    // exit frees.
    xThreadLocalData_LocalExit();
    xThreadLocalData_GlobalExit();
    xFreeGlobals();
    delete glb;
    delete sglb;
    glb = nullptr;
    sglb = nullptr;
}
