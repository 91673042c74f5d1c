/*
 * Enciphers and deciphers single 8-byte blocks with OpenSSL's Blowfish in ECB mode. Init prepares
 * two keyed contexts, one for each direction, and Encrypt and Decrypt pass the matching one to
 * Run, which packs the two halves into bytes and unpacks the result. The cipher itself is loaded
 * once, at the first Init with a usable key, and shared by every object in the process. Until an
 * Init succeeds, blocks come back unchanged.
 */
#include "groundwork/crypto/blowfish.h"

#include "groundwork/log/log.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

namespace {
ox::log::Log const log("crypto.blowfish");

// The key is mixed into kRounds + 2 = 18 subkeys of 4 bytes each, and 18 * 4 = 72.
constexpr int32_t kMaxKeyBytes = 72;

// Blowfish lives in the crypto library's legacy provider. It is loaded into
// a library context of our own, so that the process-wide default context
// (and any policy set on it) stays as the rest of the program configured it.
class LegacyCipher {
public:
    // Loading a provider explicitly stops OpenSSL from loading the default one by itself, so both
    // are named. A failure here is not reported at once: m_cipher stays null and Init logs it.
    LegacyCipher()
    {
        m_library = OSSL_LIB_CTX_new();
        if (m_library == nullptr)
            return;
        m_legacy = OSSL_PROVIDER_load(m_library, "legacy");
        m_default = OSSL_PROVIDER_load(m_library, "default");
        m_cipher = EVP_CIPHER_fetch(m_library, "BF-ECB", nullptr);
    }
    ~LegacyCipher()
    {
        // Released in reverse order of creation, since the cipher comes from a provider and the
        // providers live in the library context.
        EVP_CIPHER_free(m_cipher);
        if (m_default != nullptr)
            OSSL_PROVIDER_unload(m_default);
        if (m_legacy != nullptr)
            OSSL_PROVIDER_unload(m_legacy);
        OSSL_LIB_CTX_free(m_library);
    }
    LegacyCipher(LegacyCipher const&) = delete;
    LegacyCipher& operator=(LegacyCipher const&) = delete;

    [[nodiscard]] EVP_CIPHER const* Get() const { return m_cipher; }

    static LegacyCipher const& Instance()
    {
        // Built on the first call; the language makes concurrent first calls wait until it is
        // complete.
        static LegacyCipher const instance;
        return instance;
    }

private:
    OSSL_LIB_CTX* m_library { nullptr };
    OSSL_PROVIDER* m_legacy { nullptr };
    OSSL_PROVIDER* m_default { nullptr };
    EVP_CIPHER* m_cipher { nullptr };
};

// Sets up a context in two steps. The first call names only the cipher and direction, because the
// key length has to be set before the key is read; otherwise OpenSSL would take its default of 16
// bytes, even from a 5-byte key. Padding is off so that 8 bytes in give exactly 8 bytes out.
bool Key(EVP_CIPHER_CTX* context, EVP_CIPHER const* cipher, uint8_t const* key, int32_t length, int encrypt)
{
    return EVP_CipherInit_ex2(context, cipher, nullptr, nullptr, encrypt, nullptr) == 1
        && EVP_CIPHER_CTX_set_key_length(context, length) == 1 && EVP_CIPHER_CTX_set_padding(context, 0) == 1
        && EVP_CipherInit_ex2(context, nullptr, key, nullptr, encrypt, nullptr) == 1;
}

} // namespace

void CBlowfish::ContextFree::operator()(evp_cipher_ctx_st* context) const { EVP_CIPHER_CTX_free(context); }

CBlowfish::CBlowfish() = default;
CBlowfish::~CBlowfish() = default;

void CBlowfish::Init(uint8_t const* key, int32_t length)
{
    // Dropped first, so that a failed Init never leaves the previous key in use.
    m_encrypt.reset();
    m_decrypt.reset();
    if (key == nullptr || length < 1)
        return static_cast<void>(log.Error("CBlowfish::Init: Empty key: length %d", static_cast<int>(length)));
    EVP_CIPHER const* cipher = LegacyCipher::Instance().Get();
    if (cipher == nullptr)
        return static_cast<void>(log.Error("CBlowfish::Init: Cipher not available: %s", "BF-ECB"));
    // A 100-byte key is used as its first 72 bytes.
    int32_t const used = length > kMaxKeyBytes ? kMaxKeyBytes : length;
    Context encrypt(EVP_CIPHER_CTX_new());
    Context decrypt(EVP_CIPHER_CTX_new());
    if (!encrypt || !decrypt || !Key(encrypt.get(), cipher, key, used, 1) || !Key(decrypt.get(), cipher, key, used, 0))
        return static_cast<void>(log.Error("CBlowfish::Init: Key schedule failed: length %d", static_cast<int>(length)));
    // Stored only once both are keyed, so an object has both directions or neither.
    m_encrypt = std::move(encrypt);
    m_decrypt = std::move(decrypt);
}

void CBlowfish::Run(Context const& context, uint32_t* left, uint32_t* right)
{
    if (!context || left == nullptr || right == nullptr)
        return;
    uint8_t block[8];
    // The most significant byte goes first whatever the machine's byte order: a left half of
    // 0x01020304 becomes the bytes 1, 2, 3, 4.
    for (int i = 0; i < 4; ++i) {
        block[i] = static_cast<uint8_t>(*left >> (24 - 8 * i));
        block[4 + i] = static_cast<uint8_t>(*right >> (24 - 8 * i));
    }
    uint8_t out[8];
    // ECB carries nothing over from block to block, so one context serves any number of blocks in
    // any order. On failure the halves have not been touched yet.
    if (EVP_Cipher(context.get(), out, block, sizeof(block)) <= 0)
        return;
    *left = (uint32_t { out[0] } << 24) | (uint32_t { out[1] } << 16) | (uint32_t { out[2] } << 8) | out[3];
    *right = (uint32_t { out[4] } << 24) | (uint32_t { out[5] } << 16) | (uint32_t { out[6] } << 8) | out[7];
}

void CBlowfish::Encrypt(uint32_t* left, uint32_t* right) { Run(m_encrypt, left, right); }

void CBlowfish::Decrypt(uint32_t* left, uint32_t* right) { Run(m_decrypt, left, right); }
