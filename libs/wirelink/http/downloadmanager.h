#pragma once

#include "wirelink/http/downloadfile.h"
#include "wirelink/http/site.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

class CDownloadClient;

namespace DownloadManager {

class CDownloader;

// Downloads a set of files from a list of mirror sites with fail-over. The
// owner adds the sites and files, calls Update from its loop (running the
// thread's socket ticker between calls), takes a note for each finished file,
// checks the file, and confirms it with RemoveFinishedFile or sends
// everything not yet confirmed to the next site with GotoNextSite.
//
// A site whose address begins with "httplist://" names a server list: the
// manager fetches "httplist://host[:port]/list/path" over HTTP into
// "serverlist.lst" first and puts the sites it names, one URL per line, in
// the entry's place.
class CDownloadManager {
public:
    CDownloadManager();
    CDownloadManager(CDownloadManager const&) = delete;
    CDownloadManager& operator=(CDownloadManager const&) = delete;
    virtual ~CDownloadManager();

    void AddSite(std::string const& url, std::string const& loginName, std::string const& password,
        std::string const& path, int32_t connectTimeout, int32_t dataTimeout);
    void AddSite(std::string const& url, std::string const& path, int32_t connectTimeout, int32_t dataTimeout);
    void AddFile(std::string const& localName, std::string const& remoteName, uint32_t startPosition, uint32_t size);

    // One step; false when it failed (the last site is gone: -2).
    bool Update();
    bool IsDone() const { return m_state == StateDone; }

    bool IsDownloading();
    bool GetDownloadHasFileSize();
    uint32_t GetDownloadFileSize();
    uint32_t GetDownloadBytesTransfered();
    int32_t GetDownloadSpeed();
    std::string GetDownloadLocalFileName();
    std::string GetDownloadRemoteFileName();
    // The current site's address, or "".
    std::string GetCurrentSite() const;

    bool IsDownloadedNote() const { return !m_notes.empty(); }
    // 1 with the oldest note's values (its file waits in the file list until
    // confirmed), 0 when none waits.
    int32_t GetDownloadedNote(
        uint32_t& downloadTime, int32_t& flag, uint32_t& endPosition, std::string& localName, std::string& remoteName);
    // Confirms a file for good.
    void RemoveFinishedFile(std::string const& localName);
    // Fetches every file not yet confirmed from the next site; false when
    // there is no site at all.
    bool GotoNextSite();

    // The local name a server list is fetched to.
    static char const* ServerListFileName() { return "serverlist.lst"; }

private:
    enum State : int32_t {
        StateStart = 0,
        StateFirstSite = 1,
        StateExpandLists = 2,
        StateConnect = 3,
        StateConnected = 4,
        StateDownloading = 5,
        StateDone = 7,
    };

    int32_t StepExpandLists();
    int32_t StepConnect();
    int32_t StepConnected();
    int32_t StepDownloading();
    void StartServerList(SSite const& entry);
    // Replaces the entry at m_listPosition by the sites of the fetched list.
    void ProcessSiteList();
    void CheckFiles();
    void DropClient();

    std::vector<std::unique_ptr<SSite>> m_sites;
    size_t m_nextSite { 0 };
    std::list<std::unique_ptr<SFile>> m_files;
    std::list<std::unique_ptr<SFile>> m_notes;
    std::unique_ptr<SSite> m_currentSite;
    std::unique_ptr<CDownloader> m_downloader;
    std::unique_ptr<CDownloadClient> m_client;
    int32_t m_state { StateStart };
    // Where the walk over "httplist://" entries stands.
    size_t m_listPosition { 0 };
    // GotoNextSite was asked for since the current site was taken: files
    // failed the owner's check there.
    bool m_filesRejected { false };
};

} // namespace DownloadManager
