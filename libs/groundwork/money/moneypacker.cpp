#include "groundwork/money/moneypacker.h"

namespace {

constexpr int32_t kMaxRun = 33;

uint32_t Largest(int32_t bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u; }

// True when a token of `length` bits from bit `start` would leave fewer than 8
// bits to the end of the padded last byte: the reader's rule for padding.
bool EndsInPadding(uint64_t start, int32_t length)
{
    uint64_t const padded = (start + static_cast<uint64_t>(length) + 7) / 8 * 8;
    return padded - start < 8;
}

} // namespace

CMoneyPacker::CMoneyPacker(uint8_t* buffer, int32_t capacity, int32_t integerBits, int32_t fractionBits)
{
    Reset(buffer, capacity, integerBits, fractionBits);
}

void CMoneyPacker::Reset(uint8_t* buffer, int32_t capacity, int32_t integerBits, int32_t fractionBits)
{
    InitStream(buffer, capacity > 0 ? static_cast<uint32_t>(capacity) : 0u);
    FlushBitbuf();
    m_capacity = capacity;
    // Each width is announced in 5 bits, so 32 for one of them cannot be told.
    if (integerBits < 0 || fractionBits < 0 || integerBits > 31 || fractionBits > 31
        || integerBits + fractionBits > 32) {
        integerBits = 1;
        fractionBits = 0;
    }
    m_integerBits = integerBits;
    m_fractionBits = fractionBits;
    m_totalBits = integerBits + fractionBits;
    m_largest = Largest(m_totalBits);
    m_announcedIntegerBits = 1;
    m_announcedFractionBits = 0;
    m_runLength = 0;
    m_runValue = 0;
    m_failed = false;
}

int CMoneyPacker::Pack(xmoney const* values, int32_t count)
{
    if (count > 0 && values == nullptr)
        m_failed = true;
    for (int32_t i = 0; i < count && !m_failed; ++i) {
        xmoney const scaled = values[i] * (int64_t { 1 } << m_fractionBits);
        int64_t const integer = scaled.ToInt64();
        // A wrapped product or a negative amount would be stored as another amount.
        if ((values[i].IsValid() && !scaled.IsValid()) || integer < 0 || integer > 0xFFFFFFFFll) {
            m_failed = true;
            break;
        }
        uint32_t const value = static_cast<uint32_t>(integer);
        if (m_runLength > 0 && value == m_runValue) {
            if (++m_runLength == kMaxRun) {
                m_failed = !WriteRun();
                m_runLength = 0;
            }
            continue;
        }
        if (m_runLength > 0 && !WriteRun())
            m_failed = true;
        m_runValue = value;
        m_runLength = 1;
    }
    return m_failed ? 0 : 1;
}

bool CMoneyPacker::WriteRun(bool last)
{
    if (Failed() || static_cast<int64_t>(GetLen()) > m_capacity)
        return false;
    while (m_runValue > m_largest) {
        if (m_totalBits + 1 >= 32)
            return false;
        ++m_integerBits;
        ++m_totalBits;
        m_largest = Largest(m_totalBits);
    }
    if (m_integerBits != m_announcedIntegerBits) {
        WriteBits(6, 3);
        WriteBits(static_cast<uint32_t>(m_integerBits), 5);
        m_announcedIntegerBits = m_integerBits;
    }
    if (m_fractionBits != m_announcedFractionBits) {
        WriteBits(7, 3);
        WriteBits(static_cast<uint32_t>(m_fractionBits), 5);
        m_announcedFractionBits = m_fractionBits;
    }
    if (last && m_runLength == 2 && m_runValue == 0 && EndsInPadding(GetBitsWritten(), 6 + m_totalBits)) {
        // This token would be all zero bits inside the last byte, where the
        // reader takes zeros for the padding: two single amounts say the same.
        WriteBits(2, 2);
        WriteBits(0, m_totalBits);
        WriteBits(2, 2);
    } else if (m_runLength == 1) {
        WriteBits(2, 2);
    } else {
        WriteBits(0, 1);
        WriteBits(static_cast<uint32_t>(m_runLength - 2), 5);
    }
    WriteBits(m_runValue, m_totalBits);
    return !Failed();
}

int32_t CMoneyPacker::Terminate()
{
    if (m_runLength > 0) {
        if (!WriteRun(true))
            m_failed = true;
        m_runLength = 0;
    }
    if (m_failed)
        return -1;
    FlushBits();
    if (Failed() || static_cast<int64_t>(GetLen()) > m_capacity)
        return -1;
    return static_cast<int32_t>(GetLen());
}

int32_t UnpackMoney(uint8_t const* data, int32_t size, xmoney* values, int32_t maxCount)
{
    if (size < 0 || (maxCount > 0 && values == nullptr))
        return -1;
    CBitStream in;
    in.InitStream(data, static_cast<uint32_t>(size));
    int32_t integerBits = 1;
    int32_t fractionBits = 0;
    int32_t count = 0;
    while (count < maxCount) {
        uint64_t const left = in.GetBitsLeft();
        int32_t const total = integerBits + fractionBits;
        // Zero bits short of a byte are the padding of the last byte, even where
        // they would spell a short run of zeros; the packer never ends that way.
        if (left == 0 || (left < 8 && in.HeldBitsAreZero()))
            break;
        int32_t length = 0;
        if (in.ReadBits(1) == 0) {
            length = static_cast<int32_t>(in.ReadBits(5)) + 2;
        } else if (in.ReadBits(1) == 0) {
            length = 1;
        } else {
            bool const fraction = in.ReadBits(1) != 0;
            int32_t const bits = static_cast<int32_t>(in.ReadBits(5));
            (fraction ? fractionBits : integerBits) = bits;
            if (integerBits + fractionBits > 32 || in.Failed())
                return -1;
            continue;
        }
        uint32_t const raw = in.ReadBits(total);
        if (in.Failed())
            return -1;
        xmoney value(raw);
        if (fractionBits > 0)
            value = value.ConvertDoubleThenDivide(xmoney(int64_t { 1 } << fractionBits));
        for (int32_t i = 0; i < length && count < maxCount; ++i)
            values[count++] = value;
    }
    return count;
}
