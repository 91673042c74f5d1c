#pragma once

#include "platform/image/image.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The pixels (0xAARRGGBB) of the area (left, top, width, height) of an X
// display, shot with xwd and cut with ImageMagick's convert into the PNG
// `png`, then decoded with the platform's image decoder. Empty, with the
// reason, when a step fails. CASINO_GUI_SCREENSHOT names a file that gets a
// copy of the PNG, to look at by hand.
inline std::vector<uint32_t> ShootScreen(
    std::string const& display, std::string const& png, int left, int top, int width, int height, std::string& reason)
{
    std::string const command = "xwd -root -silent -display " + display + " | convert xwd:- -crop "
        + std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(left) + "+"
        + std::to_string(top) + " +repage " + png;
    if (std::system(command.c_str()) != 0) {
        reason = "the screenshot command failed: " + command;
        return {};
    }
    if (char const* keep = std::getenv("CASINO_GUI_SCREENSHOT"))
        if (std::system(("cp " + png + " " + keep).c_str()) != 0)
            reason = "the screenshot could not be copied to " + std::string(keep);
    std::ifstream in(png, std::ios::binary);
    std::vector<uint8_t> const bytes((std::istreambuf_iterator<char>(in)), {});
    platform::DecodedImage image;
    if (image.Decode(bytes.data(), bytes.size(), static_cast<int>(platform::ImageFormat::Png), reason)
        != platform::ImageStatus::Ok)
        return {};
    if (image.GetSize().width != width || image.GetSize().height != height) {
        reason = "the screenshot is not " + std::to_string(width) + " x " + std::to_string(height);
        return {};
    }
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    if (!image.CopyPixels(pixels.data(), reason))
        return {};
    return pixels;
}
