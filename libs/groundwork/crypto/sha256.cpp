/*
 * Computes SHA-256 digests through OpenSSL, in pieces or for a whole buffer or file. m_started
 * tracks whether a digest is open: Start sets it, Finish and a failed Update clear it, and both of
 * those refuse to work without it. DigestBuffer and DigestFile go through the same three steps on
 * the same context, so calling either one discards a digest the caller had in progress.
 */
#include "groundwork/crypto/sha256.h"

#include "groundwork/file/file.h"
#include "groundwork/log/log.h"

#include <algorithm>
#include <memory>
#include <new>
#include <openssl/evp.h>
#include <vector>

namespace {
ox::log::Log const log("crypto.sha256");
constexpr uint32_t kFileBlock = 65536;
} // namespace

void CSha256::ContextFree::operator()(evp_md_ctx_st* context) const { EVP_MD_CTX_free(context); }

CSha256::CSha256()
    : m_context(EVP_MD_CTX_new())
{
}

CSha256::~CSha256() = default;

bool CSha256::Start()
{
    m_started = m_context && EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) == 1;
    if (!m_started)
        return log.Error("CSha256::Start: SHA-256 is not available from the crypto library: %s", "SHA256");
    return true;
}

bool CSha256::Update(void const* data, size_t length)
{
    if (!m_started)
        return log.Error("CSha256::Update: No digest started: %zu bytes", length);
    // Tested before the pointer, so null data is accepted when there is nothing to add.
    if (length == 0)
        return true;
    if (!data || EVP_DigestUpdate(m_context.get(), data, length) != 1) {
        // Closes the digest, so that Finish cannot return a result with a piece missing.
        m_started = false;
        return log.Error("CSha256::Update: Failed to digest %zu bytes", length);
    }
    return true;
}

bool CSha256::Finish(uint8_t* digest32)
{
    if (!m_started || !digest32)
        return log.Error("CSha256::Finish: No digest started: %s", digest32 ? "started" : "no output");
    // A finished context takes no more data, so a second Finish fails until the next Start. A null
    // digest32 was turned away above and leaves the digest open.
    m_started = false;
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(m_context.get(), digest32, &size) != 1 || size != kDigestSize)
        return log.Error("CSha256::Finish: Failed to finish the digest: %u bytes", size);
    return true;
}

bool CSha256::DigestBuffer(void const* data, size_t length, uint8_t* digest32)
{
    return Start() && Update(data, length) && Finish(digest32);
}

// Hashes the file in pieces of up to 64 KiB; the buffer is no larger than the file needs, plus one
// byte so that an empty file still gets a real allocation. After a failed read the digest stays
// open until the next Start discards it.
bool CSha256::DigestFile(char const* path, uint8_t* digest32)
{
    CFile file;
    if (!path || !file.Open(path, XFILE_READ))
        return log.Error("CSha256::DigestFile: Unable to open file: %s", path ? path : "(null)");
    uint32_t size = 0;
    if (!file.GetSize(&size))
        return log.Error("CSha256::DigestFile: Unable to read file: %s", path);
    if (!Start())
        return false;
    // Uninitialised: each piece is read in before it is hashed.
    std::unique_ptr<uint8_t[]> const block(new (std::nothrow) uint8_t[std::min(kFileBlock, size) + 1]);
    if (!block)
        return log.Error("CSha256::DigestFile: Out of memory for file: %s", path);
    // 150000 bytes are taken as 65536, 65536 and 18928. For an empty file the loop does not run,
    // and Finish gives the digest of no data.
    for (uint32_t done = 0; done < size;) {
        uint32_t const chunk = std::min(kFileBlock, size - done);
        if (!file.Read(block.get(), chunk))
            return log.Error("CSha256::DigestFile: Unable to read file: %s", path);
        if (!Update(block.get(), chunk))
            return false;
        done += chunk;
    }
    return Finish(digest32);
}

std::string CSha256::ToHex(uint8_t const* digest32)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(kDigestSize * 2, '0');
    for (size_t i = 0; i < kDigestSize; ++i) {
        // Two characters a byte, high half first, so 0x0F becomes "0f" and the text is always 64
        // long.
        text[2 * i] = digits[digest32[i] >> 4];
        text[2 * i + 1] = digits[digest32[i] & 0x0F];
    }
    return text;
}
