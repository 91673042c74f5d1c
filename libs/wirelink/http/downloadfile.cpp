/*
 * Builds, resets and logs the record of one file to download.
 */
#include "wirelink/http/downloadfile.h"

#include "wirelink/http/httperrorresolver.h"

namespace DownloadManager {

SFile::SFile(std::string const& localNameIn, std::string const& remoteNameIn, uint32_t startPositionIn, uint32_t sizeIn)
    : localName(localNameIn)
    , remoteName(remoteNameIn)
    , startPosition(startPositionIn)
    , size(sizeIn)
{
}

// Assigning a fresh SFile also clears the download note: time, flag and end position.
void SFile::Reset() { *this = SFile(); }

void SFile::Print() const
{
    // The numbers are start position and size.
    HTTPErrorResolver::LogString("SFile: %s  <-  %s, %u:%u", localName.c_str(), remoteName.c_str(),
        static_cast<unsigned>(startPosition), static_cast<unsigned>(size));
}

} // namespace DownloadManager
