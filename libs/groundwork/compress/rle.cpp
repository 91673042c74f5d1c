/*
 * Turns arrays of doubles or money amounts into fixed-width integer symbols and run-length codes
 * them, and back. When packing, the scaled values are laid end to end in a temporary buffer that
 * goes through Pack; when unpacking, Unpack fills such a buffer and its symbols are then read out
 * one by one into the caller's array. Init must come first, with the same widths on both sides:
 * until then the width is 0 and the calls fail.
 */
#include "groundwork/compress/rle.h"

#include "groundwork/log/log.h"
#include "groundwork/money/xmoney.h"
#include "groundwork/value/bitstream.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

ox::log::Log const logger("compress.rle");

// A run is stored as its length minus 1, so this must stay 2 to the power of kRunLengthBits.
constexpr uint32_t kLongestRun = 16;
constexpr int32_t kRunLengthBits = 4;

// At a width of 10 a single takes 11 bits and a run 15, so a pair saves 7 bits as a run; at widths
// below 3 a pair costs more that way.
void WriteToken(CBitStream& stream, uint32_t symbol, uint32_t occurrences, int32_t width)
{
    if (occurrences == 1) {
        stream.WriteBits(0, 1);
    } else {
        stream.WriteBits(1, 1);
        stream.WriteBits(occurrences - 1, kRunLengthBits);
    }
    stream.WriteBits(symbol, width);
}

// Fixed-point symbol of a value: truncated toward zero and kept to 64 bits;
// values outside that range (and NaN) saturate instead of being undefined.
int64_t FixedPoint(double value, int32_t fractionBits)
{
    // Scales by 2 to the power of fractionBits: with 2 bits, 2.75 becomes 11 and -0.3 becomes
    // -1.2, cut to -1.
    double const scaled = std::trunc(std::ldexp(value, fractionBits));
    if (!(scaled > -9.2e18))
        return scaled < 0 ? std::numeric_limits<int64_t>::min() : 0;
    if (scaled >= 9.2e18)
        return std::numeric_limits<int64_t>::max();
    return static_cast<int64_t>(scaled);
}

} // namespace

void CRle::Init(int32_t integerBits, int32_t fractionBits)
{
    m_integerBits = integerBits;
    m_fractionBits = fractionBits;
    m_width = integerBits + fractionBits;
}

uint32_t CRle::SymbolBufferSize(int32_t count) const
{
    return static_cast<uint32_t>((static_cast<uint64_t>(m_width + 1) * static_cast<uint64_t>(count)) / 8 + 2);
}

int32_t CRle::Pack(uint8_t const* in, uint8_t* out, int32_t count, uint32_t outCapacity)
{
    if (!Usable() || !in || !out || count < 1) {
        logger.Error("CRle::Pack: Unusable arguments (width %d, count %d)", m_width, count);
        return -1;
    }
    CBitStream source;
    source.InitStream(in, static_cast<uint32_t>((static_cast<uint64_t>(count) * static_cast<uint64_t>(m_width) + 7) / 8));
    CBitStream sink;
    sink.InitStream(out, outCapacity);
    // The pending symbol is not written yet; repeats counts its further occurrences since the last
    // token.
    uint32_t pending = source.ReadBits(m_width);
    uint32_t repeats = 0;
    for (int32_t i = 1; i < count; ++i) {
        uint32_t const symbol = source.ReadBits(m_width);
        if (symbol == pending) {
            // The token takes 16 occurrences and leaves one pending: 17 equal symbols give a run
            // of 16 here and a single after the loop, while 16 equal ones stop at 15 repeats and
            // go out whole after it.
            if (++repeats == kLongestRun) {
                WriteToken(sink, pending, kLongestRun, m_width);
                repeats = 0;
            }
            continue;
        }
        WriteToken(sink, pending, repeats + 1, m_width);
        pending = symbol;
        repeats = 0;
    }
    WriteToken(sink, pending, repeats + 1, m_width);
    sink.FlushBits();
    // The loop does not look at the sink, so an overflow is reported only after the whole input
    // has been read.
    if (sink.Failed()) {
        logger.Error("CRle::Pack: %d symbols do not fit %u bytes", count, outCapacity);
        return -1;
    }
    return static_cast<int32_t>(sink.GetLen());
}

int32_t CRle::Unpack(uint8_t const* in, uint8_t* out, int32_t packedBytes, uint32_t outCapacity)
{
    if (!Usable() || !in || !out || packedBytes < 0) {
        logger.Error("CRle::Unpack: Unusable arguments (width %d, %d bytes)", m_width, packedBytes);
        return -1;
    }
    CBitStream source;
    source.InitStream(in, static_cast<uint32_t>(packedBytes));
    CBitStream sink;
    sink.InitStream(out, outCapacity);
    while (source.GetLen() < static_cast<uint32_t>(packedBytes) && !source.Failed() && !sink.Failed()) {
        // The stored 0 to 15 stands for 1 to 16. Pack never stores 0, but it is read as a run of
        // one.
        uint32_t occurrences = 1;
        if (source.ReadBits(1))
            occurrences = source.ReadBits(kRunLengthBits) + 1;
        uint32_t const symbol = source.ReadBits(m_width);
        // Checked before the symbol is written, so a token cut short by the end of input adds
        // nothing.
        if (source.Failed())
            break;
        for (uint32_t k = 0; k < occurrences; ++k)
            sink.WriteBits(symbol, m_width);
    }
    sink.FlushBits();
    if (source.Failed() || sink.Failed()) {
        logger.Error("CRle::Unpack: Damaged input or output beyond %u bytes", outCapacity);
        return -1;
    }
    return static_cast<int32_t>(sink.GetLen());
}

template<typename SymbolOf>
int32_t CRle::PackValues(int32_t count, uint8_t* out, uint32_t outCapacity, SymbolOf symbolOf)
{
    if (!Usable() || count < 1)
        return -1;
    std::vector<uint8_t> symbols(SymbolBufferSize(count));
    CBitStream stream;
    stream.InitStream(symbols.data(), static_cast<uint32_t>(symbols.size()));
    // A width of 10 gives the mask 1023, so a symbol of 1025 is packed as 1 without an error.
    uint64_t const mask = m_width >= 32 ? 0xFFFFFFFFu : (uint64_t { 1 } << m_width) - 1;
    for (int32_t i = 0; i < count; ++i)
        stream.WriteBits(static_cast<uint32_t>(static_cast<uint64_t>(symbolOf(i)) & mask), m_width);
    stream.FlushBits();
    return Pack(symbols.data(), out, count, outCapacity);
}

template<typename Store>
int32_t CRle::UnpackValues(uint8_t const* in, int32_t packedBytes, int32_t count, Store store)
{
    if (!Usable() || count < 1)
        return 0;
    // This size also limits Unpack: data expanding well past count symbols fails there, while a
    // few surplus symbols may fit and are ignored.
    std::vector<uint8_t> symbols(SymbolBufferSize(count));
    int32_t const unpacked = Unpack(in, symbols.data(), packedBytes, static_cast<uint32_t>(symbols.size()));
    if (unpacked < 0)
        return 0;
    CBitStream stream;
    stream.InitStream(static_cast<uint8_t const*>(symbols.data()), static_cast<uint32_t>(unpacked));
    // Values are stored as they are read, so a result of 0 can leave the start of the caller's
    // array overwritten.
    int32_t produced = 0;
    // A whole symbol must remain: the final byte's padding is not one.
    while (produced < count && stream.GetBitsLeft() >= static_cast<uint64_t>(m_width))
        store(produced++, stream.ReadBits(m_width));
    return produced == count ? 1 : 0;
}

int32_t CRle::PackDoubles(double const* values, uint8_t* out, int32_t count, uint32_t outCapacity)
{
    if (!values)
        return -1;
    return PackValues(count, out, outCapacity, [&](int32_t i) { return FixedPoint(values[i], m_fractionBits); });
}

int32_t CRle::UnpackDoubles(double* values, uint8_t const* in, int32_t packedBytes, int32_t count)
{
    if (!values)
        return 0;
    return UnpackValues(in, packedBytes, count,
        [&](int32_t i, uint32_t symbol) { values[i] = std::ldexp(static_cast<double>(symbol), -m_fractionBits); });
}

int32_t CRle::PackMoneys(xmoney const* values, uint8_t* out, int32_t count, uint32_t outCapacity)
{
    if (!values)
        return -1;
    return PackValues(count, out, outCapacity, [&](int32_t i) {
        xmoney scaled = values[i];
        scaled *= std::ldexp(1.0, m_fractionBits);
        return static_cast<int64_t>(scaled.ToLong());
    });
}

int32_t CRle::UnpackMoneys(xmoney* values, uint8_t const* in, int32_t packedBytes, int32_t count)
{
    if (!values)
        return 0;
    // Divides by the same power of two that PackMoneys multiplied by.
    return UnpackValues(in, packedBytes, count, [&](int32_t i, uint32_t symbol) {
        values[i] = xmoney(static_cast<int32_t>(symbol));
        values[i] = values[i].ConvertDoubleThenDivide(std::ldexp(1.0, m_fractionBits));
    });
}
