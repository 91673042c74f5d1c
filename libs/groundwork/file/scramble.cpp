/*
 * Scrambles whole files with a one-byte exclusive or and recognises them later by a marker at
 * their end. xCryptFile appends the marker and scrambles data and marker together; the two tests
 * unscramble a copy of the last bytes and compare it with the plain marker. Data shorter than the
 * marker counts as unmarked.
 */
#include "groundwork/file/scramble.h"

#include "groundwork/file/file.h"
#include "groundwork/file/fileutil.h"
#include "groundwork/log/log.h"

#include <cstring>
#include <vector>

namespace {

ox::log::Log const log("system.crypt");

constexpr char kMarker[] = "XICRYPTEDFILE";
static_assert(sizeof kMarker - 1 == XCRYPT_MARKER_LENGTH);

} // namespace

int32_t xIsCrypt(void const* buffer, uint32_t length)
{
    if (!buffer || length < XCRYPT_MARKER_LENGTH)
        return 0;
    unsigned char tail[XCRYPT_MARKER_LENGTH];
    std::memcpy(tail, static_cast<unsigned char const*>(buffer) + length - XCRYPT_MARKER_LENGTH, sizeof tail);
    xDecrypt(tail, sizeof tail);
    return std::memcmp(tail, kMarker, sizeof tail) == 0 ? 1 : 0;
}

int32_t xIsFileCrypt(CFile const* file)
{
    if (!file)
        return 0;
    uint32_t size = 0;
    if (!file->GetSize(&size) || size < XCRYPT_MARKER_LENGTH)
        return 0;
    unsigned char tail[XCRYPT_MARKER_LENGTH];
    if (!file->Seek(-static_cast<int32_t>(XCRYPT_MARKER_LENGTH), XSEEK_END) || !file->Read(tail, sizeof tail)
        || !file->Seek(0, XSEEK_START))
        return 0;
    return xIsCrypt(tail, sizeof tail);
}

void xDecrypt(void* buffer, uint32_t length)
{
    if (!buffer)
        return;
    auto* bytes = static_cast<unsigned char*>(buffer);
    // Exclusive or with the same byte is its own inverse: 0x58 becomes 0xFD and a second pass
    // gives 0x58 back, so one loop serves both directions.
    for (uint32_t i = 0; i < length; ++i)
        bytes[i] ^= XCRYPT_SCRAMBLE_BYTE;
}

void xEncrypt(void* buffer, uint32_t length) { xDecrypt(buffer, length); }

int32_t xCryptFile(char const* name)
{
    uint32_t size = 0;
    if (!xFileSize(name, &size))
        return 0;
    // The 32-bit length handed to xEncrypt and Write must still hold the size plus 13.
    if (size > UINT32_MAX - XCRYPT_MARKER_LENGTH)
        return log.Error("xCryptFile(): file too large: %s", name);
    std::vector<unsigned char> buffer(size_t { size } + XCRYPT_MARKER_LENGTH);
    if (!xReadFile(name, buffer.data(), size))
        return log.Error("xCryptFile(): xReadFile returned error.");
    std::memcpy(buffer.data() + size, kMarker, XCRYPT_MARKER_LENGTH);
    xEncrypt(buffer.data(), static_cast<uint32_t>(buffer.size()));
    // The old content must be in memory by now, because the same name is opened for writing.
    CFile file;
    if (!file.Open(name, XFILE_WRITE | XFILE_CREATEFOLDERS))
        return log.Error("xCryptFile(): file.Open returned error.");
    if (!file.Write(buffer.data(), static_cast<uint32_t>(buffer.size())) || !file.Flush())
        return log.Error("xCryptFile(): file.Write returned error.");
    return 1;
}
