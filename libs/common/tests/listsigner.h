/*
 * Each object makes its own key, so a signature from Sign verifies only with the PublicPem of the
 * same object. The static Hex and Sha256Hex need no key and can be used without an object.
 */
#pragma once

// Test helper: an Ed25519 key pair made at run time that signs module lists
// the way the operator does, and writes its public key as PEM.

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>
#include <string>

class ListSigner {
public:
    ListSigner()
        : m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"))
    {
    }
    ~ListSigner() { EVP_PKEY_free(m_key); }
    // A copy would hold the same key pointer, and both destructors would free it.
    ListSigner(ListSigner const&) = delete;
    ListSigner& operator=(ListSigner const&) = delete;

    std::string PublicPem() const
    {
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, m_key);
        char* data = nullptr;
        long const size = BIO_get_mem_data(bio, &data);
        // The bytes still belong to bio, so they are copied before BIO_free releases them.
        std::string pem(data, static_cast<size_t>(size));
        BIO_free(bio);
        return pem;
    }

    // The text with its signature line appended.
    std::string Sign(std::string const& text) const
    {
        unsigned char signature[64];
        // Goes in as the capacity and comes back as the bytes written; an Ed25519 signature is
        // exactly 64 bytes.
        size_t length = sizeof(signature);
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        // The digest type stays null because Ed25519 hashes internally; it also works only with
        // the one-shot EVP_DigestSign.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, m_key);
        EVP_DigestSign(context, signature, &length, reinterpret_cast<unsigned char const*>(text.data()), text.size());
        EVP_MD_CTX_free(context);
        // The signature covers text alone, without the line added here.
        return text + "Signature = ED25519, " + Hex(signature, length) + "\n";
    }

    static std::string Hex(unsigned char const* bytes, size_t size)
    {
        std::string hex;
        // Two digits and the terminating zero: byte 10 becomes "0a".
        char digits[3];
        for (size_t i = 0; i < size; ++i) {
            std::snprintf(digits, sizeof(digits), "%02x", bytes[i]);
            hex += digits;
        }
        return hex;
    }

    static std::string Sha256Hex(std::string const& data)
    {
        unsigned char digest[32];
        unsigned int length = 0;
        EVP_Digest(data.data(), data.size(), digest, &length, EVP_sha256(), nullptr);
        return Hex(digest, length);
    }

private:
    EVP_PKEY* m_key;
};
