/*
 * Carries the copying, teardown and file removal of a module. Its normal files come either from a
 * shared store or from the heap, and both the destructor and DeleteNormalFile free them through
 * FreeNormalFile, which picks the matching way.
 */
#include "common/clientupdate/fvmodule.h"

#include "common/clientupdate/normfilestore.h"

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
    // RemoveNode takes the entry under the cursor, so the loop starts at the head.
    m_normalFiles.First();
    while (CNode* node = m_normalFiles.RemoveNode())
        FreeNormalFile(node);
    m_indirectFiles.KillAllData<CFVIndFile>();
}

void CFVModule::FreeNormalFile(CNode* node)
{
    if (m_fileStore) {
        m_fileStore->Delete(node);
        return;
    }
    delete static_cast<CFVNormFile*>(node->item);
    CNode::Release(node);
}

void CFVModule::ForgetStoredFiles()
{
    // Heap files stay listed, since the destructor still has to free them.
    if (!m_fileStore)
        return;
    // Emptied here, as the files they refer to are about to vanish.
    m_normNameIndex.Clear();
    m_packedNameIndex.Clear();
    m_normalFiles.Forget();
}

void CFVModule::DeleteNormalFile(CFVNormFile* file)
{
    // The cursor stays on the entry it stood on, or moves to the successor
    // of the file removed.
    m_normalFiles.Push();
    CNode* node = m_normalFiles.IsItemInList(file) ? m_normalFiles.RemoveNode() : nullptr;
    m_normalFiles.Pop();
    if (node)
        FreeNormalFile(node);
}

bool CFVModule::GetModNewGameUntil() const
{
    BDate const today;
    return today < m_newGameUntil;
}
