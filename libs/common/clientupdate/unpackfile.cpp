/*
 * Turns one packed file into its target by a decoder chosen from the file's extension. The names
 * are settled first, then the target path is checked and its folders are made. The decoder writes
 * to a staging file beside the target, and a rename puts that file in place as the last step that
 * can fail. An error before the rename leaves an existing target as it was.
 */
#include "common/clientupdate/unpackfile.h"

#include "common/clientupdate/bsdiffpatch.h"
#include "groundwork/archive/extractpath.h"
#include "groundwork/compress/lzss.h"
#include "groundwork/compress/zzip.h"
#include "groundwork/file/fileutil.h"
#include "groundwork/file/folder.h"
#include "groundwork/log/log.h"
#include "groundwork/text/xstring.h"
#include "platform/file/filesystem.h"
#include "platform/file/nativefile.h"
#include "platform/file/path.h"
#include "platform/system/securerandom.h"

#include <cerrno>
#include <cstdio>
#include <memory>

namespace {

ox::log::Log const log("clientupdate.fversion");

// Joins without doubling the separator: "in" and "a.kpk" give "in\a.kpk", while "in/" gives
// "in/a.kpk". A null or empty folder gives the name alone.
std::string Join(char const* folder, std::string const& name)
{
    std::string path = folder ? folder : "";
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '\\';
    return path + name;
}

// A kind other than "kpk" or "zpk" is copied unchanged, so the caller must refuse unknown
// extensions first.
bool Expand(char const* kind, std::string const& from, std::string const& to)
{
    if (xStricmp(kind, "kpk") == 0)
        return CZZip().ExpandFile(from.c_str(), to.c_str()) != 0;
    if (xStricmp(kind, "zpk") == 0)
        return std::make_unique<LZSS>()->Expand(from, to);
    // The destination comes first here, the reverse of this function's own parameters.
    return xCopyFile(to.c_str(), from.c_str()) != 0;
}

// A fresh file beside the target, made as a new file that never goes through
// a link, so that no planted name is opened: the unpacked bytes go there and then take the
// target's name by rename, which replaces a link standing there instead of
// following it (a dangling link looks missing to every check by path).
class StagedTarget {
public:
    explicit StagedTarget(std::string const& target)
        : m_target(platform::ResolvePath(target))
    {
        // Up to 16 names are tried, and the loop ends once one has been created. Only a name that
        // already exists is worth another try; a different error ends the loop and leaves the path
        // empty.
        for (int attempt = 0; attempt < 16 && m_staged.empty(); ++attempt) {
            uint32_t random = 0;
            // Without random bytes the attempt number still gives each try a different name.
            if (!platform::FillSecureRandom(&random, sizeof random))
                random = uint32_t(attempt);
            // The suffix needs 8 characters of text, 8 hex digits and a terminator, 17 bytes in
            // all.
            char suffix[24];
            std::snprintf(suffix, sizeof suffix, ".unpack-%08x", unsigned(random));
            std::string const candidate = m_target + suffix;
            platform::NativeFile file;
            if (file.Open(candidate, false, true, platform::NativeFile::Disposition::CreateNew, false)) {
                // The file stays behind empty to hold the name; the decoders open it again by
                // path.
                file.Close();
                m_staged = candidate;
            } else if (errno != EEXIST) {
                break;
            }
        }
    }
    // Removes the staging file on each path that did not reach a successful Place.
    ~StagedTarget()
    {
        if (!m_staged.empty())
            platform::RemoveFile(m_staged);
    }
    StagedTarget(StagedTarget const&) = delete;
    StagedTarget& operator=(StagedTarget const&) = delete;

    // Empty when no staging file could be made.
    [[nodiscard]] std::string const& Path() const { return m_staged; }
    // Both names share a folder, so the rename does not have to cross file systems. On failure
    // m_staged is kept, which leaves the removal to the destructor.
    bool Place()
    {
        if (m_staged.empty() || std::rename(m_staged.c_str(), m_target.c_str()) != 0)
            return false;
        m_staged.clear();
        return true;
    }

private:
    std::string m_target;
    std::string m_staged;
};

} // namespace

int32_t Callback_UnpackFile(char const* sourceFolder, char const* targetFolder, char const* packedFileName,
    std::string& unpackName, char const* oldFileName)
{
    if (!packedFileName || !*packedFileName)
        return log.Error("Callback_UnpackFile: No packed file name");
    log.Info("Callback_UnpackFile start file: %s\n", packedFileName);
    if (!unpackName.empty())
        log.Info("Callback_Unpackfile: file has unpacked name %s\n", unpackName.c_str());

    std::string const packedName = packedFileName;
    size_t const packedDot = packedName.rfind('.');
    size_t const packedSlash = packedName.find_last_of("/\\");
    // A dot before the last slash belongs to a folder: "v1.2/readme" has no extension, though its
    // last dot would yield "2/readme".
    if (packedDot == std::string::npos || (packedSlash != std::string::npos && packedDot < packedSlash))
        return log.Error("Callback_UnpackFile: Packed file has no extension: %s", packedFileName);
    std::string const extension = packedName.substr(packedDot + 1);
    std::string const packedPath = Join(sourceFolder, packedName);

    std::string targetName;
    if (!unpackName.empty()) {
        targetName = unpackName;
    } else {
        // The packed name's last extension goes: "mod.dll.kpk" installs "mod.dll".
        targetName = packedName.substr(0, packedDot);
        // A name such as ".kpk" has nothing in front of its only dot.
        if (targetName.empty())
            return log.Error("Callback_UnpackFile: Unable to find file extension (filename)");
    }
    std::string targetPath;
    // This must precede the folder creation, or a refused name could still create folders
    // elsewhere.
    if (!MakeExtractPath(targetFolder, targetName, targetPath))
        return log.Error("Callback_UnpackFile: Target leaves the target folder: %s", targetName.c_str());
    if (!xCreateDirsForFile(targetPath))
        return log.Error("Callback_UnpackFile: Unable to create the folders of %s", targetPath.c_str());
    // Lives until the function returns, so the error returns below need no cleanup of their own.
    StagedTarget staged(targetPath);
    if (staged.Path().empty())
        return log.Error("Callback_UnpackFile: Unable to create %s", targetPath.c_str());

    if (xStricmp(extension.c_str(), "bsd") == 0) {
        if (!oldFileName || !*oldFileName)
            return log.Error("No old name specified for bsdiff patch");
        std::string oldPath;
        if (!MakeExtractPath(sourceFolder, oldFileName, oldPath))
            return log.Error("Failed to build full path for old file");
        // Both tries write to the same staging path; only the place the patch is read from
        // differs.
        if (!ApplyBsdiffPatch(oldPath.c_str(), staged.Path().c_str(), packedPath.c_str())
            && !ApplyBsdiffPatch(oldPath.c_str(), staged.Path().c_str(), packedName.c_str()))
            return log.Error("bspatch: %s\n    patching %s\n    with %s\n    to %s", sourceFolder ? sourceFolder : "",
                oldPath.c_str(), packedPath.c_str(), targetPath.c_str());
    } else if (xStricmp(extension.c_str(), "kpk") == 0 || xStricmp(extension.c_str(), "zpk") == 0
        || xStricmp(extension.c_str(), "rpk") == 0) {
        if (!Expand(extension.c_str(), packedPath, staged.Path()) && !Expand(extension.c_str(), packedName, staged.Path()))
            return log.Error("Callback_UnpackFile: Unable to unpack %s to %s", packedFileName, targetPath.c_str());
    } else {
        return log.Error("Callback_UnpackFile: Invalid file extension");
    }
    if (!staged.Place())
        return log.Error("Callback_UnpackFile: Unable to create %s", targetPath.c_str());
    // Assigned only after the rename, so a failed call leaves the caller's name unchanged.
    unpackName = targetName;
    log.Info("Callback_UnpackFile ends\n");
    return 1;
}
