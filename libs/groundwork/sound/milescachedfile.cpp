/*
 * Holds one sound image with its own copies of the file's names and counts its users. Reaching
 * count 0 frees nothing here; it only notes the time, from which the cache sweep judges how long
 * the image has been unused.
 */
#include "groundwork/sound/milescachedfile.h"

#include "platform/system/soundmemory.h"

#include <cstring>

namespace {

char* CopyText(char const* text)
{
    if (text == nullptr)
        return nullptr;
    size_t const length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

} // namespace

CMilesCachedFile::CMilesCachedFile(
    char const* fileName, uint32_t fileType, void* image, uint32_t imageSize, char const* buddyName)
    : m_fileType(fileType)
    , m_fileName(CopyText(fileName))
    , m_buddyFileName(CopyText(buddyName))
    , m_image(image)
    , m_imageSize(imageSize)
{
    m_refZeroTime.Update();
}

CMilesCachedFile::~CMilesCachedFile()
{
    platform::AIL_mem_free_lock(m_image);
    delete[] m_fileName;
    delete[] m_buddyFileName;
}

uint32_t CMilesCachedFile::DecReferenceCounter()
{
    // A count already at 0 stays there and keeps its old time stamp.
    if (m_referenceCounter != 0 && --m_referenceCounter == 0)
        m_refZeroTime.Update();
    return m_referenceCounter;
}
