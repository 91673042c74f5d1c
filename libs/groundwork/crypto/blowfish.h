#pragma once

#include <cstdint>
#include <memory>

struct evp_cipher_ctx_st;

// The Blowfish block cipher on one 64-bit block at a time, given as two
// 32-bit halves; callers build their own modes on it. The left half is the
// first four bytes of the standard cipher's block, most significant first.
class CBlowfish {
public:
    CBlowfish();
    virtual ~CBlowfish();
    CBlowfish(CBlowfish const&) = delete;
    CBlowfish& operator=(CBlowfish const&) = delete;

    // The key schedule for a key of 1 to 72 bytes (56 is the usual limit;
    // bytes after the 72nd never take part). A null or empty key is logged and
    // leaves the cipher without a key.
    void Init(uint8_t const* key, int32_t length);
    // En- or deciphers one block in place; without a key the block is left
    // as it is.
    void Encrypt(uint32_t* left, uint32_t* right);
    void Decrypt(uint32_t* left, uint32_t* right);

private:
    struct ContextFree {
        void operator()(evp_cipher_ctx_st* context) const;
    };
    using Context = std::unique_ptr<evp_cipher_ctx_st, ContextFree>;
    static void Run(Context const& context, uint32_t* left, uint32_t* right);

    Context m_encrypt;
    Context m_decrypt;
};
