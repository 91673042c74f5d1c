#include "common/clientupdate/fvmodule.h"

CFVModule::CFVModule(CFVModule const& other)
    : m_name(other.m_name)
    , m_description(other.m_description)
    , m_className(other.m_className)
    , m_packedFileName(other.m_packedFileName)
    , m_mode(other.m_mode)
    , m_forcedDownload(other.m_forcedDownload)
    , m_validState(other.m_validState)
    , m_packedFileSize(other.m_packedFileSize)
    , m_packedFileCRC(other.m_packedFileCRC)
{
}

CFVModule::~CFVModule()
{
    m_normalFiles.KillAllData<CFVNormFile>();
    m_indirectFiles.KillAllData<CFVIndFile>();
}

bool CFVModule::GetModNewGameUntil() const
{
    BDate const today;
    return today < m_newGameUntil;
}
