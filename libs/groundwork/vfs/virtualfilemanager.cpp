/*
 * Keeps the opened archives in two name-ordered maps and serves file reads from them. OpenArchive
 * indexes an archive once and counts further users on its ArchiveRef, CloseArchive drops a count
 * and erases the entry when RemoveRef returns true, and the lookups walk the priority map before
 * the normal one.
 */
#include "groundwork/vfs/virtualfilemanager.h"

#include "groundwork/archive/archive.h"
#include "groundwork/archive/archiveref.h"
#include "groundwork/file/scramble.h"
#include "groundwork/log/log.h"

namespace {

ox::log::Log const log("file.virtualfilemanager");

} // namespace

VirtualFileManager& VirtualFileManager::Instance()
{
    static VirtualFileManager instance;
    return instance;
}

VirtualFileManager::VirtualFileManager() = default;
VirtualFileManager::~VirtualFileManager() = default;

bool VirtualFileManager::OpenArchive(std::string name, bool priority)
{
    if (name.empty())
        return false;
    // A name opened before counts one more user wherever it lives, so that it
    // is neither opened twice nor closed under an earlier user.
    for (ArchiveSet* set : { &m_archives, &m_priorityArchives }) {
        auto const found = set->find(name);
        if (found != set->end()) {
            found->second->AddRef();
            return true;
        }
    }
    auto archive = std::make_unique<CArchive>();
    // The archive enters a map only after its index has been read, so a failed open leaves no
    // entry behind and may be tried again.
    if (!archive->CreateSearchTable(name.c_str()))
        return log.Error("VirtualFileManager::OpenArchive: Unable to read archive: %s", name.c_str());
    auto reference = std::make_unique<ArchiveRef>();
    reference->SetArchive(std::move(archive));
    // Counts the first user, so that opens and closes balance.
    reference->AddRef();
    (priority ? m_priorityArchives : m_archives).emplace(std::move(name), std::move(reference));
    return true;
}

bool VirtualFileManager::CloseArchive(std::string name)
{
    for (ArchiveSet* set : { &m_archives, &m_priorityArchives }) {
        auto const found = set->find(name);
        // A name is in at most one of the sets, as OpenArchive looks in both before adding. An
        // unknown name is passed over.
        if (found != set->end() && found->second->RemoveRef())
            set->erase(found);
    }
    return true;
}

bool VirtualFileManager::GetFile(std::string name, uint8_t*& data, int32_t& length, bool milesMemory)
{
    for (ArchiveSet* set : { &m_priorityArchives, &m_archives }) {
        for (auto const& [archiveName, reference] : *set) {
            if (!reference->GetArchive()->GetFile(name.c_str(), data, length, milesMemory))
                continue;
            uint32_t const size = static_cast<uint32_t>(length);
            // Done here, so loaders need no such step for archived files, unlike those they read
            // from disk themselves.
            if (xIsCrypt(data, size))
                xDecrypt(data, size);
            return true;
        }
    }
    return false;
}

bool VirtualFileManager::FileExists(std::string name)
{
    for (ArchiveSet* set : { &m_priorityArchives, &m_archives })
        for (auto const& [archiveName, reference] : *set)
            if (reference->GetArchive()->FileExists(name.c_str()))
                return true;
    return false;
}
