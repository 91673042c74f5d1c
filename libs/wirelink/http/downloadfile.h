#pragma once

#include <cstdint>
#include <string>

namespace DownloadManager {

// One file the download manager fetches, with the note of its download once
// it finished.
struct SFile {
    SFile() = default;
    SFile(std::string const& localName, std::string const& remoteName, uint32_t startPosition, uint32_t size);
    SFile(SFile const&) = default;
    SFile& operator=(SFile const&) = default;
    virtual ~SFile() = default;

    void Reset();
    // Writes the file to the download log.
    void Print() const;

    std::string localName;
    // Relative to the site's path.
    std::string remoteName;
    // Byte offset to resume from; 0 = the whole file.
    uint32_t startPosition { 0 };
    uint32_t size { 0 };
    uint32_t downloadTime { 0 };
    // 1 for a finished file.
    int32_t flag { 0 };
    // Bytes of the local file after the download.
    uint32_t endPosition { 0 };
};

} // namespace DownloadManager
