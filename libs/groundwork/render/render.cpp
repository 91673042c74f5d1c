/*
 * Sets up and clears the back buffer, keeps the stack of drawing layers and saves the picture to
 * disk. CreateBackBuffer comes first: it sets the sizes and both regions and puts the buffer
 * itself at the bottom of the stack, where PopRenderingLayer leaves it. Clearing marks the active
 * screen area dirty. CaptureScreen reads the back buffer alone, so pixels still held in a separate
 * layer above it do not reach the file.
 */
#include "groundwork/render/render.h"

#include "groundwork/file/file.h"
#include "groundwork/log/log.h"
#include "groundwork/render/bitmapmanager.h"
#include "platform/image/image.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

static ox::log::Log const log("render.render");

Render& Render::Instance()
{
    static Render render;
    return render;
}

Render::Render() = default;

Render::~Render() = default;

bool Render::CreateBackBuffer(int width, int height)
{
    // Validation precedes every change, so a rejected size leaves the current buffer and layers in
    // place.
    if (width < 1 || height < 1 || !IsBitmapSizeValid(width, height))
        return log.Error("Render::CreateBackBuffer: Invalid size: %d x %d", width, height);
    // The bottom layer points into the buffer that reset frees below, so the stack is emptied
    // first.
    m_layers.clear();
    m_width = width;
    m_height = height;
    m_activeWidth = width;
    m_activeHeight = height;
    m_screenState.SetActiveSize(uint32_t(width), uint32_t(height));
    m_dirty.Create(width, height);
    m_exclude.Create(width, height);
    m_backBuffer.reset(new Rgba[size_t(width) * size_t(height)]);
    Rgb black;
    // Needs the sizes and the dirty region set above, since it fills m_width x m_height pixels and
    // then invalidates.
    ClearScreen(black);
    m_layers.push_back({ m_backBuffer.get(), 0, 0, width, height });
    return true;
}

void Render::InvalidateArea(render::Rectangle<int> const& rect)
{
    m_dirty.Union(rect);
}

void Render::InvalidateScreen()
{
    InvalidateArea({ 0, 0, m_activeWidth, m_activeHeight });
}

void Render::ClearScreen(Rgb& colour)
{
    if (m_backBuffer)
        std::fill_n(m_backBuffer.get(), size_t(m_width) * size_t(m_height), Rgba(colour.r, colour.g, colour.b, 255));
    InvalidateScreen();
}

bool Render::PushRenderingLayer(RenderingLayer const& layer)
{
    if (!layer.pixels || layer.width < 1 || layer.height < 1)
        return false;
    m_layers.push_back(layer);
    return true;
}

bool Render::PopRenderingLayer()
{
    if (m_layers.size() <= 1)
        return false;
    m_layers.pop_back();
    return true;
}

namespace {

void PutLe16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

// Low half first: 800 (0x0320) becomes the bytes 20 03 00 00.
void PutLe32(std::vector<uint8_t>& out, uint32_t value)
{
    PutLe16(out, value & 0xFFFF);
    PutLe16(out, value >> 16);
}

bool HasPngExtension(std::string const& fileName)
{
    if (fileName.size() < 4)
        return false;
    std::string tail = fileName.substr(fileName.size() - 4);
    // The unsigned char parameter keeps tolower defined for bytes above 127 where char is signed.
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return tail == ".png";
}

} // namespace

bool Render::CaptureScreen(std::string const& fileName)
{
    if (!m_backBuffer)
        return log.Error("CaptureScreen: not created");
    if (HasPngExtension(fileName)) {
        std::string reason;
        if (!platform::SavePng(m_backBuffer.get(), m_width, m_height, fileName, reason))
            return log.Error("CaptureScreen: could not write file %s: %s", fileName.c_str(), reason.c_str());
        return true;
    }
    // The header declares the back buffer's real size, top-down, so that the
    // file is valid whatever the screen size; 800 x 600 is the classic file.
    std::vector<uint8_t> header;
    // 14 bytes of file header plus 40 of info header.
    header.reserve(54);
    header.push_back('B');
    header.push_back('M');
    PutLe32(header, 0); // file size
    PutLe32(header, 0); // reserved
    PutLe32(header, 54); // pixel offset
    PutLe32(header, 40);
    PutLe32(header, uint32_t(m_width));
    // A negative height declares top-down rows, matching the buffer's order, so no flipping is
    // needed; 600 is stored as 0xFFFFFDA8.
    PutLe32(header, uint32_t(-m_height));
    PutLe16(header, 1); // planes
    PutLe16(header, 32); // bits
    for (int i = 0; i < 6; ++i)
        PutLe32(header, 0); // compression, image size, resolutions, colours
    CFile file;
    if (!file.Open(fileName.c_str(), XFILE_WRITE))
        return log.Error("CaptureScreen: could not open file %s", fileName.c_str());
    uint32_t const pixelBytes = uint32_t(m_width) * uint32_t(m_height) * 4;
    // Evaluated left to right: the pixels follow only a written header, and Flush must succeed
    // before the capture counts as done.
    if (!file.Write(header.data(), uint32_t(header.size())) || !file.Write(m_backBuffer.get(), pixelBytes) || !file.Flush()) {
        file.Close();
        return log.Error("CaptureScreen: could not write file %s", fileName.c_str());
    }
    file.Close();
    return true;
}
