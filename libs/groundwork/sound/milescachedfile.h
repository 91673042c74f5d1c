#pragma once

#include "groundwork/core/tick.h"

#include <cstdint>

// One loaded and converted sound file, shared by every object that plays the
// same file. Owns its image (sound memory) and the copies of its names.
class CMilesCachedFile {
public:
    // Takes the image; the names are copied (either may be null).
    CMilesCachedFile(char const* fileName, uint32_t fileType, void* image, uint32_t imageSize, char const* buddyName);
    virtual ~CMilesCachedFile();
    CMilesCachedFile(CMilesCachedFile const&) = delete;
    CMilesCachedFile& operator=(CMilesCachedFile const&) = delete;

    [[nodiscard]] char const* GetFileName() const { return m_fileName; }
    [[nodiscard]] uint32_t GetFileType() const { return m_fileType; }
    [[nodiscard]] char const* GetBuddyFileName() const { return m_buddyFileName; }
    [[nodiscard]] void* GetImage() const { return m_image; }
    [[nodiscard]] uint32_t GetImageSize() const { return m_imageSize; }
    [[nodiscard]] uint32_t GetReferenceCounter() const { return m_referenceCounter; }
    uint32_t IncReferenceCounter() { return ++m_referenceCounter; }
    // Reaching 0 takes the time as the moment the file fell out of use.
    uint32_t DecReferenceCounter();
    [[nodiscard]] Tick const& GetRefZeroTimeStamp() const { return m_refZeroTime; }

private:
    uint32_t m_fileType;
    char* m_fileName;
    char* m_buddyFileName;
    void* m_image;
    uint32_t m_imageSize;
    uint32_t m_referenceCounter { 0 };
    Tick m_refZeroTime { true };
};
