#pragma once

#include "common/clientupdate/fversiondownloaditem.h"
#include "groundwork/container/blist.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CFVModuleHandler;
class CServerListCheck;
class GamestxtCFVModule;

// What the passes of one update call share.
struct SFVersionRunState {
    int32_t fullRestart { 0 };
    int32_t secondPassNeeded { 1 };
    // Restart files the first pass unpacked; the second pass skips them.
    std::set<std::string> unpackedRestartFiles;
};

// The second half of the online first pass: fetches the booked files through
// the host's Download and cache callbacks, verifies each packed file against
// the signed list before anything is unpacked, unpacks into the staging
// folder, verifies each result (CRC-32, size and SHA-256), and installs all
// of them in one transaction. Logs go to "clientupdate.fversion".
class CUpdateDownloadPhase {
public:
    // None of the references is owned; all stay valid for Run. `games` may
    // be null.
    CUpdateDownloadPhase(CFVModuleHandler& server, CServerListCheck const& check, BList<GamestxtCFVModule> const* games,
        int installAll, std::string writeRoot, SFVersionRunState& state);
    CUpdateDownloadPhase(CUpdateDownloadPhase const&) = delete;
    CUpdateDownloadPhase& operator=(CUpdateDownloadPhase const&) = delete;

    // Takes the booked items (in booking order). 1 when the pass goes on to
    // write the local list (also after an abandoned or thrice-failed
    // download), 0 when it fails; a failure leaves every installed file, the
    // list and the statuses as they were.
    int32_t Run(std::vector<std::unique_ptr<SFVersionDownloadItem>> items);

    // Test hook: shows the update-problem message again, as in a new process.
    static void ResetUpdateProblemShownForTesting();

private:
    // The packed file of `item` is complete: the list's CRC-32 and size and
    // the signed SHA-256.
    [[nodiscard]] bool PackedFileIsVerified(SFVersionDownloadItem const& item) const;
    // The file at `path` (read as the file layer reads) is the normal file
    // of `item`.
    [[nodiscard]] bool NormalFileIsVerified(
        SFVersionDownloadItem const& item, char const* path, uint32_t& crc, uint32_t& size) const;
    void ReportBadUnpack(SFVersionDownloadItem const& item, char const* path, uint32_t packedCRC) const;

    CFVModuleHandler& m_server;
    CServerListCheck const& m_check;
    BList<GamestxtCFVModule> const* m_games;
    int m_installAll;
    std::string m_writeRoot;
    SFVersionRunState& m_state;
};
