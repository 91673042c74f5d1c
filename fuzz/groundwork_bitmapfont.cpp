// A resource document's bitmap-font item, then a fixed text printed with it
// in every orientation and two rows.
#include "groundwork/fontsystem/bitmapfont.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/render.h"
#include "groundwork/resource/resdata.h"
#include "support/scratchfolder.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

namespace {

// A 16 x 16 picture "g.tga" in a scratch folder that becomes the current one.
bool MakePicture()
{
    fuzzsupport::EnterScratchFolder("bitmapfont");
    std::string tga(18, '\0');
    tga[2] = 2;
    tga[12] = 16;
    tga[14] = 16;
    tga[16] = 32;
    tga[17] = 0x28;
    for (int i = 0; i < 16 * 16; ++i)
        tga += std::string { char(i), char(i >> 2), char(i >> 4), char(255) };
    std::ofstream("g.tga", std::ios::binary) << tga;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool const ready = MakePicture();
    if (!ready || size > 4096)
        return 0;
    CResData resources;
    if (!resources.Import(reinterpret_cast<char const*>(data), int32_t(size)))
        return 0;
    CBitmapFont font;
    font.Create("Font", &resources, 0);
    Bitmap* target = BitmapManager::Instance().Create(64, 40);
    char text[] = "aA 0123\nxyz\n\xff\x80?";
    for (uint32_t orientation : { 0u, 1u, 2u }) {
        font.SetPrintOrientation(orientation);
        for (uint32_t row : { 0u, 1u }) {
            POINT at { -5, 3 };
            font.Print(target, &at, 50, 2, text, row);
        }
    }
    BitmapManager::Instance().Destroy(target);
    return 0;
}
