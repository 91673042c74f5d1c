#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct evp_md_ctx_st;

// SHA-256 digests (FIPS 180-4) of buffers, files, or data fed in pieces.
// One object serves any number of digests, from one thread at a time.
class CSha256 {
public:
    static constexpr size_t kDigestSize = 32;

    CSha256();
    virtual ~CSha256();
    CSha256(CSha256 const&) = delete;
    CSha256& operator=(CSha256 const&) = delete;

    // Incremental use: Start, any number of Update, Finish. False (logged)
    // when the crypto library fails; Finish without Start fails.
    bool Start();
    bool Update(void const* data, size_t length);
    bool Finish(uint8_t* digest32);

    // The digest of a whole buffer; false when the crypto library fails.
    bool DigestBuffer(void const* data, size_t length, uint8_t* digest32);
    // The digest of a file's contents (found like every CFile path); false,
    // logged, when it cannot be opened or read.
    bool DigestFile(char const* path, uint8_t* digest32);

    // 64 lower-case hexadecimal digits.
    [[nodiscard]] static std::string ToHex(uint8_t const* digest32);

private:
    struct ContextFree {
        void operator()(evp_md_ctx_st* context) const;
    };

    std::unique_ptr<evp_md_ctx_st, ContextFree> m_context;
    bool m_started { false };
};
