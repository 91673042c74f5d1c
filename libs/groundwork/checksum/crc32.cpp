#include "groundwork/checksum/crc32.h"

#include "groundwork/file/file.h"
#include "groundwork/log/log.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

ox::log::Log const log("system.crc");

constexpr uint32_t kFileBlock = 204800;

using Table = std::array<uint32_t, 256>;

constexpr Table MakeTable(uint32_t polynomial)
{
    Table table {};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t entry = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            entry = (entry & 0x80000000u) ? (entry << 1) ^ polynomial : entry << 1;
        table[i] = entry;
    }
    return table;
}

// Slicing-by-8 tables for the system polynomial: slice k advances a byte by
// k further zero bytes, so eight bytes are folded per step.
constexpr std::array<Table, 8> MakeSlices()
{
    std::array<Table, 8> slices {};
    slices[0] = MakeTable(XCRC32_POLYNOMIAL);
    for (size_t k = 1; k < 8; ++k)
        for (size_t i = 0; i < 256; ++i)
            slices[k][i] = (slices[k - 1][i] << 8) ^ slices[0][slices[k - 1][i] >> 24];
    return slices;
}

constexpr std::array<Table, 8> kSlices = MakeSlices();

static_assert(kSlices[0][1] == XCRC32_POLYNOMIAL);

uint32_t LoadBigEndian(unsigned char const* p)
{
    return (uint32_t { p[0] } << 24) | (uint32_t { p[1] } << 16) | (uint32_t { p[2] } << 8) | p[3];
}

uint32_t UpdateTables(uint32_t crc, unsigned char const* data, size_t length)
{
    auto const& t = kSlices;
    while (length >= 8) {
        uint32_t const high = crc ^ LoadBigEndian(data);
        crc = t[7][high >> 24] ^ t[6][(high >> 16) & 0xFF] ^ t[5][(high >> 8) & 0xFF] ^ t[4][high & 0xFF]
            ^ t[3][data[4]] ^ t[2][data[5]] ^ t[1][data[6]] ^ t[0][data[7]];
        data += 8;
        length -= 8;
    }
    while (length--)
        crc = (crc << 8) ^ t[0][(crc >> 24) ^ *data++];
    return crc;
}

#if defined(__x86_64__)

// x^n mod P for the system polynomial: multiplying by it moves a polynomial
// n bits further along the message.
constexpr uint64_t ShiftConstant(unsigned n)
{
    uint64_t r = 1;
    for (unsigned i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x100000000ull)
            r ^= 0x100000000ull | XCRC32_POLYNOMIAL;
    }
    return r;
}

// Folds the 128-bit remainder `a` forward by the distance of `k`, whose low
// half is x^(distance + 64) mod P and high half x^distance mod P.
__attribute__((target("pclmul,ssse3"))) inline __m128i Fold(__m128i a, __m128i k)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(a, k, 0x01), _mm_clmulepi64_si128(a, k, 0x10));
}

__attribute__((target("pclmul,ssse3"))) inline __m128i ByteReverse()
{
    return _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}

__attribute__((target("pclmul,ssse3"))) inline __m128i LoadBigEndian128(unsigned char const* p, __m128i swap)
{
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<__m128i const*>(p)), swap);
}

template<unsigned Distance> __attribute__((target("pclmul,ssse3"))) inline __m128i FoldConstants()
{
    constexpr uint64_t low = ShiftConstant(Distance + 64);
    constexpr uint64_t high = ShiftConstant(Distance);
    return _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
}

// Carry-less multiplication folding: the message is taken in big-endian
// 16-byte blocks (bit i of a block is the coefficient of x^i), four of them
// in flight; what is left is finished with the tables.
__attribute__((target("pclmul,ssse3"))) uint32_t UpdateFolded(uint32_t crc, unsigned char const* data, size_t length)
{
    __m128i const swap = ByteReverse();
    __m128i const by512 = FoldConstants<512>();
    __m128i const by384 = FoldConstants<384>();
    __m128i const by256 = FoldConstants<256>();
    __m128i const by128 = FoldConstants<128>();
    auto load = [&swap](unsigned char const* p) { return LoadBigEndian128(p, swap); };

    // A running CRC enters as the top 32 bits of the first block.
    __m128i a0 = _mm_xor_si128(load(data), _mm_set_epi32(static_cast<int>(crc), 0, 0, 0));
    __m128i a1 = load(data + 16);
    __m128i a2 = load(data + 32);
    __m128i a3 = load(data + 48);
    data += 64;
    length -= 64;
    while (length >= 64) {
        a0 = _mm_xor_si128(Fold(a0, by512), load(data));
        a1 = _mm_xor_si128(Fold(a1, by512), load(data + 16));
        a2 = _mm_xor_si128(Fold(a2, by512), load(data + 32));
        a3 = _mm_xor_si128(Fold(a3, by512), load(data + 48));
        data += 64;
        length -= 64;
    }
    __m128i a = _mm_xor_si128(_mm_xor_si128(Fold(a0, by384), Fold(a1, by256)), _mm_xor_si128(Fold(a2, by128), a3));
    while (length >= 16) {
        a = _mm_xor_si128(Fold(a, by128), load(data));
        data += 16;
        length -= 16;
    }
    unsigned char rest[16];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(rest), _mm_shuffle_epi8(a, swap));
    return UpdateTables(UpdateTables(0, rest, 16), data, length);
}

bool HasCarrylessMultiply()
{
    static bool const has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    return has;
}

#endif

uint32_t UpdateSystem(uint32_t crc, unsigned char const* data, size_t length)
{
#if defined(__x86_64__)
    if (length >= 64 && HasCarrylessMultiply())
        return UpdateFolded(crc, data, length);
#endif
    return UpdateTables(crc, data, length);
}

uint32_t UpdateOther(uint32_t crc, unsigned char const* data, size_t length, uint32_t polynomial)
{
    // Another polynomial gets its own table per thread, so callers with
    // different polynomials never see each other's table half built.
    thread_local uint32_t cachedPolynomial = 0;
    thread_local Table table {};
    if (cachedPolynomial != polynomial || table[1] != polynomial) {
        table = MakeTable(polynomial);
        cachedPolynomial = polynomial;
    }
    while (length--)
        crc = (crc << 8) ^ table[(crc >> 24) ^ *data++];
    return crc;
}

} // namespace

int xCalcCRC(unsigned char const* data, uint32_t length, uint32_t& crc, int initAndFinish, uint32_t polynomial)
{
    if (!data) {
        log.Error("xCalcCRC: No buffer");
        return 1;
    }
    uint32_t value = initAndFinish ? 0xFFFFFFFFu : crc;
    value = polynomial == XCRC32_POLYNOMIAL ? UpdateSystem(value, data, length)
                                            : UpdateOther(value, data, length, polynomial);
    crc = initAndFinish ? ~value : value;
    return 1;
}

int xCalcFileCrc(char const* name, uint32_t& crc, uint32_t /*polynomial*/)
{
    crc = 0xFFFFFFFFu;
    CFile file;
    if (!file.Open(name, XFILE_READ))
        return log.Error("xCalcFileCrc: Failed to open file (%s).", name ? name : "");
    uint32_t size = 0;
    if (!file.GetSize(&size))
        return log.Error("xCalcFileCrc: Failed to get file size or empty file.");
    // Uninitialised: each piece is read in before it is summed.
    std::unique_ptr<unsigned char[]> const block(new (std::nothrow) unsigned char[size < kFileBlock ? size + 1 : kFileBlock]);
    if (!block)
        return log.Error("xCalcFileCrc: Out of memory for %s.", name);
    while (size > 0) {
        uint32_t const count = size < kFileBlock ? size : kFileBlock;
        if (!file.Read(block.get(), count))
            return log.Error("xCalcFileCrc: Failed to read %u bytes.", static_cast<unsigned>(count));
        if (!xCalcCRC(block.get(), count, crc, 0, XCRC32_POLYNOMIAL))
            return log.Error("xCalcFileCrc: Failed to calculate checksum.");
        size -= count;
    }
    crc = ~crc;
    return 1;
}
