#pragma once

#include "groundwork/render/dibheader.h"

#include <cstdint>
#include <memory>

// A copy of a device-independent bitmap's header and colour table beside a
// pointer to its pixel bits (not owned).
class CDib {
public:
    static constexpr int kInfoSize = 40 + 256 * 4;

    CDib() = default;
    ~CDib() { Exit(); }
    CDib(CDib const&) = delete;
    CDib& operator=(CDib const&) = delete;

    // Copies the header and its colour entries; 0 for a null header or one
    // with more than 256 colour entries (which would not fit the copy).
    int Create(BITMAPINFO const* info, unsigned char* bits);
    // Creates nothing; 1.
    int Create(int width, int height, int bitCount);

    [[nodiscard]] int32_t GetWidth() const;
    [[nodiscard]] int32_t GetHeight() const;
    // The colour table inside the copied header, or null before Create.
    [[nodiscard]] RGBQUAD const* GetColTabAddress() const;
    [[nodiscard]] int GetNumColorEntries() const;
    [[nodiscard]] unsigned char* GetBits() const { return m_bits; }
    [[nodiscard]] char const* GetLastError() const { return m_lastError; }

    void Exit();

    // The number of colour-table entries a header announces: by bit count
    // (1: 2, 4: 16, 8: 256, else 0), replaced by a nonzero colours-used field
    // of a Windows header.
    [[nodiscard]] static uint32_t NumColorEntries(BITMAPINFO const* info);

private:
    std::unique_ptr<uint8_t[]> m_info;
    unsigned char* m_bits { nullptr };
    bool m_ownsBits { false };
    char const* m_lastError { "" };
};
