#pragma once

#include <cstdint>

// The Blowfish block cipher on one 64-bit block at a time, given as two
// 32-bit halves; callers build their own modes on it. The left half is the
// first four bytes of the standard cipher's block, most significant first.
class CBlowfish {
public:
    static constexpr int kRounds = 16;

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
    uint32_t F(uint32_t x) const;
    void Encipher(uint32_t& left, uint32_t& right) const;
    void Decipher(uint32_t& left, uint32_t& right) const;

    // The P-array, then the four S-boxes; all zero until Init.
    uint32_t m_p[kRounds + 2];
    uint32_t m_s[4][256];
    bool m_keyed { false };
};
