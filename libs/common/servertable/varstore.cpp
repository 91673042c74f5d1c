/*
 * Values are appended to one growing byte buffer through Append and taken back through Take or,
 * for texts, in place. One cursor and one count serve both directions: writing moves both up,
 * reading moves the cursor up and the count down. Init begins a store for writing and Adopt one
 * for reading. No type tags are stored, so a reader that departs from the writing order gets wrong
 * values and not an error.
 */
#include "common/servertable/varstore.h"

#include "groundwork/log/log.h"
#include "groundwork/money/xmoney.h"

#include <cstring>
#include <new>

namespace {
// The store belongs to the server table; its lines go to the table's channel.
ox::log::Log const log("game.general.servertablebase");

// The lowest byte goes first whatever the machine's own byte order: 0x01020304 with size 4 becomes
// 04 03 02 01. The size must not exceed 8, as a shift by 64 bits is undefined.
void PutLittleEndian(uint8_t* out, uint64_t value, uint32_t size)
{
    for (uint32_t i = 0; i < size; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Each byte is widened before the shift; left as an int, it could not be shifted into the upper
// half of an 8-byte value.
uint64_t GetLittleEndian(uint8_t const* in, uint32_t size)
{
    uint64_t value = 0;
    for (uint32_t i = 0; i < size; ++i)
        value |= static_cast<uint64_t>(in[i]) << (8 * i);
    return value;
}
} // namespace

bool VarStore::Init()
{
    m_buffer.reset(new (std::nothrow) uint8_t[kBlock]);
    if (!m_buffer) {
        m_cursor = nullptr;
        m_count = m_capacity = 0;
        return log.Error("CServerTableBase::InitVarStore: No memory for varstore");
    }
    m_cursor = m_buffer.get();
    m_count = 0;
    m_capacity = kBlock;
    return true;
}

bool VarStore::Reallocate(uint32_t extra)
{
    if (!m_buffer)
        return false;
    // Summed in 64 bits, so a large `extra` can't wrap round and pass for a small need.
    uint64_t const needed = static_cast<uint64_t>(m_count) + extra;
    // A need equal to the capacity already grows the buffer: with 19996 bytes written and 4 more
    // wanted, 20000 is not below 20000, and the new size is (20000 / 20000 + 1) * 20000 = 40000.
    if (needed < m_capacity)
        return true;
    uint64_t const size = (needed / kBlock + 1) * kBlock;
    if (size > UINT32_MAX)
        return log.Error("CServerTableBase::ReallocateVarStore: No memory for varstore");
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[size]);
    if (!grown)
        return log.Error("CServerTableBase::ReallocateVarStore: No memory for varstore");
    // Copies from the start of the buffer, which relies on m_count being the bytes written, as it
    // is while storing.
    std::memcpy(grown.get(), m_buffer.get(), m_count);
    m_buffer = std::move(grown);
    m_capacity = static_cast<uint32_t>(size);
    m_cursor = m_buffer.get() + m_count;
    return true;
}

bool VarStore::Append(void const* bytes, uint32_t size)
{
    if (!Reallocate(size))
        return false;
    // The cursor may be read just after Reallocate, which can move the buffer and set the cursor
    // anew.
    std::memcpy(m_cursor, bytes, size);
    m_cursor += size;
    m_count += size;
    return true;
}

bool VarStore::Take(void* bytes, uint32_t size)
{
    if (!m_cursor || m_count < size)
        return false;
    std::memcpy(bytes, m_cursor, size);
    m_cursor += size;
    m_count -= size;
    return true;
}

void VarStore::AddLong(uint32_t value)
{
    uint8_t bytes[4];
    PutLittleEndian(bytes, value, 4);
    if (Append(bytes, 4))
        log.Info("CServerTableBase::SSAddLong: %u", static_cast<unsigned>(value));
}

void VarStore::AddDouble(double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    uint8_t bytes[8];
    PutLittleEndian(bytes, bits, 8);
    if (Append(bytes, 8))
        log.Info("CServerTableBase::SSAddDouble: %f", value);
}

// A null text is stored as an empty one, so it reads back as "" and not as null. The zero byte is
// counted in: "abc" takes 4 bytes.
void VarStore::AddString(char const* text)
{
    if (!text)
        text = "";
    size_t const length = std::strlen(text) + 1;
    if (length > UINT32_MAX / 2)
        return;
    if (Append(text, static_cast<uint32_t>(length)))
        log.Info("CServerTableBase::SSAddString: %s", text);
}

void VarStore::AddMoney(xmoney const& value)
{
    char text[xmoney::GetMaxStringSize()];
    value.ToString(text, -1, -1, xmoney::ROUND_TRUNCATE);
    AddString(text);
}

uint32_t VarStore::GetLong()
{
    uint8_t bytes[4];
    if (!Take(bytes, 4)) {
        log.Error("CServerTableBase::SSGetLong() varStoreSize to small return 0");
        return 0;
    }
    uint32_t const value = static_cast<uint32_t>(GetLittleEndian(bytes, 4));
    log.Info("CServerTableBase::SSGetLong: %u", static_cast<unsigned>(value));
    return value;
}

double VarStore::GetDouble()
{
    uint8_t bytes[8];
    if (!Take(bytes, 8)) {
        log.Error("CServerTableBase::SSGetDouble varStoreSize to small return 0.0");
        return 0.0;
    }
    uint64_t const bits = GetLittleEndian(bytes, 8);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    log.Info("CServerTableBase::SSGetDouble: %f", value);
    return value;
}

// The search for the zero byte is bounded by m_count, so an unterminated text at the end gives
// null and is not read past. Reading on leaves the returned text intact, since reads move the
// cursor and don't touch the bytes.
char const* VarStore::GetString()
{
    void const* end = m_cursor && m_count > 0 ? std::memchr(m_cursor, 0, m_count) : nullptr;
    if (!end) {
        log.Error("CServerTableBase::SSGetString: No string.");
        return nullptr;
    }
    char const* text = reinterpret_cast<char const*>(m_cursor);
    uint32_t const length = static_cast<uint32_t>(static_cast<uint8_t const*>(end) - m_cursor) + 1;
    m_cursor += length;
    m_count -= length;
    log.Info("CServerTableBase::SSGetString: %s", text);
    return text;
}

xmoney VarStore::GetMoney()
{
    char const* text = GetString();
    return text ? xmoney(text) : xmoney(0);
}

// Takes ownership of `data` and frees the former buffer. Capacity equals the count, so a later
// append moves to a new buffer. With null data the size is ignored and the store is empty.
void VarStore::Adopt(uint8_t* data, uint32_t size)
{
    m_buffer.reset(data);
    m_cursor = data;
    m_count = data ? size : 0;
    m_capacity = m_count;
}

void VarStore::Free()
{
    m_buffer.reset();
    m_cursor = nullptr;
    m_count = m_capacity = 0;
}
