/*
 * Makes a fresh Ed25519 key pair through OpenSSL, hands out both halves as PEM text and signs a
 * text with the private half. The key is made in the constructor and can be null, so Valid comes
 * before the other key calls. Sha256Hex needs no key and shares just the hex formatting with Sign.
 */
#include "listsigning.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>

namespace {

std::string Hex(unsigned char const* bytes, size_t size)
{
    std::string hex;
    char digits[3];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(digits, sizeof(digits), "%02x", bytes[i]);
        hex += digits;
    }
    return hex;
}

// Takes over the BIO. The bytes belong to it, so they are copied out before it is freed.
std::string FromBio(BIO* bio)
{
    char* data = nullptr;
    long const size = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<size_t>(size));
    BIO_free(bio);
    return text;
}

} // namespace

ListSigning::ListSigning()
    : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"))
{
}

ListSigning::~ListSigning() { EVP_PKEY_free(m_key); }

std::string ListSigning::PublicPem() const
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, m_key);
    return FromBio(bio);
}

std::string ListSigning::PrivatePem() const
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, m_key, nullptr, nullptr, 0, nullptr, nullptr);
    return FromBio(bio);
}

// The signature covers the text as passed in, without the added line. Ed25519 does its own
// hashing, hence no digest, and its 64 bytes become 128 hex digits. A failure returns an empty
// string.
std::string ListSigning::Sign(std::string const& text) const
{
    unsigned char signature[64];
    size_t length = sizeof(signature);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    bool const ok = EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key) == 1
        && EVP_DigestSign(context, signature, &length, reinterpret_cast<unsigned char const*>(text.data()), text.size())
            == 1;
    EVP_MD_CTX_free(context);
    return ok ? text + "Signature = ED25519, " + Hex(signature, length) + "\n" : std::string();
}

std::string ListSigning::Sha256Hex(std::string const& data)
{
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
    return Hex(digest, length);
}
