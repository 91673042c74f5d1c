/*
 * Keeps a table of module names and their install status in memory and mirrors it in a KCBL file.
 * The public methods lock m_mutex and then use the table or call LoadFile and SaveFile, which take
 * no lock themselves and rely on the caller holding it. Changes stay in memory until Save is
 * called or the single instance is destroyed at process end.
 */
#include "common/clientupdate/kcblmodstatus.h"

#include "common/clientupdate/listvalues.h"
#include "groundwork/file/fileutil.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"
#include "platform/file/atomicreplace.h"
#include "platform/file/relocation.h"

#include <cerrno>
#include <cstring>

namespace {
ox::log::Log const log("clientupdate.modstatus");
} // namespace

CKCBLModStatus* CKCBLModStatus::Instance()
{
    // A function-local static: its construction is guarded by the language,
    // and it is saved when the process ends. The relocation folder it saves
    // into is worked out first, so that it outlives the table at exit.
    static bool const relocationReady = !platform::RelocationFolder().empty() || true;
    (void)relocationReady;
    static CKCBLModStatus instance;
    {
        // Testing and loading under one lock keeps two threads from loading at once. Only a
        // successful load sets m_loaded, so while there is no readable file each call tries again.
        std::lock_guard lock(instance.m_mutex);
        if (!instance.m_loaded)
            instance.LoadFile();
    }
    return &instance;
}

CKCBLModStatus::CKCBLModStatus() = default;

CKCBLModStatus::~CKCBLModStatus()
{
    std::lock_guard lock(m_mutex);
    SaveFile();
}

// Asking is not a pure read: an unknown name is added as GAME_UNINSTALLED, appears in GetModules
// from then on and marks the table for saving. A known name keeps its status, and null is treated
// as the empty name.
GameStatus CKCBLModStatus::GetFlagForThisModule(char const* moduleName)
{
    std::lock_guard lock(m_mutex);
    auto const [at, added] = m_table.emplace(moduleName ? moduleName : "", GAME_UNINSTALLED);
    if (added)
        m_changed = 1;
    return at->second;
}

int CKCBLModStatus::SetFlagForThisModule(char const* moduleName, GameStatus status)
{
    std::lock_guard lock(m_mutex);
    m_table[moduleName ? moduleName : ""] = status;
    m_changed = 1;
    return 1;
}

void CKCBLModStatus::GetModules(std::vector<std::string>& modules)
{
    std::lock_guard lock(m_mutex);
    // The caller gets copies in place of whatever the vector held, and can use them without the
    // lock.
    modules.clear();
    for (auto const& entry : m_table)
        modules.push_back(entry.first);
}

bool CKCBLModStatus::Save()
{
    std::lock_guard lock(m_mutex);
    return SaveFile();
}

void CKCBLModStatus::ResetForTesting()
{
    // Instance locks the same mutex, so it is called before the lock is taken here. Clearing
    // m_changed keeps the emptied table from being written over the file, and clearing m_loaded
    // makes the next Instance call read it again.
    CKCBLModStatus* instance = Instance();
    std::lock_guard lock(instance->m_mutex);
    instance->m_table.clear();
    instance->m_loaded = 0;
    instance->m_changed = 0;
}

bool CKCBLModStatus::LoadFile()
{
    if (!xFileExists(kFileName))
        return false;
    CKCBL document;
    if (!document.Load(kFileName))
        return false;
    document.MainChunk();
    for (int32_t more = document.FirstItem(); more && document.ItemExists(); more = document.NextItem(0)) {
        TKCBLKeyword const* item = document.GetCurKeyword();
        if (!item || item->numValues < 1)
            continue;
        // A missing or unreadable status becomes GAME_STATUS_NONE, but the module stays listed. If
        // a name occurs twice, the later item wins.
        int32_t status = GAME_STATUS_NONE;
        if (item->numValues < 2 || !ParseListSigned(item->values[1], status))
            status = GAME_STATUS_NONE;
        m_table[item->values[0]] = static_cast<GameStatus>(status);
    }
    m_loaded = 1;
    return true;
}

bool CKCBLModStatus::SaveFile()
{
    // An unchanged table counts as saved, so a process that altered nothing leaves the file alone.
    if (!m_changed)
        return true;
    CKCBL document;
    for (auto const& entry : m_table)
        if (!document.NewItem(
                "modstatus", KSTRING, entry.first.c_str(), KLONG, static_cast<int32_t>(entry.second), KEND))
            return log.Error("CKCBLModStatus::SaveFile: Unable to build the document: %s", kFileName);
    // The whole text is built before the disk is touched, so a failure up to here leaves the
    // existing file as it was.
    std::string const text = document.ExportString();
    std::string path;
    if (!xWritePath(kFileName, path))
        return log.Error("CKCBLModStatus::SaveFile: No place to write: %s", kFileName);
    xRemoveReadOnly(kFileName);
    if (!platform::ReplaceFileAtomically(path, text.data(), text.size()))
        return log.Error("CKCBLModStatus::SaveFile: Unable to write %s: %s", path.c_str(), std::strerror(errno));
    return true;
}
