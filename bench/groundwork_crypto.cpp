// CMD5 and a CBC mode built on CBlowfish's one-block interface, beside the
// crypto library doing the same work in bulk, on 100 MB.
#include "groundwork/crypto/blowfish.h"
#include "groundwork/crypto/md5.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <vector>

namespace {

// MD5 and Blowfish in CBC mode are timed over one generated buffer, once with the program's own
// classes and once with OpenSSL. The buffer is built on first use and shared, and output buffers
// are allocated before the loops. Load and Store convert between bytes and the words CBlowfish
// works on. The size is a multiple of Blowfish's 8-byte block, so CBC needs no padding.
constexpr size_t kSize = 100u << 20;

std::vector<uint8_t>& Data()
{
    static std::vector<uint8_t> data = [] {
        std::vector<uint8_t> bytes(kSize);
        uint32_t x = 2463534242u;
        for (auto& b : bytes) {
            // A xorshift generator: the fixed seed gives the same bytes in every run, and it must
            // not be zero, since zero would stay zero.
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<uint8_t>(x);
        }
        return bytes;
    }();
    return data;
}

uint8_t const kKey[16] = { 'D', '9', '3', 'F', '0', 'E', '4', 'C', '5', '1', 'B', '6', 'D', '0', '8', 0 };

void Md5CMD5(benchmark::State& state)
{
    auto const& data = Data();
    CMD5 md5;
    uint8_t digest[16];
    for (auto _ : state) {
        md5.DigestBinary(digest, data.data(), static_cast<uint32_t>(data.size()));
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(Md5CMD5)->Unit(benchmark::kMillisecond);

void Md5OpenSsl(benchmark::State& state)
{
    auto const& data = Data();
    uint8_t digest[16];
    unsigned int size = 0;
    for (auto _ : state) {
        EVP_Digest(data.data(), data.size(), digest, &size, EVP_md5(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(Md5OpenSsl)->Unit(benchmark::kMillisecond);

// Most significant byte first: 01 02 03 04 becomes 0x01020304. Widening before the shift keeps a
// high first byte out of the sign bit of int.
uint32_t Load(uint8_t const* p)
{
    return (uint32_t { p[0] } << 24) | (uint32_t { p[1] } << 16) | (uint32_t { p[2] } << 8) | p[3];
}
// The inverse of Load, so the output has the byte order of the input.
void Store(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

void BlowfishCbcCBlowfish(benchmark::State& state)
{
    auto const& data = Data();
    std::vector<uint8_t> out(data.size());
    CBlowfish fish;
    // All 16 bytes count, the last zero included; 16 is also the default key length of OpenSSL's
    // BF-CBC.
    fish.Init(kKey, sizeof(kKey));
    for (auto _ : state) {
        // Starting from zero matches the all-zero iv on the OpenSSL side.
        uint32_t chainLeft = 0;
        uint32_t chainRight = 0;
        for (size_t at = 0; at < data.size(); at += 8) {
            // Each block is mixed with the previous ciphertext block. Encrypt works in place, so
            // left and right then hold the next chain values, and the blocks can't be done in
            // parallel.
            uint32_t left = Load(&data[at]) ^ chainLeft;
            uint32_t right = Load(&data[at + 4]) ^ chainRight;
            fish.Encrypt(&left, &right);
            Store(&out[at], left);
            Store(&out[at + 4], right);
            chainLeft = left;
            chainRight = right;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BlowfishCbcCBlowfish)->Unit(benchmark::kMillisecond);

void BlowfishCbcOpenSsl(benchmark::State& state)
{
    auto const& data = Data();
    // EVP_EncryptUpdate may in general write up to one block more than its input.
    std::vector<uint8_t> out(data.size() + 8);
    OSSL_LIB_CTX* library = OSSL_LIB_CTX_new();
    // OpenSSL 3 keeps Blowfish in the legacy provider. Loading it into a separate library context
    // leaves the process-wide one unchanged.
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(library, "legacy");
    // Loading a provider explicitly turns off the automatic fallback to the default one, so that
    // is loaded by name too.
    OSSL_PROVIDER* base = OSSL_PROVIDER_load(library, "default");
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(library, "BF-CBC", nullptr);
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    uint8_t const iv[8] {};
    for (auto _ : state) {
        int length = 0;
        // Initialising again resets the chain to iv, so every iteration encrypts the same stream.
        EVP_EncryptInit_ex2(context, cipher, kKey, iv, nullptr);
        EVP_CIPHER_CTX_set_padding(context, 0);
        EVP_EncryptUpdate(context, out.data(), &length, data.data(), static_cast<int>(data.size()));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
    // Everything fetched or loaded from the library context is released before the context itself.
    EVP_CIPHER_CTX_free(context);
    EVP_CIPHER_free(cipher);
    OSSL_PROVIDER_unload(base);
    OSSL_PROVIDER_unload(legacy);
    OSSL_LIB_CTX_free(library);
}
BENCHMARK(BlowfishCbcOpenSsl)->Unit(benchmark::kMillisecond);

} // namespace
