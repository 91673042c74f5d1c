#pragma once

// A test installation for the module downloader: a signed server list made
// from module specs, with packed files, module packages and delta patches
// made at test time and served by nginx on loopback behind a dead first
// site.

#include "common/business/downloader/binstaller.h"
#include "common/business/downloader/downloader.h"
#include "common/clientupdate/fversioncallbacks.h"
#include "common/clientupdate/kcblmodstatus.h"
#include "common/tests/bsdiffpatchbuilder.h"
#include "common/tests/listsigner.h"
#include "groundwork/archive/archive.h"
#include "groundwork/checksum/crc32.h"
#include "groundwork/compress/lzss.h"
#include "groundwork/compress/zzip.h"
#include "groundwork/crypto/md5.h"
#include "groundwork/file/fileutil.h"
#include "groundwork/testing/hostglobals.h"
#include "groundwork/testing/loopbackport.h"
#include "groundwork/testing/nginxfolder.h"
#include "groundwork/testing/scratchfolder.h"
#include "groundwork/testing/tempfolder.h"
#include "messagerecorder.h"
#include "platform/file/programfolder.h"
#include "platform/process/process.h"
#include "platform/system/clock.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace downloadertest {

// The download site: nginx serving one folder.
using DownloadSite = NginxFolder;

inline uint32_t Crc(std::string const& bytes)
{
    uint32_t crc = 0;
    xCalcCRC(reinterpret_cast<unsigned char const*>(bytes.data()), static_cast<uint32_t>(bytes.size()), crc, 1);
    return crc;
}

// One file of a module: its installed name and content, how it is packed
// ("rpk", "kpk", "zpk", or "bsd": a delta patch from `old`), and whether the
// list gives a wrong SHA-256 for its packed file.
struct FileSpec {
    std::string name;
    std::string content;
    std::string kind { "rpk" };
    std::string old {};
    bool wrongDigest { false };
};

struct ModuleSpec {
    std::string name;
    std::vector<FileSpec> files;
    bool forced { false };
    // The files of indirect modules that this module uses.
    std::vector<std::string> indirectFiles {};
    // An indirect module: no package, files shared by normal modules.
    bool indirect { false };
    // A normal module without a whole package: the list offers its files only.
    bool filesOnly { false };
};

// Same-size delta: the bytes of `to` as differences from `from`.
inline std::string SameSizePatch(std::string const& from, std::string const& to)
{
    std::string diff(to.size(), '\0');
    for (size_t i = 0; i < to.size(); ++i)
        diff[i] = static_cast<char>(static_cast<uint8_t>(to[i]) - static_cast<uint8_t>(from[i]));
    return MakePatch(static_cast<int64_t>(to.size()), { { static_cast<int64_t>(to.size()), 0, 0 } }, diff, "");
}

class DownloaderTest : public TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        platform::SetProgramFolderForTesting(At("program"));
        Put(At("program/update-keys.pem"), m_signer.PublicPem());
        CKCBLModStatus::ResetForTesting();
        fversion::ResetCallbacksForTesting();
        common::Downloader::ResetForTesting();
        std::filesystem::create_directories(At("served"));
        m_site = std::make_unique<DownloadSite>(At("served"));
        if (!m_site->Ready())
            GTEST_SKIP() << m_site->Why();
        m_deadPort = UnusedLoopbackPort();
    }
    void TearDown() override
    {
        common::Downloader::ResetForTesting();
        BInstaller::SetGameRunning(false);
        CKCBLModStatus::ResetForTesting();
        fversion::ResetCallbacksForTesting();
        platform::SetProgramFolderForTesting("");
        m_site.reset();
        TempFolder::TearDown();
    }

    // Writes `bytes` into the served folder and gives them back.
    std::string Serve(std::string const& name, std::string const& bytes)
    {
        Put(At("served/" + name), bytes);
        return bytes;
    }

    std::string PackFile(FileSpec const& file, std::string const& packedName)
    {
        std::string const plain = At("pack.tmp");
        Put(plain, file.content);
        std::string const packed = At("served/") + packedName;
        std::filesystem::create_directories(std::filesystem::path(packed).parent_path());
        if (file.kind == "kpk")
            CZZip().CompressFile(plain.c_str(), packed.c_str());
        else if (file.kind == "zpk")
            std::make_unique<LZSS>()->Compress(plain, packed);
        else if (file.kind == "bsd")
            Put(packed, SameSizePatch(file.old, file.content));
        else
            std::filesystem::copy_file(plain, packed, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(plain);
        return Get(packed);
    }

    // The module's package "modules/<name>.kpk" holding every file.
    std::string PackModule(ModuleSpec const& module)
    {
        std::string const path = At("served/modules/" + module.name + ".kpk");
        std::filesystem::create_directories(At("served/modules"));
        CArchive archive;
        archive.OpenNew(path.c_str());
        for (FileSpec const& file : module.files) {
            std::string const plain = At("entry.tmp");
            Put(plain, file.content);
            archive.AddFile(plain.c_str(), file.name.c_str(), 1, 0);
            std::filesystem::remove(plain);
        }
        archive.Close();
        return Get(path);
    }

    static std::string PackedName(FileSpec const& file)
    {
        return file.kind == "bsd" ? "patches/" + file.name + ".bsd" : file.name + "." + file.kind;
    }

    std::string Sites() const
    {
        return "{ = FileFtps\n ftp = http://127.0.0.1:" + std::to_string(m_deadPort)
            + ", \"\", \"\", /, 1000, 2000\n ftp = http://127.0.0.1:" + std::to_string(m_site->Port())
            + ", \"\", \"\", /, 2000, 5000\n}\n";
    }

    // Signs and installs "srvmap.lst"; serves every packed file, package and
    // patch.
    void Publish(std::vector<ModuleSpec> const& modules)
    {
        std::string text;
        std::string digests = "{ = Digests\n";
        std::string delta;
        auto const digest = [&](std::string const& name, std::string const& bytes) {
            digests += " SHA256 = " + name + ", " + ListSigner::Sha256Hex(bytes) + "\n";
        };
        for (ModuleSpec const& module : modules) {
            if (module.indirect || module.filesOnly) {
                text += "{ = module, " + module.name + "\n Description = d\n Classname = c\n Mode = "
                    + (module.indirect ? "Indirect" : "Normal") + "\n MustDownload = FALSE\n";
            } else {
                std::string const packageName = "modules/" + module.name + ".kpk";
                std::string const package = PackModule(module);
                text += "{ = module, " + module.name + "\n Description = d\n Classname = c\n PackedFile = TRUE, "
                    + packageName + ", TRUE, " + std::to_string(Crc(package)) + ", TRUE, "
                    + std::to_string(package.size()) + ", FALSE, , FALSE, 0, FALSE, 0\n Mode = Normal\n MustDownload = "
                    + (module.forced ? "TRUE" : "FALSE") + "\n";
                digest(packageName, package);
            }

            for (FileSpec const& file : module.files) {
                std::string const packedName = PackedName(file);
                std::string const packed = PackFile(file, packedName);
                if (file.kind == "bsd") {
                    // The list's entry is the whole file; the patch is offered for the old one.
                    FileSpec whole = file;
                    whole.kind = "rpk";
                    std::string const wholePacked = PackFile(whole, file.name + ".rpk");
                    text += " File = TRUE, " + file.name + ", TRUE, " + std::to_string(Crc(file.content)) + ", TRUE, "
                        + std::to_string(file.content.size()) + ", TRUE, " + file.name + ".rpk, TRUE, "
                        + std::to_string(Crc(wholePacked)) + ", TRUE, " + std::to_string(wholePacked.size()) + "\n";
                    digest(file.name + ".rpk", wholePacked);
                    char md5[33];
                    CMD5().DigestBase16(md5, reinterpret_cast<uint8_t const*>(file.old.data()),
                        static_cast<uint32_t>(file.old.size()));
                    delta += " Patch = 1, " + file.name + ", " + std::to_string(Crc(file.old)) + ", " + md5 + ", "
                        + packedName + ", " + std::to_string(Crc(packed)) + ", " + std::to_string(packed.size()) + "\n";
                } else {
                    text += " File = TRUE, " + file.name + ", TRUE, " + std::to_string(Crc(file.content)) + ", TRUE, "
                        + std::to_string(file.content.size()) + ", TRUE, " + packedName + ", TRUE, "
                        + std::to_string(Crc(packed)) + ", TRUE, " + std::to_string(packed.size()) + "\n";
                }
                digest(file.name, file.content);
                digest(packedName, file.wrongDigest ? packed + "!" : packed);
            }
            for (std::string const& shared : module.indirectFiles)
                text += " IndFile = " + shared + "\n";
            text += "}\n";
        }
        if (!delta.empty())
            text += "{ = Delta\n" + delta + "}\n";
        Put(At("install/srvmap.lst"), m_signer.Sign(text + Sites() + digests + "}\n"));
    }

    // The catalogue ("games.xrs") and the stored statuses of the modules.
    void Catalogue(std::vector<std::pair<std::string, int>> const& games)
    {
        std::string catalogue;
        std::string statuses;
        int id = 1;
        for (auto const& [name, status] : games) {
            catalogue += "{ = Game\n name = " + name + "\n id = " + std::to_string(id++) + "\n module = " + name
                + ".dll\n}\n";
            statuses += "modstatus = " + name + ", " + std::to_string(status) + "\n";
        }
        Put(At("install/games.xrs"), catalogue);
        Put(At("install/modstatus.lst"), statuses);
        CKCBLModStatus::ResetForTesting();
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

    // Where the file layer writes the installation's relative name.
    static std::string WritePath(std::string const& name)
    {
        std::string path;
        xWritePath(name.c_str(), path);
        return path;
    }

    GameStatus Status(char const* name) { return CKCBLModStatus::Instance()->GetFlagForThisModule(name); }

    common::Downloader& Started()
    {
        common::Downloader& downloader = common::Downloader::Instance();
        downloader.Init();
        msgcoord::Coordinator::Instance().SendAsync(msgcoord::Message("FilemapClient.Success"));
        msgcoord::Coordinator::Instance().ProcessQueue();
        return downloader;
    }

    // Ticks until the run ends (its last message, or an error); whether it
    // did. `pause` milliseconds pass between two ticks, as in a paced main
    // loop, so that a short transfer spans a progress period.
    bool RunToEnd(common::Downloader& downloader, uint32_t pause = 0, int passes = 20000)
    {
        return PassUntil(
            [&] {
                return m_messages.Count("Downloader.ValidatingEnded") > m_endsSeen
                    || m_messages.Count("Downloader.DownloadError") > m_errorsSeen;
            },
            passes, [&] {
                downloader.Tick();
                if (pause)
                    platform::SleepMilliseconds(pause);
            });
    }
    void ForgetRun()
    {
        m_messages.Clear();
        m_endsSeen = 0;
        m_errorsSeen = 0;
    }
    // The messages of the run without the repeated progress reports.
    std::vector<std::string> Milestones() const
    {
        std::vector<std::string> out;
        for (std::string const& message : m_messages.Messages()) {
            if (message.rfind("Downloader.", 0) != 0 || message.rfind("Downloader.ValidationProgress", 0) == 0)
                continue;
            std::string const name = message.substr(0, message.find(' '));
            if (name == "Downloader.DownloadProgress" && !out.empty() && out.back() == name)
                continue;
            out.push_back(name == "Downloader.DownloadProgress" ? name : message);
        }
        return out;
    }

    HostGlobals m_host;
    ListSigner m_signer;
    std::unique_ptr<DownloadSite> m_site;
    uint16_t m_deadPort { 0 };
    MessageRecorder m_messages;
    size_t m_endsSeen { 0 };
    size_t m_errorsSeen { 0 };
};

} // namespace downloadertest
