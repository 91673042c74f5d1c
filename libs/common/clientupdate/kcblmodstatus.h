#pragma once

#include "groundwork/container/blist.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The install state of one module, as "modstatus.lst" keeps it; -1 when the
// file gives no number (the update run reads it as uninstalled).
enum GameStatus : int32_t {
    GAME_STATUS_NONE = -1,
    GAME_UNINSTALLED = 0,
    GAME_INSTALLED = 1,
    GAME_DIRTY = 2,
    GAME_INSTALLING = 3,
    GAME_UPDATING = 4,
};

// The process-wide table of module install states, kept in "modstatus.lst"
// in the current folder (a KCBL document of "modstatus = <name>, <status>"
// lines). Module names compare byte by byte. The table goes back to the file
// with Save and when the process ends, only when something changed; the file
// is replaced in one step, so a failed save keeps the old copy.
//
// Every member takes the object's lock: the validation worker and the main
// thread use the table at the same time.
class CKCBLModStatus {
public:
    static constexpr char const* kFileName = "modstatus.lst";

    // The single object, made on the first call. While no load has succeeded,
    // each call looks for the file again.
    static CKCBLModStatus* Instance();

    // The stored value; an unknown name is added with GAME_UNINSTALLED.
    GameStatus GetFlagForThisModule(char const* moduleName);
    // Stores the value (adding the name when new); always 1.
    int SetFlagForThisModule(char const* moduleName, GameStatus status);
    // Clears `modules` and appends every name in table order.
    void GetModules(std::vector<std::string>& modules);
    // Writes the table when it changed; false (logged) when the write failed,
    // which leaves the old file in place.
    bool Save();

    // The list queries; a module counts as installed with any nonzero status.
    // `Module` is CFVModule or a class derived from it.
    template<typename Module> int32_t bAllForcedModuleIsInstalled(BList<Module> const& list);
    template<typename Module> int32_t bAllGameIsInstalled(BList<Module> const& list);
    template<typename Module> int32_t bOneGameIsInstalled(BList<Module> const& list);
    template<typename Module> Module* pGetNotInstalled(BList<Module> const& list);

    // Test hook: forgets the table and both flags without saving, so that the
    // next Instance call loads the file again.
    static void ResetForTesting();

private:
    CKCBLModStatus();
    ~CKCBLModStatus();
    CKCBLModStatus(CKCBLModStatus const&) = delete;
    CKCBLModStatus& operator=(CKCBLModStatus const&) = delete;

    // Both run with the lock held.
    bool LoadFile();
    bool SaveFile();

    std::mutex m_mutex;
    int32_t m_loaded { 0 };
    int32_t m_changed { 0 };
    std::map<std::string, GameStatus> m_table;
};

template<typename Module> int32_t CKCBLModStatus::bAllForcedModuleIsInstalled(BList<Module> const& list)
{
    for (Module* module : list)
        if (module->GetModForceDownload() && GetFlagForThisModule(module->GetModName()) == GAME_UNINSTALLED)
            return 0;
    return 1;
}

template<typename Module> int32_t CKCBLModStatus::bAllGameIsInstalled(BList<Module> const& list)
{
    for (Module* module : list)
        if (GetFlagForThisModule(module->GetModName()) == GAME_UNINSTALLED)
            return 0;
    return 1;
}

template<typename Module> int32_t CKCBLModStatus::bOneGameIsInstalled(BList<Module> const& list)
{
    int32_t found = 0;
    for (Module* module : list) {
        if (module->GetModForceDownload()) {
            if (GetFlagForThisModule(module->GetModName()) == GAME_UNINSTALLED)
                return 0;
        } else if (!found && GetFlagForThisModule(module->GetModName()) != GAME_UNINSTALLED) {
            found = 1;
        }
    }
    return found;
}

template<typename Module> Module* CKCBLModStatus::pGetNotInstalled(BList<Module> const& list)
{
    for (Module* module : list)
        if (GetFlagForThisModule(module->GetModName()) == GAME_UNINSTALLED)
            return module;
    return nullptr;
}
