#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class ArchiveRef;

// The process's opened archives, through which loaders read files that may
// lie inside them before they try the disk. Archives are searched in a fixed
// order: the priority set, then the normal set, each by name in byte order.
// Entry names match without regard to case; archive names exactly.
//
// Every OpenArchive that succeeds counts one reference, which one
// CloseArchive gives back; the archive closes with its last reference. The
// main loop's thread only.
class VirtualFileManager {
public:
    static VirtualFileManager& Instance();

    VirtualFileManager(VirtualFileManager const&) = delete;
    VirtualFileManager& operator=(VirtualFileManager const&) = delete;

    // Opens and indexes the archive, or counts one more user of it when it is
    // open already (in whichever set it was opened first). False for an empty
    // name and an archive that cannot be read.
    bool OpenArchive(std::string name, bool priority);
    // Gives back one reference. Always true.
    bool CloseArchive(std::string name);

    // The entry from the first archive that holds it, in a new block as
    // CArchive::GetFile hands it out (milesMemory: release with
    // platform::AIL_mem_free_lock, else delete[]). A scrambled entry is
    // unscrambled in place; `length` still counts its 13 marker bytes.
    bool GetFile(std::string name, uint8_t*& data, int32_t& length, bool milesMemory);
    bool FileExists(std::string name);

private:
    using ArchiveSet = std::map<std::string, std::unique_ptr<ArchiveRef>>;

    VirtualFileManager();
    ~VirtualFileManager();

    ArchiveSet m_archives;
    ArchiveSet m_priorityArchives;
};
