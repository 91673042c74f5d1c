#include "common/clientupdate/filesums.h"

#include "groundwork/checksum/crc32.h"
#include "groundwork/crypto/sha256.h"
#include "groundwork/file/file.h"
#include "groundwork/log/log.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

ox::log::Log const log("clientupdate.filesums");

// Large enough that a typical module file is one read, small enough to stay
// in the cache while both sums run over it.
constexpr uint32_t kBlock = 256u * 1024u;

} // namespace

bool ReadFileSums(char const* path, FileSums& sums)
{
    CFile file;
    if (!path || !file.Open(path, XFILE_READ))
        return log.Error("ReadFileSums: Unable to open file: %s", path ? path : "(null)");
    uint32_t size = 0;
    if (!file.GetSize(&size))
        return log.Error("ReadFileSums: Unable to read file: %s", path);
    CSha256 sha;
    if (!sha.Start())
        return false;
    uint32_t crc = 0xFFFFFFFFu;
    // Left uninitialised: every byte is read into before it is summed, and
    // zeroing a block per file took more instructions than its CRC.
    std::unique_ptr<unsigned char[]> const block(new (std::nothrow) unsigned char[std::max(std::min(size, kBlock), 1u)]);
    if (!block)
        return log.Error("ReadFileSums: Out of memory for file: %s", path);
    for (uint32_t done = 0; done < size;) {
        uint32_t const chunk = std::min(kBlock, size - done);
        if (!file.Read(block.get(), chunk))
            return log.Error("ReadFileSums: Unable to read file: %s", path);
        xCalcCRC(block.get(), chunk, crc, 0);
        if (!sha.Update(block.get(), chunk))
            return false;
        done += chunk;
    }
    if (!sha.Finish(sums.sha256.data()))
        return false;
    sums.size = size;
    sums.crc = ~crc;
    return true;
}
