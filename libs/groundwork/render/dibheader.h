#pragma once

#include <cstdint>

// The headers of a device-independent bitmap, laid out as in the file
// format (little-endian, packed).
#pragma pack(push, 1)
struct BITMAPCOREHEADER {
    uint32_t size; // 12
    uint16_t width;
    uint16_t height;
    uint16_t planes;
    uint16_t bitCount;
};

struct BITMAPINFOHEADER {
    uint32_t size; // 40
    int32_t width;
    int32_t height; // negative: rows top-down
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t sizeImage;
    int32_t xPelsPerMeter;
    int32_t yPelsPerMeter;
    uint32_t colorsUsed;
    uint32_t colorsImportant;
};

// One colour-table entry: blue, green, red, reserved.
struct RGBQUAD {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t reserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER header;
    RGBQUAD colors[1];
};
#pragma pack(pop)

static_assert(sizeof(BITMAPCOREHEADER) == 12);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
