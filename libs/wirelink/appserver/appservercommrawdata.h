#pragma once

#include <cstdint>

// One part of an application-server message: bytes with a size that are
// either owned (a new[] block freed with the part) or only referred to
// (memory of the caller that must outlive the part). A part with no bytes
// falls back to its default, which is never owned.
class CommDataPart {
public:
    explicit CommDataPart(char const* defaultData = nullptr, uint32_t defaultSize = 0)
        : m_default(defaultData)
        , m_defaultSize(defaultSize)
        , m_data(defaultData)
        , m_size(defaultSize)
    {
    }
    CommDataPart(CommDataPart const&) = delete;
    CommDataPart& operator=(CommDataPart const&) = delete;
    ~CommDataPart() { Free(); }

    // Drops the current bytes (freeing them when owned) and refers to, or
    // takes ownership of, the given ones; null data restores the default.
    void Set(char const* data, uint32_t size, bool owned);
    // An owned copy of the other part's bytes, plus one zero byte behind them
    // when `terminate` is set (texts); the default when the other has none.
    void CopyFrom(CommDataPart const& other, bool terminate);
    // Takes over the other part's bytes if it owns them, which returns the
    // other part to its default; a part that is only referred to stays.
    void MoveFrom(CommDataPart& other);
    void Free() { Set(nullptr, 0, false); }

    char const* Data() const { return m_data; }
    uint32_t Size() const { return m_size; }
    bool Owned() const { return m_owned; }
    bool IsDefault() const { return m_data == m_default && !m_owned; }

private:
    char const* m_default;
    uint32_t m_defaultSize;
    char const* m_data;
    uint32_t m_size;
    bool m_owned { false };
};

// The optional raw (binary) tail of an application-server message.
class CAppServerCommRawData {
public:
    CAppServerCommRawData() = default;
    CAppServerCommRawData(CAppServerCommRawData const& other);
    CAppServerCommRawData& operator=(CAppServerCommRawData const& other);
    virtual ~CAppServerCommRawData() = default;

    // Owned bytes must come from new[].
    void SetRaw(uint8_t const* data, uint32_t size, bool owned);
    void GetRaw(uint8_t const*& data, uint32_t& size) const;
    bool HasRaw() const { return m_raw.Data() && m_raw.Size() != 0; }
    void FreeRaw() { m_raw.Free(); }

protected:
    CommDataPart m_raw;
};
