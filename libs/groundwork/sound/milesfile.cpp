/*
 * Gives each sound object counted references to converted sound images kept in one process-wide
 * list. Loading looks the name up in the list first; on a miss the bytes come from the archives or
 * the disk, are unscrambled, converted to a playable type and added to the list. Releasing only
 * lowers the counts; a sweep that runs as part of a release frees unused images, at most every 30
 * seconds unless forced. The list and the sweep clock have no lock, so calls must stay on one
 * thread.
 */
#include "groundwork/sound/milesfile.h"

#include "groundwork/container/llist.h"
#include "groundwork/core/tick.h"
#include "groundwork/file/scramble.h"
#include "groundwork/sound/milescachedfile.h"
#include "groundwork/vfs/virtualfilemanager.h"
#include "platform/audio/audio.h"

#include <cstring>
#include <memory>
#include <strings.h>

uint32_t CMilesFile::m_ulObjectCounter = 0;

namespace {

constexpr uint32_t SweepIntervalMs = 30000;
constexpr uint32_t UnusedLifetimeMs = 300000;
constexpr char const BankFileName[] = ".\\std.mls";

struct SweepClock {
    bool started { false };
    Tick last { true };
};

SweepClock& Sweep()
{
    static SweepClock clock;
    return clock;
}

// Entries that the archive code unscrambled still end in the marker's text.
void DropUnscrambledMarker(uint8_t const* data, uint32_t& size)
{
    static char const marker[] = "XICRYPTEDFILE";
    if (size >= XCRYPT_MARKER_LENGTH
        && std::memcmp(data + size - XCRYPT_MARKER_LENGTH, marker, XCRYPT_MARKER_LENGTH) == 0)
        size -= XCRYPT_MARKER_LENGTH;
}

} // namespace

CLList& CMilesFile::CachedFiles()
{
    static CLList list;
    return list;
}

CMilesFile::CMilesFile() { ++m_ulObjectCounter; }

CMilesFile::~CMilesFile()
{
    // This object's references must drop before the forced sweep, which spares files whose count
    // is above 0.
    Unload();
    if (m_ulObjectCounter != 0 && --m_ulObjectCounter == 0)
        UpdateCache(1);
}

bool CMilesFile::Load(char const* fileName)
{
    // A file whose count reaches 0 here gets a fresh time stamp, so the sweep inside Unload spares
    // it and loading the same name again finds it in the cache.
    Unload();
    uint32_t type = 0;
    void* image = nullptr;
    uint32_t size = 0;
    m_pMainFile = Load(fileName, type, &image, size);
    return m_pMainFile != nullptr;
}

void CMilesFile::Clone(CMilesFile const* other)
{
    // With both being the same object, Unload would clear the very pointers about to be copied.
    if (other == this)
        return;
    Unload();
    if (other == nullptr)
        return;
    m_pMainFile = other->m_pMainFile;
    m_pBuddyFile = other->m_pBuddyFile;
    if (m_pMainFile != nullptr)
        m_pMainFile->IncReferenceCounter();
    if (m_pBuddyFile != nullptr)
        m_pBuddyFile->IncReferenceCounter();
}

void* CMilesFile::GetImage() const { return m_pMainFile != nullptr ? m_pMainFile->GetImage() : nullptr; }
uint32_t CMilesFile::GetImageSize() const { return m_pMainFile != nullptr ? m_pMainFile->GetImageSize() : 0; }
uint32_t CMilesFile::GetFileType() const { return m_pMainFile != nullptr ? m_pMainFile->GetFileType() : 0; }
void* CMilesFile::GetImageBuddy() const { return m_pBuddyFile != nullptr ? m_pBuddyFile->GetImage() : nullptr; }
uint32_t CMilesFile::GetImageSizeBuddy() const { return m_pBuddyFile != nullptr ? m_pBuddyFile->GetImageSize() : 0; }

CMilesCachedFile* CMilesFile::FindInCache(char const* name)
{
    if (name == nullptr)
        return nullptr;
    CLList& list = CachedFiles();
    for (int32_t more = list.First(); more && list.Exists(); more = list.Next()) {
        auto* file = static_cast<CMilesCachedFile*>(list.Get());
        if (file != nullptr && file->GetFileName() != nullptr && strcasecmp(file->GetFileName(), name) == 0)
            return file;
    }
    return nullptr;
}

// Returns the entry with one reference already taken for the caller, or null. On a miss, *image
// must come in null; it is null again afterwards, because the cache entry owns the image.
CMilesCachedFile* CMilesFile::Load(char const* name, uint32_t& type, void** image, uint32_t& size)
{
    if (name == nullptr)
        return nullptr;
    if (CMilesCachedFile* found = FindInCache(name)) {
        if (image != nullptr && *image != nullptr) {
            platform::AIL_mem_free_lock(*image);
            *image = nullptr;
        }
        // A cached music file names its bank. This object takes its own count on the bank's entry,
        // since Unload lowers the two counts separately.
        if (found->GetBuddyFileName() != nullptr && m_pBuddyFile == nullptr) {
            m_pBuddyFile = FindInCache(found->GetBuddyFileName());
            if (m_pBuddyFile != nullptr)
                m_pBuddyFile->IncReferenceCounter();
        }
        found->IncReferenceCounter();
        type = found->GetFileType();
        return found;
    }
    if (image == nullptr || *image != nullptr)
        return nullptr;

    uint8_t* data = nullptr;
    int32_t length = 0;
    // Both sources must hand over memory that AIL_mem_free_lock can free: a failed conversion and
    // the cache entry's destructor release the image that way.
    if (VirtualFileManager::Instance().GetFile(name, data, length, true)) {
        *image = data;
        size = static_cast<uint32_t>(length);
        DropUnscrambledMarker(data, size);
    } else {
        int32_t const fileSize = platform::AIL_file_size(name);
        if (fileSize == -1)
            return nullptr;
        *image = platform::AIL_file_read(name, nullptr);
        if (*image == nullptr)
            return nullptr;
        size = static_cast<uint32_t>(fileSize);
        Decrypt(*image, size);
    }

    if (!Convert(name, type, image, size) || *image == nullptr || size == 0) {
        platform::AIL_mem_free_lock(*image);
        *image = nullptr;
        return nullptr;
    }
    // Convert may just have set m_pBuddyFile through a nested Load of the bank. During that nested
    // call the member is still null, so the bank's own entry records no buddy.
    char const* buddyName = m_pBuddyFile != nullptr ? m_pBuddyFile->GetFileName() : nullptr;
    auto cached = std::make_unique<CMilesCachedFile>(name, type, *image, size, buddyName);
    *image = nullptr;
    // If the list refuses the entry, the unique_ptr destroys it together with the image; once
    // inserted, the entry belongs to the list, hence the release below.
    if (!CachedFiles().InsertLast(cached.get()))
        return nullptr;
    cached->IncReferenceCounter();
    return cached.release();
}

int CMilesFile::Decrypt(void* image, uint32_t& size)
{
    if (xIsCrypt(image, size)) {
        xDecrypt(image, size);
        size -= XCRYPT_MARKER_LENGTH;
    }
    return 1;
}

// Returns 1 with type, image and size describing something playable, or 0 with the source image
// left in place for Load to free.
int CMilesFile::Convert(char const* /*name*/, uint32_t& type, void** image, uint32_t& size)
{
    type = platform::AIL_file_type(*image, size);
    void* converted = nullptr;
    uint32_t convertedSize = 0;
    // Call this only after a converter has succeeded: it frees the source image and puts the
    // converted one in its place.
    auto replace = [&](uint32_t newType) {
        platform::AIL_mem_free_lock(*image);
        *image = converted;
        size = convertedSize;
        type = newType;
        return 1;
    };
    switch (type) {
    case platform::AILFILETYPE_PCM_WAV:
    case platform::AILFILETYPE_DLS:
        return 1;
    case platform::AILFILETYPE_ADPCM_WAV: {
        platform::AILSOUNDINFO info;
        if (!platform::AIL_WAV_info(*image, size, &info) || info.format != platform::WAVE_FORMAT_IMA_ADPCM
            || !platform::AIL_decompress_ADPCM(&info, &converted, &convertedSize))
            return 0;
        return replace(platform::AILFILETYPE_PCM_WAV);
    }
    case platform::AILFILETYPE_MIDI:
        if (!platform::AIL_MIDI_to_XMI(*image, size, &converted, &convertedSize, 2))
            return 0;
        return replace(platform::AILFILETYPE_XMIDI);
    case platform::AILFILETYPE_XMIDI: {
        // Music of the XMIDI kind plays on the process's own bank when there is one.
        uint32_t bankType = 0;
        void* bankImage = nullptr;
        uint32_t bankSize = 0;
        // The reference taken here is dropped by Unload. A bank that cannot be loaded does not
        // fail the music, which then has no buddy.
        if (m_pBuddyFile == nullptr)
            m_pBuddyFile = Load(BankFileName, bankType, &bankImage, bankSize);
        return 1;
    }
    case platform::AILFILETYPE_MPEG_L3_AUDIO:
    case platform::AILFILETYPE_OGG_VORBIS:
        if (!platform::AIL_decompress_ASI(*image, size, type == platform::AILFILETYPE_OGG_VORBIS ? ".ogg" : ".mp3",
                &converted, &convertedSize, nullptr))
            return 0;
        return replace(platform::AILFILETYPE_PCM_WAV);
    default:
        return 0;
    }
}

void CMilesFile::UpdateCache(int force)
{
    SweepClock& clock = Sweep();
    if (!clock.started) {
        clock.started = true;
        clock.last.Update();
    }
    // An unforced first call only starts the clock, since no interval has passed yet.
    if (!force && !clock.last.Timeout(SweepIntervalMs))
        return;
    clock.last.Update();
    CLList& list = CachedFiles();
    list.First();
    while (list.Exists()) {
        auto* file = static_cast<CMilesCachedFile*>(list.Get());
        // Sweeps need a release to trigger them, so an unused image can outlive its five minutes:
        // if its count reached 0 at 0:00 and the next release comes at 9:00, it goes at 9:00.
        if (file != nullptr && file->GetReferenceCounter() == 0
            && (force || file->GetRefZeroTimeStamp().Timeout(UnusedLifetimeMs))) {
            delete file;
            // The loop relies on Delete leaving the list at the following entry, so Next is called
            // only when nothing was removed.
            list.Delete();
        } else {
            list.Next();
        }
    }
}

void CMilesFile::Unload()
{
    if (m_pMainFile != nullptr)
        m_pMainFile->DecReferenceCounter();
    if (m_pBuddyFile != nullptr)
        m_pBuddyFile->DecReferenceCounter();
    m_pMainFile = nullptr;
    m_pBuddyFile = nullptr;
    UpdateCache(0);
}
