#pragma once

#include "groundwork/render/rgba.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

// Whether ImageMagick's convert, which the tests make their pictures with, is here.
inline bool HaveConvert() { return std::system("command -v convert >/dev/null 2>&1") == 0; }

// A PNG of width x height pixels made by ImageMagick from raw RGBA bytes;
// empty when that fails.
inline std::string Png(int width, int height, std::function<Rgba(int x, int y)> const& pixel)
{
    std::string raw;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            Rgba const p = pixel(x, y);
            raw += { char(p.r), char(p.g), char(p.b), char(p.a) };
        }
    std::string folder = (std::filesystem::temp_directory_path() / "png-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        return {};
    std::ofstream(folder + "/in.raw", std::ios::binary) << raw;
    std::string const command = "convert -size " + std::to_string(width) + "x" + std::to_string(height)
        + " -depth 8 rgba:" + folder + "/in.raw png:" + folder + "/out.png";
    std::string png;
    if (std::system(command.c_str()) == 0) {
        std::ifstream in(folder + "/out.png", std::ios::binary);
        png.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::remove_all(folder);
    return png;
}
