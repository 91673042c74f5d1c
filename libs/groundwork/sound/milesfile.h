#pragma once

#include <cstdint>

class CLList;
class CMilesCachedFile;

// The sound file of one sound object: the main file and, for music, its
// instrument bank (the buddy), both counted references into the process's
// cache. Files come from the opened archives or the disk, scrambled files are
// unscrambled, and every file is converted once into what the mixer and the
// sequencer play (PCM images, standard MIDI or XMIDI, banks). An image that
// nobody uses stays cached for five minutes, or until the last CMilesFile
// goes. Main thread only.
class CMilesFile {
public:
    CMilesFile();
    virtual ~CMilesFile();
    CMilesFile(CMilesFile const&) = delete;
    CMilesFile& operator=(CMilesFile const&) = delete;

    // Releases the current files and takes the named one from the cache,
    // loading it when it is not there. False for a missing, unreadable or
    // unsupported file; nothing is logged here.
    bool Load(char const* fileName);
    // Releases the current files and shares the other object's.
    void Clone(CMilesFile const* other);

    // Of the main file; null or 0 without one.
    [[nodiscard]] void* GetImage() const;
    [[nodiscard]] uint32_t GetImageSize() const;
    [[nodiscard]] uint32_t GetFileType() const;
    [[nodiscard]] void* GetImageBuddy() const;
    [[nodiscard]] uint32_t GetImageSizeBuddy() const;

    // The cached files (for tests and the cache sweep); owned by the class.
    [[nodiscard]] static CLList& CachedFiles();

private:
    CMilesCachedFile* Load(char const* name, uint32_t& type, void** image, uint32_t& size);
    int Convert(char const* name, uint32_t& type, void** image, uint32_t& size);
    static int Decrypt(void* image, uint32_t& size);
    static CMilesCachedFile* FindInCache(char const* name);
    static void UpdateCache(int force);
    void Unload();

    CMilesCachedFile* m_pMainFile { nullptr };
    CMilesCachedFile* m_pBuddyFile { nullptr };

    static uint32_t m_ulObjectCounter;
};
