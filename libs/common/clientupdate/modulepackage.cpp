/*
 * Unpacks a digest-checked archive into a staging folder, checks each extracted file against the
 * same digest table, and hands the files to an install transaction. The order matters: package
 * digest, update lock, recovery, begin, extraction, adding, commit. Each failure returns before
 * the commit.
 */
#include "common/clientupdate/modulepackage.h"

#include "common/clientupdate/installtransaction.h"
#include "common/clientupdate/serverlistcheck.h"
#include "common/clientupdate/updatelock.h"
#include "groundwork/archive/archive.h"
#include "groundwork/log/log.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

ox::log::Log const log("clientupdate.modulepackage");

} // namespace

int32_t InstallModulePackage(char const* packagePath, char const* packageName, CServerListCheck const& check,
    void (*progress)(uint32_t done, uint32_t total, bool first))
{
    if (!packagePath || !packageName)
        return log.Error("InstallModulePackage: No package");
    if (!check.FileMatches(packageName, packagePath))
        return log.Error("InstallModulePackage: Package does not match the signed list: %s", packagePath);
    std::string root;
    if (!CInstallTransaction::WriteRoot(root))
        return 0;
    // Declared before the transaction, so it is destroyed after it: the lock is still held while
    // the transaction's destructor runs.
    CUpdateLock lock(root);
    if (!lock.Held())
        return log.Error("InstallModulePackage: Unable to take the update lock for %s", root.c_str());
    CInstallTransaction::Recover(root);

    CInstallTransaction transaction(root);
    if (!transaction.Begin())
        return 0;
    std::string const staging = transaction.StagingFolder();
    CArchive archive;
    if (progress)
        archive.SetCallback(progress, 100);
    if (!archive.ExtractArchive(packagePath, staging.c_str(), 0, 0, 0))
        return log.Error("InstallModulePackage: Unable to unpack %s", packagePath);
    std::error_code error;
    // Construction and stepping report through `error` instead of throwing. An error ends the loop
    // just as the last entry does, so the test after the loop must tell the two apart before the
    // commit.
    for (fs::recursive_directory_iterator walk(staging, error), end; !error && walk != end; walk.increment(error)) {
        if (walk->is_directory())
            continue;
        std::string const staged = walk->path().string();
        // The path below staging, with '/' separators, is both the key for the digest and the
        // install name: "<staging>/maps/a.bin" becomes "maps/a.bin".
        std::string const name = walk->path().lexically_relative(staging).generic_string();
        if (!walk->is_regular_file() || !check.FileMatches(name.c_str(), staged.c_str()))
            return log.Error(
                "InstallModulePackage: %s of %s does not match the signed list", name.c_str(), packagePath);
        if (!transaction.Add(staged, name))
            return 0;
    }
    if (error)
        return log.Error("InstallModulePackage: Unable to read the staging folder: %s", error.message().c_str());
    return transaction.Commit() ? 1 : 0;
}
