/*
 * Stores an indirect file's name; a null one is logged and leaves the old name standing.
 */
#include "common/clientupdate/fvindfile.h"

#include "groundwork/log/log.h"

namespace {
ox::log::Log const log("clientupdate.modulehandler");
}

int32_t CFVIndFile::SetFileName(char const* fileNameIn)
{
    if (!fileNameIn)
        return log.Error("CFVIndFile::SetFileName: fileNameIn is NULL");
    m_fileName = fileNameIn;
    return 1;
}
