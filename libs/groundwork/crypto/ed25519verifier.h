#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct evp_pkey_st;

// Checks Ed25519 signatures (RFC 8032) against a set of trusted public keys
// read from PEM text ("-----BEGIN PUBLIC KEY-----" blocks). A signature is
// good when any one of the keys verifies it. Read-only after loading, so one
// object may be shared by threads once its keys are in.
class CEd25519Verifier {
public:
    static constexpr size_t kSignatureSize = 64;

    CEd25519Verifier();
    virtual ~CEd25519Verifier();
    CEd25519Verifier(CEd25519Verifier const&) = delete;
    CEd25519Verifier& operator=(CEd25519Verifier const&) = delete;

    // Adds every Ed25519 public key of the PEM text; the number added. Keys
    // of other kinds are skipped (logged); a broken block ends the reading.
    size_t AddPublicKeysPem(std::string const& pem);
    // The same for a file (found like every CFile path); 0 when it cannot be
    // read, which is silent: a missing key file is an expected state.
    size_t AddPublicKeysFile(char const* path);
    [[nodiscard]] size_t KeyCount() const { return m_keys.size(); }

    // True when one of the keys verifies the 64-byte signature over the
    // message. Without keys nothing verifies.
    [[nodiscard]] bool Verify(void const* message, size_t length, uint8_t const* signature64) const;

private:
    struct KeyFree {
        void operator()(evp_pkey_st* key) const;
    };

    std::vector<std::unique_ptr<evp_pkey_st, KeyFree>> m_keys;
};
