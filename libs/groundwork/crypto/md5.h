#pragma once

#include <cstdint>
#include <memory>

struct evp_md_ctx_st;

// MD5 digests (RFC 1321) of buffers and files. Each call starts a fresh
// digest, so one object serves any number of calls, from one thread at a time.
class CMD5 {
public:
    CMD5();
    virtual ~CMD5();
    CMD5(CMD5 const&) = delete;
    CMD5& operator=(CMD5 const&) = delete;

    // The 16 digest bytes into `digest16`.
    void DigestBinary(uint8_t* digest16, uint8_t const* data, uint32_t length);
    // 32 lower-case hexadecimal digits and a NUL into `text33`.
    void DigestBase16(char* text33, uint8_t const* data, uint32_t length);
    // The digest of a file's contents as DigestBase16 writes it; 1 on success,
    // 0 (logged) when the file cannot be opened or read. The path is found
    // like every CFile path.
    int DigestFile16(char* text33, char const* path);
    // A new 32-byte block with the UU-encoded digest (one line with its line
    // feed) and a NUL, freed by the caller with delete[]; null on failure.
    char* DigestUUEncode(uint8_t const* data, uint32_t length);

private:
    struct ContextFree {
        void operator()(evp_md_ctx_st* context) const;
    };
    bool Start();
    bool Update(void const* data, size_t length);
    bool Finish(uint8_t* digest16);
    static void ToHex(char* text33, uint8_t const* digest16);

    std::unique_ptr<evp_md_ctx_st, ContextFree> m_context;
};
