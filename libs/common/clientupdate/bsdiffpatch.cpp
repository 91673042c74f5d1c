/*
 * Rebuilds a new file from an old file and a BSDIFF40 patch. Patch checks the 32-byte header,
 * opens one decompressing reader for each of the three streams behind it, loads the old file into
 * memory and then follows the control triples: add diff bytes to old bytes, copy extra bytes, move
 * the old position. The result goes through PendingOutput, which has to be opened, written and
 * then committed; leaving early discards it. Failures pass through Fail, which puts their text in
 * a thread-local buffer that ApplyBsdiffPatch hands to its caller.
 */
#include "common/clientupdate/bsdiffpatch.h"

#include "common/clientupdate/bzipstreamreader.h"
#include "groundwork/file/file.h"
#include "groundwork/file/fileutil.h"
#include "platform/file/filesystem.h"
#include "platform/file/nativefile.h"
#include "platform/process/process.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr size_t kMessageSize = 1024;
constexpr size_t kHeaderSize = 32;
constexpr size_t kChunk = 256 * 1024;
// ReadWhole refuses old files of 2^31 bytes or more, so a position this far out overlaps no old
// byte, and adding a length or seek from ReadNumber to it stays well inside 64 bits.
constexpr int64_t kFarAway = int64_t { 1 } << 40;

thread_local char s_message[kMessageSize] = "ok";

// A patch number: the magnitude is bytes 0 to 3 alone, bit 7 of byte 7 the
// sign, so every value fits 32 bits and 2^31 or more reads as negative.
int64_t ReadNumber(uint8_t const* bytes)
{
    uint32_t const low = uint32_t { bytes[0] } | uint32_t { bytes[1] } << 8 | uint32_t { bytes[2] } << 16
        | uint32_t { bytes[3] } << 24;
    // Widened to 64 bits before the sign is applied, since negating -2^31 in 32 bits would
    // overflow. Bytes 05 00 00 00 00 00 00 80 give -5.
    int64_t const magnitude = static_cast<int32_t>(low);
    return (bytes[7] & 0x80) ? -magnitude : magnitude;
}

// Cuts the text to 1023 characters and returns 0, the failure result, so that a caller can report
// and leave in one return statement.
int32_t Fail(char const* format, ...) __attribute__((format(printf, 1, 2)));
int32_t Fail(char const* format, ...)
{
    va_list args;
    va_start(args, format);
    int const written = std::vsnprintf(s_message, kMessageSize, format, args);
    va_end(args);
    if (written < 0)
        std::snprintf(s_message, kMessageSize, "unknown error");
    return 0;
}

// Where the file layer reads `name`; false when it cannot be opened.
bool ReadLocation(char const* name, std::string& path)
{
    CFile file;
    if (!file.Open(name, XFILE_READ))
        return false;
    path = file.GetFileName();
    return true;
}

bool ReadWhole(std::string const& path, std::vector<uint8_t>& bytes)
{
    platform::NativeFile file;
    uint64_t size = 0;
    if (!file.Open(path, true, false, platform::NativeFile::Disposition::OpenExisting, false) || !file.GetSize(size))
        return false;
    // Checked before the resize, so that an oversized file costs no allocation.
    if (size > INT32_MAX) {
        errno = EFBIG;
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < bytes.size()) {
        uint32_t got = 0;
        uint32_t const want = static_cast<uint32_t>(std::min<size_t>(bytes.size() - done, 1u << 30));
        if (!file.Read(bytes.data() + done, want, got))
            return false;
        // The file ended before the size it reported; the vector shrinks to the bytes really read,
        // so its size never counts unread ones.
        if (got == 0) {
            bytes.resize(done);
            break;
        }
        done += got;
    }
    return true;
}

// The new file while it is produced: a file of its own beside the target,
// made exclusively (never through a planted link), renamed over the target
// by Commit and removed when the patch fails.
class PendingOutput {
public:
    PendingOutput() = default;
    ~PendingOutput()
    {
        // After a failed Open the file is not open, and m_temporary may name a file that somebody
        // else made; it must not be removed then.
        if (!m_committed && m_file.IsOpen()) {
            m_file.Close();
            platform::RemoveFile(m_temporary);
        }
    }
    PendingOutput(PendingOutput const&) = delete;
    PendingOutput& operator=(PendingOutput const&) = delete;

    bool Open(std::string const& target)
    {
        // Shared by all threads, so that two patches in one process never try the same name.
        // Relaxed order is enough because only the uniqueness of the number matters.
        static std::atomic<uint32_t> s_counter { 0 };
        m_target = target;
        for (int attempt = 0; attempt < 100; ++attempt) {
            m_temporary = target + ".patch-" + std::to_string(platform::CurrentProcessId()) + "-"
                + std::to_string(s_counter.fetch_add(1, std::memory_order_relaxed));
            if (m_file.Open(m_temporary, false, true, platform::NativeFile::Disposition::CreateNew, true))
                return true;
            // A taken name is worth another try with the next number; other errors would most
            // likely repeat, so they end the attempts at once.
            if (errno != EEXIST)
                return false;
        }
        return false;
    }
    bool Write(uint8_t const* data, size_t size)
    {
        while (size > 0) {
            uint32_t done = 0;
            uint32_t const want = static_cast<uint32_t>(std::min<size_t>(size, 1u << 30));
            // A write that takes nothing counts as a failure, or the loop would never end.
            if (!m_file.Write(data, want, done) || done == 0)
                return false;
            data += done;
            size -= done;
        }
        return true;
    }
    bool Commit()
    {
        m_file.Close();
        if (!platform::RenameOver(m_temporary, m_target)) {
            platform::RemoveFile(m_temporary);
            // Set although the rename failed: the temporary file is already removed here, and the
            // flag keeps the destructor from touching it again.
            m_committed = true;
            return false;
        }
        m_committed = true;
        return true;
    }

private:
    platform::NativeFile m_file;
    std::string m_target;
    std::string m_temporary;
    bool m_committed { false };
};

int32_t Patch(char const* oldPath, char const* newPath, char const* patchPath)
{
    std::string patch;
    if (!ReadLocation(patchPath, patch))
        return Fail("fopen(%s)", patchPath);
    uint8_t header[kHeaderSize];
    {
        platform::NativeFile file;
        if (!file.Open(patch, true, false, platform::NativeFile::Disposition::OpenExisting, false))
            return Fail("fopen(%s)", patchPath);
        size_t done = 0;
        // A read may return fewer bytes than asked for, so it repeats until the header is full; a
        // file that ends sooner is no patch.
        while (done < kHeaderSize) {
            uint32_t got = 0;
            if (!file.Read(header + done, static_cast<uint32_t>(kHeaderSize - done), got))
                return Fail("fread(%s)", patchPath);
            if (got == 0)
                return Fail("Corrupt patch\n");
            done += got;
        }
    }
    int64_t const controlLength = ReadNumber(header + 8);
    int64_t const diffLength = ReadNumber(header + 16);
    int64_t const newSize = ReadNumber(header + 24);
    if (std::memcmp(header, "BSDIFF40", 8) != 0 || controlLength < 0 || diffLength < 0 || newSize < 0)
        return Fail("Corrupt patch\n");

    CBzipStreamReader control;
    CBzipStreamReader diff;
    CBzipStreamReader extra;
    // The streams lie back to back behind the header. With a control length of 100 and a diff
    // length of 50 they start at 32, 132 and 182. The extra stream has no stored length.
    int64_t const offsets[3] = { int64_t { kHeaderSize }, int64_t { kHeaderSize } + controlLength,
        int64_t { kHeaderSize } + controlLength + diffLength };
    CBzipStreamReader* const readers[3] = { &control, &diff, &extra };
    for (int i = 0; i < 3; ++i)
        if (!readers[i]->Open(patch, offsets[i]))
            return Fail("fseeko(%s, %" PRId64 ")", patchPath, offsets[i]);

    std::string oldLocation;
    std::vector<uint8_t> old;
    // Read in full before any output exists: seeks may go back and forth in the old file, and the
    // target may be that same file.
    if (!ReadLocation(oldPath, oldLocation) || !ReadWhole(oldLocation, old))
        return Fail("%s", oldPath);

    std::string target;
    // From a successful Open on, each early return below destroys this object and with it the
    // temporary file.
    PendingOutput output;
    if (!xWritePath(newPath, target) || !output.Open(target))
        return Fail("%s", newPath);

    std::vector<uint8_t> buffer(kChunk);
    int64_t const oldSize = static_cast<int64_t>(old.size());
    int64_t newPosition = 0;
    int64_t oldPosition = 0;
    // With a new size of 0 the loop is skipped and an empty file is committed.
    while (newPosition < newSize) {
        uint8_t numbers[24];
        if (!control.ReadExactly(numbers, sizeof numbers))
            return Fail("Corrupt patch\n");
        int64_t const addLength = ReadNumber(numbers);
        int64_t const copyLength = ReadNumber(numbers + 8);
        int64_t const seek = ReadNumber(numbers + 16);
        // Measured against what is left of the new file, so newPosition never passes newSize.
        if (addLength < 0 || addLength > newSize - newPosition)
            return Fail("Corrupt patch\n");
        for (int64_t done = 0; done < addLength;) {
            size_t const piece = static_cast<size_t>(std::min<int64_t>(addLength - done, kChunk));
            if (!diff.ReadExactly(buffer.data(), piece))
                return Fail("Corrupt patch\n");
            // Only the part of the window that lies inside the old file adds.
            int64_t const from = oldPosition + done;
            // The piece covers old positions from `from` on, and only indexes first to last - 1
            // have an old byte. With from -3, a piece of 10 and an old size of 5, first is 3 and
            // last is 8, so old bytes 0 to 4 are added; the other diff bytes go out unchanged.
            int64_t const first = std::clamp<int64_t>(-from, 0, static_cast<int64_t>(piece));
            int64_t const last = std::clamp<int64_t>(oldSize - from, 0, static_cast<int64_t>(piece));
            for (int64_t i = first; i < last; ++i)
                buffer[static_cast<size_t>(i)]
                    = static_cast<uint8_t>(buffer[static_cast<size_t>(i)] + old[static_cast<size_t>(from + i)]);
            if (!output.Write(buffer.data(), piece))
                return Fail("%s", newPath);
            done += static_cast<int64_t>(piece);
        }
        newPosition += addLength;
        oldPosition += addLength;
        if (copyLength < 0 || copyLength > newSize - newPosition)
            return Fail("Corrupt patch\n");
        for (int64_t done = 0; done < copyLength;) {
            size_t const piece = static_cast<size_t>(std::min<int64_t>(copyLength - done, kChunk));
            if (!extra.ReadExactly(buffer.data(), piece))
                return Fail("Corrupt patch\n");
            if (!output.Write(buffer.data(), piece))
                return Fail("%s", newPath);
            done += static_cast<int64_t>(piece);
        }
        // Extra bytes have no counterpart in the old file, so only the seek moves oldPosition
        // after them.
        newPosition += copyLength;
        // Saturates far outside any old file, so no run of seeks overflows.
        oldPosition = std::clamp<int64_t>(oldPosition + seek, -kFarAway, kFarAway);
    }
    if (!output.Commit())
        return Fail("%s", newPath);
    return 1;
}

} // namespace

int32_t ApplyBsdiffPatch(char const* oldPath, char const* newPath, char const* patchPath, char const** message)
{
    // Reset before anything can fail, so that a success never shows the reason of an earlier
    // failure.
    std::snprintf(s_message, kMessageSize, "ok");
    if (message)
        *message = s_message;
    if (!oldPath || !newPath || !patchPath)
        return Fail("usage: %s oldfile newfile patchfile\n", "bslib(bspatch)");
    return Patch(oldPath, newPath, patchPath);
}
