// The downloader plans from what the server sends and what lies in its
// download folder: a server list, its digest table and partial or damaged
// packed files. The input is split at NUL bytes: the list text, the digest
// lines, then pairs of a download-folder file name and its bytes. The target
// signs the list with a key it trusts, plans every module of it with every
// stored status, and lets the download ticker look at the download folder.
// Nothing may be written or deleted outside the target's own folder.
#include "common/business/downloader/bdownload.h"
#include "common/business/downloader/downloader.h"
#include "common/clientupdate/fversiondownloaditem.h"
#include "common/clientupdate/fvmodulehandler.h"
#include "common/clientupdate/games.h"
#include "common/clientupdate/gamestxtcfvmodule.h"
#include "common/clientupdate/kcblmodstatus.h"
#include "common/clientupdate/serverlistcheck.h"
#include "common/tests/listsigner.h"
#include "groundwork/core/globals.h"
#include "groundwork/kcbl/kcbl.h"
#include "platform/file/programfolder.h"
#include "platform/file/relocation.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace common {

// The planning half, reached without a validation thread.
class DownloaderPlanningAccess {
public:
    static void Plan(Downloader& downloader, CFVModuleHandler* list, CServerListCheck* check, CGames* catalogue)
    {
        downloader.m_moduleHandler.reset(list);
        downloader.m_check.reset(check);
        downloader.m_catalogue.reset(catalogue);
        downloader.m_requestedNames.clear();
        downloader.m_includeMandatory = true;
        downloader.m_includeOptional = true;
        downloader.m_installRequested = true;
        downloader.m_catalogueOrder = true;
        downloader.OrderModulesToValidate();
        downloader.SetupDownloadUnits();
    }
};

} // namespace common

namespace {

struct Folders {
    fs::path root;
    fs::path work;
    fs::path sentinel;
};

Folders const& Setup()
{
    static Folders const folders = [] {
        Folders made;
        made.root = fs::temp_directory_path() / ("fuzz_lobbyware_downloader_" + std::to_string(getpid()));
        made.work = made.root / "install";
        made.sentinel = made.root / "sentinel";
        fs::create_directories(made.work);
        fs::create_directories(made.root / "program");
        std::ofstream(made.sentinel) << "outside";
        fs::current_path(made.work);
        platform::SetProgramFolderForTesting((made.root / "program").string());
        platform::SetRelocationRootForTesting((made.root / "relocated").c_str());
        platform::SetRelocationEnabledForTesting(true);
        glb = new SGlobals;
        sglb = new SSysGlobals;
        xCreateGlobals();
        xThreadLocalData_GlobalInit();
        xThreadLocalData_LocalInit();
        return made;
    }();
    return folders;
}

// The key the program folder trusts, made once with its public half written
// there.
ListSigner const& TrustedSigner()
{
    static ListSigner const signer;
    static bool const written = [] {
        std::ofstream(Setup().root / "program" / "update-keys.pem") << signer.PublicPem();
        return true;
    }();
    (void)written;
    return signer;
}

// A download-folder name from fuzz bytes: letters, digits, '.', '_' and '/'
// between components, never "." or ".." components.
std::string FolderName(std::string const& bytes)
{
    static char const alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789._/";
    std::string name;
    for (unsigned char byte : bytes.substr(0, 48))
        name += alphabet[byte % (sizeof(alphabet) - 1)];
    std::string clean;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        std::string const part = name.substr(start, end - start);
        if (!part.empty() && part != "." && part != "..")
            clean += (clean.empty() ? "" : "/") + part;
        start = end + 1;
    }
    return clean;
}

void RemoveAllBut(fs::path const& folder, std::vector<fs::path> const& keep)
{
    std::error_code error;
    for (auto const& entry : fs::directory_iterator(folder, error)) {
        bool kept = false;
        for (auto const& path : keep)
            kept = kept || entry.path() == path;
        if (!kept)
            fs::remove_all(entry.path(), error);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    Folders const& folders = Setup();
    TrustedSigner();

    std::vector<std::string> parts(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            parts.emplace_back();
        else
            parts.back() += static_cast<char>(data[i]);
    }
    std::string list = parts[0];
    if (!list.empty() && list.back() != '\n')
        list += '\n';
    std::string digests = parts.size() > 1 ? parts[1] : "";
    if (!digests.empty() && digests.back() != '\n')
        digests += '\n';
    for (size_t i = 2; i + 1 < parts.size(); i += 2) {
        std::string const name = FolderName(parts[i]);
        if (name.empty())
            continue;
        fs::path const path = folders.work / "download" / name;
        std::error_code error;
        fs::create_directories(path.parent_path(), error);
        std::ofstream(path, std::ios::binary) << parts[i + 1];
        digests += " SHA256 = " + name + ", " + ListSigner::Sha256Hex(parts[i + 1]) + "\n";
    }
    std::ofstream(folders.work / "srvmap.lst", std::ios::binary)
        << TrustedSigner().Sign(list + "{ = Digests\n" + digests + "}\n");

    CKCBLModStatus::ResetForTesting();
    auto* check = new CServerListCheck;
    auto* serverList = new CFVModuleHandler;
    CKCBL document;
    if (check->CheckFile("srvmap.lst", document, *serverList)) {
        // Every stored status in turn over the modules.
        int index = 0;
        for (CNode* node = serverList->NormalModules().GetHeadNode(); node; node = node->next)
            CKCBLModStatus::Instance()->SetFlagForThisModule(
                static_cast<CFVModule*>(node->item)->GetModName(), static_cast<GameStatus>((index++ % 6) - 1));
        auto* catalogue = new CGames("en");
        catalogue->ReadGames(serverList, 1);
        common::Downloader& downloader = common::Downloader::Instance();
        common::DownloaderPlanningAccess::Plan(downloader, serverList, check, catalogue);
        BDownLoad ticker(*serverList, *check);
        for (common::Downloader::DownloadUnit const& unit : downloader.GetDownloadUnits()) {
            for (SFVersionDownloadItem const* item : unit.GetDownloadFiles())
                ticker.AddDownloadItem(item);
            ticker.AddDownloadModule(unit.GetModule()->GetModName());
        }
        ticker.Ticker();
        ticker.Stop();
        common::Downloader::ResetForTesting();
    } else {
        delete check;
        delete serverList;
    }
    CKCBLModStatus::ResetForTesting();

    if (!fs::exists(folders.sentinel))
        std::abort();
    std::error_code error;
    for (auto const& entry : fs::directory_iterator(folders.root, error))
        if (entry.path() != folders.work && entry.path() != folders.sentinel && entry.path() != folders.root / "program"
            && entry.path() != folders.root / "relocated")
            std::abort();
    RemoveAllBut(folders.work, {});
    RemoveAllBut(folders.root / "relocated", {});
    return 0;
}
