#pragma once

#include <cstdint>
#include <memory>

class xmoney;

// The server table's flat store of values for a crash restore: written in
// one order while storing, read back in the same order while restoring. The
// bytes go to the database unchanged, so the encodings are a wire format:
// longs 4 bytes and doubles 8 bytes little-endian, texts with their zero
// byte, money as its text form.
//
// A read past the end gives 0, 0.0 or null after one line and leaves the
// cursor where it was; a failed growth writes nothing.
class VarStore {
public:
    static constexpr uint32_t kBlock = 20000;

    VarStore() = default;
    VarStore(VarStore const&) = delete;
    VarStore& operator=(VarStore const&) = delete;

    // An empty store with a buffer of one block; false when out of memory.
    bool Init();
    // Makes room for `extra` more bytes, growing in whole blocks once the
    // written bytes plus extra reach the capacity. False without a buffer or
    // when the growth fails.
    bool Reallocate(uint32_t extra);

    void AddLong(uint32_t value);
    void AddDouble(double value);
    void AddString(char const* text);
    void AddMoney(xmoney const& value);

    uint32_t GetLong();
    double GetDouble();
    // The next text in place: valid until the store changes.
    char const* GetString();
    xmoney GetMoney();

    // Takes a buffer from the database (new[]) to read back from its start.
    void Adopt(uint8_t* data, uint32_t size);
    void Free();

    [[nodiscard]] uint8_t const* Data() const { return m_buffer.get(); }
    // While storing the bytes written; while restoring the bytes left.
    [[nodiscard]] uint32_t Count() const { return m_count; }
    [[nodiscard]] uint32_t Capacity() const { return m_capacity; }
    [[nodiscard]] bool HasBuffer() const { return m_buffer != nullptr; }

private:
    bool Append(void const* bytes, uint32_t size);
    bool Take(void* bytes, uint32_t size);

    std::unique_ptr<uint8_t[]> m_buffer;
    uint8_t* m_cursor { nullptr }; // next byte to write or read
    uint32_t m_count { 0 };
    uint32_t m_capacity { 0 };
};
