/*
 * Opens, positions and writes the local file a download goes to. Each name is first turned into a
 * writable path by xWritePath, and a name that fails there fails the whole call. A caller either
 * starts over with OpenFresh, or opens what is there with OpenExisting and moves to the resume
 * point with SeekTo, before it calls Write.
 */
#include "wirelink/http/downloadtarget.h"

#include "groundwork/file/fileutil.h"
#include "platform/file/filesystem.h"

#include <cerrno>

CDownloadTarget::Entry CDownloadTarget::Probe(char const* name, uint32_t& size)
{
    size = 0;
    std::string path;
    if (!name || !xWritePath(name, path))
        return Entry::Unreadable;
    platform::NativeFile file;
    if (!file.Open(path, true, false, platform::NativeFile::Disposition::OpenExistingFile, false)) {
        if (errno == ENOENT)
            return Entry::Missing;
        bool const notPlain = errno == ELOOP || errno == EINVAL || errno == EMLINK || errno == EISDIR;
        return notPlain ? Entry::NotPlain : Entry::Unreadable;
    }
    uint64_t length = 0;
    if (!file.GetSize(length))
        return Entry::Unreadable;
    // Longer than any packed file: the owner fetches it afresh.
    size = length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(length);
    file.Close();
    platform::MakeReadWrite(path);
    return Entry::PlainFile;
}

bool CDownloadTarget::OpenFresh(std::string const& name)
{
    std::string path;
    if (!xWritePath(name.c_str(), path))
        return false;
    // Removing a link removes the link, never what it points to.
    if (!platform::RemoveFile(path) && errno != ENOENT)
        return false;
    // CreateNew fails if something has appeared at the path since the removal, instead of opening
    // it.
    return m_file.Open(path, false, true, platform::NativeFile::Disposition::CreateNew, true);
}

bool CDownloadTarget::OpenExisting(std::string const& name)
{
    std::string path;
    return xWritePath(name.c_str(), path)
        && m_file.Open(path, true, true, platform::NativeFile::Disposition::OpenExistingFile, false);
}

bool CDownloadTarget::SeekTo(uint64_t position)
{
    // A position above INT64_MAX would turn negative in the cast, and landing anywhere but at the
    // position counts as failure.
    uint64_t reached = 0;
    return position <= INT64_MAX
        && m_file.Seek(static_cast<int64_t>(position), platform::NativeFile::Whence::Start, reached)
        && reached == position;
}

bool CDownloadTarget::Write(char const* data, size_t size)
{
    while (size > 0) {
        // The file layer takes a 32-bit count, so a larger size goes out in pieces. A short write
        // fails at once; size 0 succeeds.
        uint32_t const piece = size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
        uint32_t done = 0;
        if (!m_file.Write(data, piece, done) || done != piece)
            return false;
        data += piece;
        size -= piece;
    }
    return true;
}
