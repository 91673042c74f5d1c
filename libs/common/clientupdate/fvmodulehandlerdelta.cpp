/*
 * Looks up a binary patch that turns a file the client already has into a newer one:
 * FindDeltaPatch walks the patch list for a BSDIFF40 entry whose source name, CRC and MD5 all
 * match and copies that patch's name, size and CRC into the download item.
 */
#include "common/clientupdate/fversiondownloaditem.h"
#include "common/clientupdate/fvmodulehandler.h"
#include "groundwork/container/node.h"
#include "groundwork/crypto/md5.h"
#include "groundwork/log/log.h"

#include <cstring>
#include <strings.h>

namespace {

ox::log::Log const log("clientupdate.modulehandler");

bool HasBsdExtension(std::string const& name)
{
    size_t const dot = name.rfind('.');
    return dot != std::string::npos && strcasecmp(name.c_str() + dot + 1, "bsd") == 0;
}

} // namespace

int CFVModuleHandler::FindDeltaPatch(char const* name, uint32_t crc, SFVersionDownloadItem* item, int& found)
{
    found = 0;
    if (!name || !item)
        return log.Error("CFVModuleHandler::FindDeltaPatch: No file name or download item");
    char md5[33] = {};
    bool haveMD5 = false;
    for (CNode* node = m_patchFiles.GetHeadNode(); node; node = node->next) {
        auto const* patch = static_cast<SPatchFile const*>(node->item);
        if (patch->type != PATCH_FILE_TYPE_BSDIFF40 || patch->srcCRC != crc || patch->srcName != name)
            continue;
        if (!HasBsdExtension(patch->patchName)) {
            log.Warning("Ignoring BSDIFF40 patch file with extension != .bsd: %s", name);
            continue;
        }
        // Hashing has to read the file, so it waits until an entry's type, CRC and name have
        // matched, and the digest is then kept for later candidates.
        if (!haveMD5) {
            CMD5 digest;
            if (!digest.DigestFile16(md5, name))
                return log.Error("FindDeltaPatch: could not calculate MD5 for %s", name);
            haveMD5 = true;
        }
        if (patch->srcMD5 != md5)
            continue;
        item->SetPackedFileName(patch->patchName.c_str());
        item->packedFileSize = patch->patchSize;
        item->packedCRC = patch->patchCRC;
        found = 1;
        return 1;
    }
    // Finding no match still counts as success; the caller tells the two outcomes apart by found,
    // which is 0 here.
    return 1;
}
