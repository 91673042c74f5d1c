/*
 * Takes list bytes through fixed stages: split off the signature, verify the rest, parse only what
 * was verified, collect the digests, and confirm that the files named have one. The matching
 * methods then compare a file, a buffer or a ready digest with the table this leaves in
 * `m_digests`. Before a check has succeeded the table is empty, so they all return false.
 */
#include "common/clientupdate/serverlistcheck.h"

#include "common/clientupdate/foldedname.h"
#include "common/clientupdate/fvmodulehandler.h"
#include "common/clientupdate/listvalues.h"
#include "groundwork/crypto/ed25519verifier.h"
#include "groundwork/crypto/sha256.h"
#include "groundwork/file/fileutil.h"
#include "groundwork/kcbl/kcbl.h"
#include "groundwork/log/log.h"
#include "platform/file/programfolder.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

ox::log::Log const log("clientupdate.serverlistcheck");

// Storing and looking up both go through this key, so "Maps\A.bin" and "maps/a.bin" meet in one
// entry. A lookup that skipped it would miss names.
std::string DigestKey(char const* name)
{
    std::string key = FoldName(name);
    std::replace(key.begin(), key.end(), '\\', '/');
    return key;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Exactly 2 * size hexadecimal digits into `out`.
bool FromHex(std::string_view text, uint8_t* out, size_t size)
{
    // The length test also bounds the indexing below. A bad digit found later leaves `out` partly
    // written, so callers must drop it on false.
    if (text.size() != 2 * size)
        return false;
    for (size_t i = 0; i < size; ++i) {
        int const high = HexValue(text[2 * i]);
        int const low = HexValue(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        // For example, "af" gives 10 and 15, and 10 << 4 | 15 is 175.
        out[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // A '\r' is dropped only at the end, where a CRLF line leaves it.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    // The views are not NUL-terminated, hence the copies for the C-string comparison.
    return a.size() == b.size() && ListWordEquals(std::string(a).c_str(), std::string(b).c_str());
}

// Splits "Signature = ED25519, <hex>" off the end of the text: the signed
// part is everything before the line. Only line ends may follow the line.
bool SplitSignature(std::string_view text, std::string_view& signedPart, uint8_t* signature)
{
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r'))
        --end;
    // Starts at the line's last character, past the trailing line ends. With "x = 1\nSignature =
    // ..." the newline is found at 5 and the line starts at 6, so the signed part is the first 6
    // bytes, including that newline.
    size_t const lineStart = text.rfind('\n', end == 0 ? 0 : end - 1);
    size_t const start = lineStart == std::string_view::npos ? 0 : lineStart + 1;
    std::string_view const line = text.substr(start, end - start);
    size_t const equals = line.find('=');
    size_t const comma = line.find(',');
    // A comma before the '=' would make the length `comma - equals - 1` below wrap around.
    if (equals == std::string_view::npos || comma == std::string_view::npos || comma < equals)
        return false;
    if (!EqualsNoCase(TrimBlanks(line.substr(0, equals)), "Signature")
        || !EqualsNoCase(TrimBlanks(line.substr(equals + 1, comma - equals - 1)), "ED25519"))
        return false;
    if (!FromHex(TrimBlanks(line.substr(comma + 1)), signature, CEd25519Verifier::kSignatureSize))
        return false;
    signedPart = text.substr(0, start);
    return true;
}

} // namespace

bool CServerListCheck::Check(void const* data, size_t size, CKCBL& document, CFVModuleHandler& list)
{
    // Emptied before any test, so a list refused here cannot leave digests from an earlier one in
    // use.
    m_digests.clear();
    document.Free();
    list.KillAll();
    if (!data || size == 0 || size > kMaxListSize)
        return log.Error("CServerListCheck::Check: List is empty or too large: %zu bytes", size);
    std::string_view const text(static_cast<char const*>(data), size);
    // Names and values are later read as C strings, which would end at a NUL and so see less than
    // the signature covers.
    if (text.find('\0') != std::string_view::npos)
        return log.Error("CServerListCheck::Check: List holds a NUL byte: %zu bytes", size);

    // A view into the caller's bytes, not a copy; they must stay unchanged until the document has
    // been imported.
    std::string_view signedPart;
    uint8_t signature[CEd25519Verifier::kSignatureSize];
    if (!SplitSignature(text, signedPart, signature))
        return log.Error("CServerListCheck::Check: The last line is not an Ed25519 signature: %zu bytes", size);

    std::string const keyFile = platform::ProgramFolder() + "/" + kKeyFileName;
    CEd25519Verifier verifier;
    if (verifier.AddPublicKeysFile(keyFile.c_str()) == 0)
        return log.Error("CServerListCheck::Check: No trusted key, every list is refused: %s", keyFile.c_str());
    if (!verifier.Verify(signedPart.data(), signedPart.size(), signature))
        return log.Error("CServerListCheck::Check: Signature does not verify with a trusted key: %zu bytes", size);

    // The steps rely on this order: the digests are read from the imported document, and the last
    // step needs both the digest table and the module list. The cast cannot overflow, as the size
    // limit of 268435456 bytes is below INT32_MAX.
    if (!document.Import(signedPart.data(), static_cast<int32_t>(signedPart.size())) || !ReadDigests(document)
        || !list.ReadModuleList(document, 1, 1) || !EveryNameHasADigest(list)) {
        log.Error("CServerListCheck::Check: Signed list does not read as a module list with digests: %zu bytes", size);
        // A later step can fail after earlier ones have filled their part, so all three are
        // emptied again.
        m_digests.clear();
        document.Free();
        list.KillAll();
        return false;
    }
    return true;
}

bool CServerListCheck::CheckFile(char const* path, CKCBL& document, CFVModuleHandler& list)
{
    uint32_t size = 0;
    if (!path || !xFileSize(path, &size))
        return log.Error("CServerListCheck::CheckFile: Unable to read file: %s", path ? path : "(null)");
    // Tested before the buffer is made, so an oversized file costs no allocation.
    if (size == 0 || size > kMaxListSize)
        return log.Error("CServerListCheck::CheckFile: List is empty or too large: %s", path);
    std::string bytes(size, '\0');
    if (!xReadFile(path, bytes.data(), size))
        return log.Error("CServerListCheck::CheckFile: Unable to read file: %s", path);
    return Check(bytes.data(), bytes.size(), document, list);
}

// Walks the top-level items for chunks named "Digests" and stores their SHA256 lines. Every such
// chunk counts, and other items are passed over.
bool CServerListCheck::ReadDigests(CKCBL& document)
{
    document.MainChunk();
    for (int32_t more = document.FirstItem(); more && document.ItemExists(); more = document.NextItem(0)) {
        TKCBLKeyword const* chunk = document.GetCurKeyword();
        if (!chunk || !chunk->subChunk || !ListWordEquals(chunk->keyword, "{") || chunk->numValues < 1
            || !ListWordEquals(chunk->values[0], "Digests"))
            continue;
        for (CNode const* node = chunk->subChunk->GetHeadNode(); node; node = node->next) {
            TKCBLKeyword const* item = TKCBLKeyword::FromNode(node);
            // The node chain can include the list's sentinel, which is no real item, so it is
            // ruled out before its keyword is looked at.
            if (chunk->subChunk->IsSentinel(item) || !ListWordEquals(item->keyword, "SHA256"))
                continue;
            std::array<uint8_t, 32> digest {};
            // One malformed line refuses the whole list. Values 0 and 1 are the name and the
            // digest, so at least two are needed.
            if (item->numValues < 2 || !FromHex(item->values[1], digest.data(), digest.size()))
                return log.Error("CServerListCheck::ReadDigests: Invalid SHA256 line: %s",
                    item->numValues > 0 ? item->values[0] : "(no name)");
            // A repeated name keeps its last digest, also when the spellings differ only in case
            // or slashes.
            m_digests[DigestKey(item->values[0])] = digest;
        }
    }
    // The walk moved the document's own position; it goes back to the first item before the module
    // list is read from the same document.
    document.MainChunk();
    document.FirstItem();
    return true;
}

bool CServerListCheck::EveryNameHasADigest(CFVModuleHandler& list) const
{
    // A null or empty name passes, since there is no file to look up.
    auto need = [this](char const* name) {
        if (!name || !*name || m_digests.count(DigestKey(name)))
            return true;
        return log.Error("CServerListCheck::Check: No digest for a file of the list: %s", name);
    };
    for (CLList const* modules : { &list.NormalModules(), &list.IndirectModules() })
        for (CNode const* node = modules->GetHeadNode(); node; node = node->next) {
            auto const* module = static_cast<CFVModule const*>(node->item);
            // A module's packed file needs a digest only when its size is nonzero.
            if (module->GetModPackedFileSize() != 0 && !need(module->GetModPackedFileName()))
                return false;
            for (CNode const* fileNode = module->NormalFiles().GetHeadNode(); fileNode; fileNode = fileNode->next) {
                auto const* file = static_cast<CFVNormFile const*>(fileNode->item);
                if ((file->HaveNormName() == 1 && !need(file->GetNormName()))
                    || (file->HavePackedName() == 1 && !need(file->GetPackedName())))
                    return false;
            }
        }
    // This loop moves the list's own patch file position, so `list` cannot be const here.
    for (list.FirstPatchFile(); list.ExistsPatchFile(); list.NextPatchFile()) {
        list.FetchPatchFile();
        if (!need(list.PatchFile_GetPatchFileName()))
            return false;
    }
    return true;
}

// On false `digest` keeps its old value.
bool CServerListCheck::GetDigest(char const* name, std::array<uint8_t, 32>& digest) const
{
    if (!name)
        return false;
    auto const found = m_digests.find(DigestKey(name));
    if (found == m_digests.end())
        return false;
    digest = found->second;
    return true;
}

bool CServerListCheck::FileMatches(char const* name, char const* path) const
{
    std::array<uint8_t, 32> expected {};
    if (!GetDigest(name, expected))
        return log.Error("CServerListCheck::FileMatches: The list gives no digest for: %s", name ? name : "(null)");
    uint8_t actual[CSha256::kDigestSize];
    CSha256 sha;
    // A file that cannot be hashed counts as a mismatch. The answer covers the content as read
    // now, so a later change to the file needs a new call.
    if (!sha.DigestFile(path, actual))
        return false;
    if (std::memcmp(actual, expected.data(), expected.size()) != 0)
        return log.Error("CServerListCheck::FileMatches: Digest mismatch for %s: %s", name, path);
    return true;
}

// `digest32` must point to 32 bytes; null counts as a mismatch.
bool CServerListCheck::DigestMatches(char const* name, uint8_t const* digest32) const
{
    std::array<uint8_t, 32> expected {};
    if (!GetDigest(name, expected))
        return log.Error("CServerListCheck::DigestMatches: The list gives no digest for: %s", name ? name : "(null)");
    if (!digest32 || std::memcmp(digest32, expected.data(), expected.size()) != 0)
        return log.Error("CServerListCheck::DigestMatches: Digest mismatch for %s", name);
    return true;
}

// Hashes bytes already in memory, so the caller can go on to use exactly the bytes that were
// compared.
bool CServerListCheck::BufferMatches(char const* name, void const* data, size_t size) const
{
    std::array<uint8_t, 32> expected {};
    if (!GetDigest(name, expected))
        return log.Error("CServerListCheck::BufferMatches: The list gives no digest for: %s", name ? name : "(null)");
    uint8_t actual[CSha256::kDigestSize];
    CSha256 sha;
    if (!sha.DigestBuffer(data, size, actual))
        return false;
    if (std::memcmp(actual, expected.data(), expected.size()) != 0)
        return log.Error("CServerListCheck::BufferMatches: Digest mismatch for %s", name);
    return true;
}
