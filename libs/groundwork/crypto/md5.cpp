/*
 * Computes MD5 digests through OpenSSL and returns them as raw bytes, hexadecimal text or a
 * UU-encoded line. The digest methods all run Start, Update and Finish on the one context of the
 * object, and Start resets it, so a digest abandoned halfway does not affect the next. The buffer
 * forms build on DigestBinary, while DigestFile16 feeds the context block by block and reports
 * failure itself.
 */
#include "groundwork/crypto/md5.h"

#include "groundwork/file/file.h"
#include "groundwork/log/log.h"
#include "groundwork/text/uucode.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <openssl/evp.h>

namespace {
ox::log::Log const log("crypto.md5");
constexpr uint32_t kFileBlock = 4096;
} // namespace

void CMD5::ContextFree::operator()(evp_md_ctx_st* context) const { EVP_MD_CTX_free(context); }

// The allocation may fail; Start checks for that, so it shows at the first digest.
CMD5::CMD5()
    : m_context(EVP_MD_CTX_new())
{
}

CMD5::~CMD5() = default;

bool CMD5::Start()
{
    if (!m_context || EVP_DigestInit_ex(m_context.get(), EVP_md5(), nullptr) != 1)
        return log.Error("CMD5::Start: MD5 is not available from the crypto library: %s", "MD5");
    return true;
}

// Skipping length 0 lets DigestBinary pass a null pointer for empty input. The context is not
// checked here, so a successful Start must come first.
bool CMD5::Update(void const* data, size_t length)
{
    return length == 0 || EVP_DigestUpdate(m_context.get(), data, length) == 1;
}

bool CMD5::Finish(uint8_t* digest16)
{
    unsigned int size = 0;
    return EVP_DigestFinal_ex(m_context.get(), digest16, &size) == 1 && size == 16;
}

void CMD5::ToHex(char* text33, uint8_t const* digest16)
{
    static constexpr char digits[] = "0123456789abcdef";
    // The high half of each byte comes first: 0xA7 becomes "a7".
    for (int i = 0; i < 16; ++i) {
        text33[2 * i] = digits[digest16[i] >> 4];
        text33[2 * i + 1] = digits[digest16[i] & 0x0F];
    }
    text33[32] = '\0';
}

void CMD5::DigestBinary(uint8_t* digest16, uint8_t const* data, uint32_t length)
{
    if (digest16 == nullptr)
        return;
    // Null data is digested as empty input, whatever length was given.
    if (data == nullptr)
        length = 0;
    // With no return value, the caller sees a failure only as 16 zero bytes, which DigestBase16
    // then writes as 32 '0' characters.
    if (!Start() || !Update(data, length) || !Finish(digest16))
        std::memset(digest16, 0, 16);
}

void CMD5::DigestBase16(char* text33, uint8_t const* data, uint32_t length)
{
    if (text33 == nullptr)
        return;
    uint8_t digest[16];
    DigestBinary(digest, data, length);
    ToHex(text33, digest);
}

int CMD5::DigestFile16(char* text33, char const* path)
{
    if (text33 == nullptr || path == nullptr)
        return log.Error("CMD5::DigestFile16: Count not open: %s", path != nullptr ? path : "(null)");
    CFile file;
    if (!file.Open(path, XFILE_READ))
        return log.Error("CMD5::DigestFile16: Count not open: %s", path);
    uint32_t size = 0;
    if (!file.GetSize(&size) || !Start())
        return log.Error("CMD5::DigestFile16: Error reading: %s", path);
    uint8_t block[kFileBlock];
    // A file of 10000 bytes is read as 4096, 4096 and 1808. An empty file skips the loop and
    // yields the digest of no data.
    for (uint32_t done = 0; done < size;) {
        uint32_t const chunk = std::min(kFileBlock, size - done);
        if (!file.Read(block, chunk) || !Update(block, chunk))
            return log.Error("CMD5::DigestFile16: Error reading: %s", path);
        done += chunk;
    }
    uint8_t digest[16];
    if (!Finish(digest))
        return log.Error("CMD5::DigestFile16: Error reading: %s", path);
    // Written only after the whole file was digested, so text33 is untouched on failure.
    ToHex(text33, digest);
    return 1;
}

char* CMD5::DigestUUEncode(uint8_t const* data, uint32_t length)
{
    uint8_t digest[16];
    DigestBinary(digest, data, length);
    std::unique_ptr<char[]> text(new (std::nothrow) char[32]);
    if (!text)
        return nullptr;
    // One line: the length character, 24 characters of digest, a line feed.
    uint32_t const written = UUEncode(reinterpret_cast<char const*>(digest), text.get(), 16);
    // The NUL goes at index written, so that must lie inside the 32 bytes. The expected line takes
    // 1 + 24 + 1 = 26.
    if (written >= 32)
        return nullptr;
    text[written] = '\0';
    return text.release();
}
