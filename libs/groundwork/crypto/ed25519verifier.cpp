/*
 * Gathers Ed25519 public keys from PEM text and checks signatures against them. AddPublicKeysFile
 * reads a whole file and hands it to AddPublicKeysPem, which appends to m_keys; repeated loads
 * therefore add up and replace nothing. Verify tries the keys in the order they were added and
 * stops at the first match.
 */
#include "groundwork/crypto/ed25519verifier.h"

#include "groundwork/file/fileutil.h"
#include "groundwork/log/log.h"

#include <limits>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {

ox::log::Log const log("crypto.ed25519");

// Trusted key files are a few hundred bytes; anything far larger is not one.
constexpr uint32_t kMaxKeyFileSize = 1u << 20;

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

struct MdContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

void CEd25519Verifier::KeyFree::operator()(evp_pkey_st* key) const { EVP_PKEY_free(key); }

CEd25519Verifier::CEd25519Verifier() = default;

CEd25519Verifier::~CEd25519Verifier() = default;

size_t CEd25519Verifier::AddPublicKeysPem(std::string const& pem)
{
    // The memory BIO takes its length as an int, and a negative length would make it look for a
    // NUL instead.
    if (pem.size() > std::numeric_limits<int>::max())
        return 0;
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio)
        return 0;
    size_t added = 0;
    for (;;) {
        // Each call continues after the previous block. Null means either the end of the text or a
        // broken block; keys already added stay.
        EVP_PKEY* key = PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
        if (!key)
            break;
        // Owned before the type check, so that a skipped key is freed too.
        std::unique_ptr<evp_pkey_st, KeyFree> owned(key);
        if (EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
            log.Warning(
                "CEd25519Verifier::AddPublicKeysPem: Skipped a key that is not Ed25519: type %d", EVP_PKEY_get_id(key));
            continue;
        }
        m_keys.push_back(std::move(owned));
        ++added;
    }
    // The end of the text shows as a "no start line" error; it is not a failure.
    ERR_clear_error();
    return added;
}

size_t CEd25519Verifier::AddPublicKeysFile(char const* path)
{
    uint32_t size = 0;
    if (!path || !xFileExists(path) || !xFileSize(path, &size))
        return 0;
    // Checked before the buffer is allocated, so a wrong path to a huge file costs no memory. The
    // limit is 1 MiB.
    if (size == 0 || size > kMaxKeyFileSize) {
        log.Error("CEd25519Verifier::AddPublicKeysFile: Key file has an unlikely size: %s (%u bytes)", path, size);
        return 0;
    }
    std::string pem(size, '\0');
    if (!xReadFile(path, pem.data(), size)) {
        log.Error("CEd25519Verifier::AddPublicKeysFile: Unable to read file: %s", path);
        return 0;
    }
    return AddPublicKeysPem(pem);
}

bool CEd25519Verifier::Verify(void const* message, size_t length, uint8_t const* signature64) const
{
    if (!signature64 || (!message && length != 0))
        return false;
    // An empty message may come as a null pointer; this byte gives the library a valid address to
    // go with length 0.
    static uint8_t const empty = 0;
    auto const* bytes = message ? static_cast<unsigned char const*>(message) : &empty;
    for (auto const& key : m_keys) {
        // Each key gets a fresh context, and one that cannot be set up is passed over so the rest
        // still get their turn. No digest is named because Ed25519 does its own hashing, and for
        // the same reason the message goes in as one piece.
        std::unique_ptr<EVP_MD_CTX, MdContextFree> context(EVP_MD_CTX_new());
        if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
            continue;
        if (EVP_DigestVerify(context.get(), signature64, kSignatureSize, bytes, length) == 1)
            return true;
    }
    // Keys that did not match leave entries in OpenSSL's error queue for this thread, where later
    // code could take them for its own.
    ERR_clear_error();
    return false;
}
