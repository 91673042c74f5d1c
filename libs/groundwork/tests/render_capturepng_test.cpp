// Screen captures named ".png" are PNG files of the back buffer, opaque
// whatever the buffer's alpha bytes hold; other names stay BMP.
#include "groundwork/log/capturesink.h"
#include "groundwork/render/render.h"
#include "groundwork/testing/scratchfolder.h"
#include "platform/image/image.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

TEST(ScreenCapture, APngNameWritesAnOpaquePngOfTheBackBuffer)
{
    Render& render = Render::Instance();
    ASSERT_TRUE(render.CreateBackBuffer(64, 48));
    render.GetBackBuffer()[0] = Rgba(10, 20, 30, 0);
    render.GetBackBuffer()[64 * 48 - 1] = Rgba(200, 100, 50, 128);
    ScratchFolder folder;
    // The upper-case name checks that the extension is matched without regard to case.
    for (char const* name : { "shot.png", "SHOT.PNG" }) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(render.CaptureScreen(folder / name));
        std::ifstream in(folder / name, std::ios::binary);
        // The extra parentheses keep this line from being parsed as a function declaration; the
        // empty braces stand for the end-of-stream iterator.
        std::vector<uint8_t> const bytes((std::istreambuf_iterator<char>(in)), {});
        platform::DecodedImage image;
        std::string reason;
        ASSERT_EQ(image.Decode(bytes.data(), bytes.size(), static_cast<int>(platform::ImageFormat::Png), reason),
            platform::ImageStatus::Ok)
            << reason;
        ASSERT_EQ(image.GetSize().width, 64);
        ASSERT_EQ(image.GetSize().height, 48);
        std::vector<uint32_t> pixels(64 * 48);
        ASSERT_TRUE(image.CopyPixels(pixels.data(), reason));
        // Decoded words hold alpha, red, green and blue from the top byte down: 10, 20, 30 is 0A
        // 14 1E, and the alpha of 0 stored above has become FF.
        EXPECT_EQ(pixels.front(), 0xFF0A141Eu);
        EXPECT_EQ(pixels.back(), 0xFFC86432u);
    }
    ASSERT_TRUE(render.CaptureScreen(folder / "shot.bmp"));
    EXPECT_EQ(ScratchFolder::Read(folder / "shot.bmp").substr(0, 2), "BM");

    ox::log::CaptureSink log;
    // The subfolder does not exist and the capture does not create it, so the write fails and is
    // logged. The sink has to be in place before the call to see the message.
    EXPECT_FALSE(render.CaptureScreen(folder / "missing/shot.png"));
    EXPECT_TRUE(log.Contains("CaptureScreen: could not write file"));
    render.Exit();
}
