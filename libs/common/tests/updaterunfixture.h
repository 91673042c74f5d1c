/*
 * Builds everything an update run needs inside a temporary folder, so tests can call
 * FVersion_ValidateFiles for real. Module specs become list text and packed files under "served";
 * Publish signs the text and puts it in "install", and RunUpdate starts the run. The run calls
 * back into plain functions, which reach the current test's recorder through one global pointer.
 * SetUp must therefore set that pointer before a run starts, and TearDown removes the callbacks
 * before clearing it.
 */
#pragma once

// A test installation for the update run: a signed server list made from
// module specs, packed files made with the foundation (or bsdiff), recording
// callbacks and a Download callback that copies from a local "served" folder
// (tests may put another in its place).

#include "common/clientupdate/fversion.h"
#include "common/clientupdate/fversioncallbacks.h"
#include "common/clientupdate/fversiondownloaditem.h"
#include "common/clientupdate/gamestxtcfvmodule.h"
#include "common/clientupdate/kcblmodstatus.h"
#include "common/clientupdate/unpackfile.h"
#include "common/clientupdate/updatedownloadphase.h"
#include "groundwork/checksum/crc32.h"
#include "groundwork/compress/lzss.h"
#include "groundwork/compress/zzip.h"
#include "groundwork/container/llist.h"
#include "groundwork/container/node.h"
#include "groundwork/crypto/md5.h"
#include "groundwork/file/fileutil.h"
#include "groundwork/testing/tempfolder.h"
#include "listsigner.h"
#include "platform/file/programfolder.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct FileSpec {
    std::string name;
    std::string content;
    // Serves both as the extension of the packed name and as the choice of packer in Pack. Kinds
    // other than kpk and zpk are stored unpacked.
    std::string kind { "rpk" };
};

// What ListText writes for one module: forced becomes MustDownload, indirect becomes the Mode, and
// each name in indirectFiles an IndFile line. Files are packed and served; indirect names are only
// listed.
struct ModuleSpec {
    ModuleSpec(std::string moduleName, bool isForced, bool isIndirect, std::vector<FileSpec> moduleFiles,
        std::vector<std::string> namedIndirectFiles = {})
        : name(std::move(moduleName))
        , forced(isForced)
        , indirect(isIndirect)
        , files(std::move(moduleFiles))
        , indirectFiles(std::move(namedIndirectFiles))
    {
    }
    std::string name;
    bool forced { false };
    bool indirect { false };
    std::vector<FileSpec> files;
    std::vector<std::string> indirectFiles;
};

inline uint32_t TextCrc(std::string const& bytes)
{
    uint32_t crc = 0;
    xCalcCRC(reinterpret_cast<unsigned char const*>(bytes.data()), static_cast<uint32_t>(bytes.size()), crc, 1);
    return crc;
}

// What the callbacks saw, in order, and how Download behaves.
struct UpdateRecorder {
    // Covers the events alone. The other fields are used without it, so set them before the run
    // starts.
    std::mutex mutex;
    std::vector<std::string> events;
    // When empty, the Download callback reports 1 and delivers nothing.
    std::function<int32_t(CLList&, CLList&, int32_t&)> download;
    int downloads { 0 };
    int inCacheAnswer { 0 };
    // What CopyCache does besides noting the call.
    std::function<void(SFVersionDownloadItem*)> copyCache;

    void Note(std::string event)
    {
        std::lock_guard lock(mutex);
        events.push_back(std::move(event));
    }
    // Counts exact matches of the whole text, numbers included: "Download 2" doesn't count an
    // event "Download 3".
    int Count(std::string const& event)
    {
        std::lock_guard lock(mutex);
        int n = 0;
        for (auto const& e : events)
            n += e == event;
        return n;
    }
};

// Returns a reference so that the fixture can assign the pointer. The callbacks are plain
// functions without a context argument, and this is their only way to the test's recorder. Being
// inline, the function shares one pointer among all sources that include it.
inline UpdateRecorder*& CurrentRecorder()
{
    static UpdateRecorder* recorder = nullptr;
    return recorder;
}

namespace updatecallbacks {

inline int32_t Note(std::string const& event)
{
    // Needs a current recorder: the pointer isn't checked, and it is null outside the span from
    // SetUp to TearDown.
    CurrentRecorder()->Note(event);
    return 1;
}
inline int32_t LoadStart() { return Note("LoadStart"); }
inline int32_t LoadEnd() { return Note("LoadEnd"); }
// Returns 1 without leaving an event, so tests can't count saves. FileDone and UnpackProgress do
// the same.
inline int32_t SaveStart() { return 1; }
inline int32_t SaveEnd() { return 1; }
inline int32_t CheckEnd() { return Note("CheckEnd"); }
inline int32_t CheckStartModules(int n) { return Note("CheckStartModules " + std::to_string(n)); }
inline int32_t CheckStartFiles(int n) { return Note("CheckStartFiles " + std::to_string(n)); }
inline int32_t ModuleDone(int done, int total)
{
    return Note("ModuleDone " + std::to_string(done) + "/" + std::to_string(total));
}
inline int32_t FileDone(int, int) { return 1; }
inline int32_t UnpackStart(int32_t n) { return Note("UnpackStart " + std::to_string(n)); }
inline int32_t UnpackProgress(char const*) { return 1; }
inline int32_t UnpackEnd() { return Note("UnpackEnd"); }
// Gives the same answer for every item and leaves no event.
inline int32_t IsInCache(SFVersionDownloadItem*) { return CurrentRecorder()->inCacheAnswer; }
inline int32_t CopyCache(SFVersionDownloadItem* item)
{
    // The hook runs before the event is noted, so once the event is there the hook has finished.
    if (CurrentRecorder()->copyCache)
        CurrentRecorder()->copyCache(item);
    return Note(std::string("CopyCache ") + item->GetNormalFileName());
}
inline void Restart(int32_t full) { Note("Restart " + std::to_string(full)); }
inline void DownloadComplete() { Note("DownloadComplete"); }
inline void MissingCriticalFiles() { Note("MissingCriticalFiles"); }
// Only the heading is recorded; the message text is dropped.
inline void MessageBox(char const* heading, char const*) { Note(std::string("MessageBox ") + heading); }
inline int32_t Download(CLList& items, CLList& sites, int32_t& abort)
{
    UpdateRecorder* recorder = CurrentRecorder();
    // Counted and noted before the hook runs, so a download that fails is on record too. The
    // number in the event is that of the items asked for, not of those delivered.
    ++recorder->downloads;
    recorder->Note("Download " + std::to_string(items.GetNumNodes()));
    return recorder->download ? recorder->download(items, sites, abort) : 1;
}

inline void InstallAll()
{
    // The one callback that isn't a recording function of this namespace: files go through
    // Callback_UnpackFile, so packed files must be genuine.
    FVersion_SetCallBack_UnpackFile(Callback_UnpackFile);
    FVersion_SetCallBack_Download(Download);
    FVersion_SetCallBack_CheckStartModules(CheckStartModules);
    FVersion_SetCallBack_CheckStartFiles(CheckStartFiles);
    FVersion_SetCallBack_CheckProgressModuleDone(ModuleDone);
    FVersion_SetCallBack_CheckProgressFileDone(FileDone);
    FVersion_SetCallBack_CheckEnd(CheckEnd);
    FVersion_SetCallBack_LoadStart(LoadStart);
    FVersion_SetCallBack_LoadEnd(LoadEnd);
    FVersion_SetCallBack_SaveStart(SaveStart);
    FVersion_SetCallBack_SaveEnd(SaveEnd);
    FVersion_SetCallBack_UnpackStart(UnpackStart);
    FVersion_SetCallBack_UnpackProgress(UnpackProgress);
    FVersion_SetCallBack_UnpackEnd(UnpackEnd);
    FVersion_SetCallBack_IsInCache(IsInCache);
    FVersion_SetCallBack_CopyCache(CopyCache);
    FVersion_SetCallBack_Restart(Restart);
    FVersion_SetCallBack_DownloadComplete(DownloadComplete);
    FVersion_SetCallBack_MissingCriticalFiles(MissingCriticalFiles);
    FVersion_SetCallback_MessageBox(MessageBox);
}

} // namespace updatecallbacks

// Base for the update tests. Each test gets its own folder, signing key and recorder, and starts
// from reset callbacks and module flags, because those live in globals that would carry over from
// the test before.
class UpdateRunTest : public TempFolder {
protected:
    void SetUp() override
    {
        // First, because the paths from At lie in the folder made here.
        TempFolder::SetUp();
        platform::SetProgramFolderForTesting(At("program"));
        // The public half of m_signer, so lists signed by Publish match the key file. A list
        // signed by another ListSigner wouldn't.
        Put(At("program/update-keys.pem"), m_signer.PublicPem());
        CurrentRecorder() = &m_recorder;
        // The reset has to come before InstallAll, or it would take the new callbacks out again.
        fversion::ResetCallbacksForTesting();
        updatecallbacks::InstallAll();
        CKCBLModStatus::ResetForTesting();
        CUpdateDownloadPhase::ResetUpdateProblemShownForTesting();
        std::filesystem::create_directories(At("served"));
        // Tests may replace this function. It holds a pointer to the fixture, which owns the
        // recorder and so lives as long as it does.
        m_recorder.download = [this](CLList& items, CLList&, int32_t&) { return CopyServed(items); };
    }
    void TearDown() override
    {
        CKCBLModStatus::ResetForTesting();
        // Before the pointer is cleared: a recording callback left in place would go through null.
        fversion::ResetCallbacksForTesting();
        CurrentRecorder() = nullptr;
        platform::SetProgramFolderForTesting("");
        TempFolder::TearDown();
    }

    // The local Download: each item's remote file from the served folder to
    // its destination, where the file layer writes it.
    int32_t CopyServed(CLList& items)
    {
        for (CNode* node = items.GetHeadNode(); node; node = node->next) {
            auto* item = static_cast<SFVersionDownloadItem*>(node->item);
            std::string const source = At("served/") + item->GetRemotePackedFileName();
            // A file that isn't served is skipped and the result is still 1, so the run has to
            // find out by itself that the file didn't arrive.
            if (std::filesystem::exists(source))
                xCopyFile(item->GetDestinationPackedFileName(), source.c_str());
        }
        return 1;
    }

    // Packs `content` as `kind` into the served folder under `packedName`.
    std::string Pack(FileSpec const& file, std::string const& packedName)
    {
        // Hostile names are listed, never served.
        if (packedName.find("..") != std::string::npos)
            return "unserved";
        // A working copy for the packers, which read from a file; it is removed before returning.
        std::string const plain = At("served/plain.tmp");
        Put(plain, file.content);
        std::string const packed = At("served/") + packedName;
        // Packed names may contain subfolders.
        std::filesystem::create_directories(std::filesystem::path(packed).parent_path());
        if (file.kind == "kpk")
            CZZip().CompressFile(plain.c_str(), packed.c_str());
        else if (file.kind == "zpk")
            std::make_unique<LZSS>()->Compress(plain, packed);
        else
            std::filesystem::copy_file(plain, packed, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(plain);
        return Get(packed);
    }

    static std::string PackedName(FileSpec const& file) { return file.name + "." + file.kind; }

    // The list text with every digest, signed by `signer` (null: unsigned).
    std::string ListText(std::vector<ModuleSpec> const& modules, std::string const& extra = "")
    {
        std::string text;
        std::string digests = "{ = Digests\n";
        for (auto const& module : modules) {
            // The package is named in the list and the digests, but isn't packed here.
            std::string const package = "modules/" + module.name + ".kpk";
            text += "{ = module, " + module.name + "\n Description = d\n Classname = c\n";
            text += " PackedFile = TRUE, " + package + ", TRUE, 1, TRUE, 1, FALSE, , FALSE, 0, FALSE, 0\n";
            text += std::string(" Mode = ") + (module.indirect ? "Indirect" : "Normal") + "\n";
            text += std::string(" MustDownload = ") + (module.forced ? "TRUE" : "FALSE") + "\n";
            digests += " SHA256 = " + package + ", " + std::string(64, '0') + "\n";
            for (auto const& file : module.files) {
                std::string const packedName = PackedName(file);
                std::string const packed = Pack(file, packedName);
                // Two groups of checksum and size, first for the plain file, then for the packed
                // one. A file a.txt with content "hello" and kind rpk gives size 5 twice, since
                // rpk is a plain copy, and the packed name a.txt.rpk.
                text += " File = TRUE, " + file.name + ", TRUE, " + std::to_string(TextCrc(file.content)) + ", TRUE, "
                    + std::to_string(file.content.size()) + ", TRUE, " + packedName + ", TRUE, "
                    + std::to_string(TextCrc(packed)) + ", TRUE, " + std::to_string(packed.size()) + "\n";
                digests += " SHA256 = " + file.name + ", " + ListSigner::Sha256Hex(file.content) + "\n";
                digests += " SHA256 = " + packedName + ", " + ListSigner::Sha256Hex(packed) + "\n";
            }
            for (auto const& indirect : module.indirectFiles)
                text += " IndFile = " + indirect + "\n";
            text += "}\n";
        }
        // m_extraDigests goes inside the digest block, before its closing brace, so it must hold
        // whole lines of that block. `extra` stands outside and must be complete in itself.
        return text + extra + digests + m_extraDigests + "}\n";
    }

    void Publish(std::vector<ModuleSpec> const& modules, std::string const& extra = "")
    {
        // The list goes straight into the installation and not into the served folder. Signing
        // comes last, since a later change to the text would no longer match the signature.
        Put(At("install/srvmap.lst"), m_signer.Sign(ListText(modules, extra)));
    }

    // The games list of the named modules.
    BList<GamestxtCFVModule>& Games(std::vector<std::pair<std::string, bool>> const& names)
    {
        // Each call refills the same list, so a reference from an earlier call shows the new
        // modules.
        m_games.RemoveAll(true);
        for (auto const& [name, forced] : names) {
            auto* module = new GamestxtCFVModule;
            module->SetModName(name.c_str());
            module->SetModForceDownload(forced ? 1 : 0);
            m_games.Add(module);
        }
        return m_games;
    }

    int32_t RunUpdate(int32_t online, BList<GamestxtCFVModule>* games, int installAll = 0, int onlyListed = 0)
    {
        // Mind the order: onlyListed comes before installAll here, the reverse of RunUpdate's own
        // parameters.
        return FVersion_ValidateFiles("srvmap.lst", "filemap.lst", online, onlyListed, installAll, games, 1);
    }

    // Where reads of the installation's relative name find it.
    std::string Installed(std::string const& name) const
    {
        std::string const relocated = Relocated(name);
        if (std::filesystem::exists(relocated))
            return Get(relocated);
        std::string const plain = At("install/" + name);
        return std::filesystem::exists(plain) ? Get(plain) : std::string("<none>");
    }

    // Reads the global flags, which SetUp and TearDown reset, so it has to be asked within the
    // test that ran the update.
    GameStatus Status(char const* name) { return CKCBLModStatus::Instance()->GetFlagForThisModule(name); }

    ListSigner m_signer;
    UpdateRecorder m_recorder;
    BList<GamestxtCFVModule> m_games { true };
    // Set before Publish; ListText reads it while building the text.
    std::string m_extraDigests;
};
