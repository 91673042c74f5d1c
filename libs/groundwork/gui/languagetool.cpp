#include "groundwork/gui/languagetool.h"

#include "groundwork/core/globals.h"
#include "groundwork/debug/debugoptions.h"
#include "groundwork/fontsystem/textoverlay.h"
#include "groundwork/fontsystem/truetypefont.h"
#include "groundwork/gui/mouse.h"
#include "groundwork/gui/windowbase.h"
#include "groundwork/log/log.h"
#include "groundwork/msgcoord/subscriptionhookup.h"
#include "groundwork/render/bitmap.h"
#include "groundwork/render/bitmapmanager.h"
#include "groundwork/render/render.h"
#include "groundwork/resource/resdata.h"
#include "platform/file/filesystem.h"
#include "platform/file/fonts.h"
#include "platform/image/image.h"
#include "platform/process/shell.h"
#include "platform/system/calendar.h"
#include "platform/window/windowsurface.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <strings.h>

namespace {

ox::log::Log const log("gui.languagetool");

constexpr char const* kClassName = "NavigationDialog";
constexpr char const* kTitle = "Didiru Language Tool Dialog";
constexpr char const* kResourceFile = ".\\xrs\\languagetool.xrs";
constexpr int kToolWidth = 220;
constexpr int kToolHeight = 160;

bool (*s_opener)(std::string const& path) = nullptr;

// With no system colour chooser, "Change frame color" steps through these.
TRGBA const kPalette[8] = { { 255, 255, 255, 255 }, { 255, 0, 0, 255 }, { 0, 255, 0, 255 }, { 0, 0, 255, 255 },
    { 255, 255, 0, 255 }, { 0, 255, 255, 255 }, { 255, 0, 255, 255 }, { 0, 0, 0, 255 } };

struct ToolButton {
    char const* text;
    int32_t id;
    bool check;
    render::Rectangle<int> rect;
};
ToolButton const kButtons[5] = {
    { "Screenshots", LanguageTool::kScreenshots, false, { 5, 5, 200, 25 } },
    { "Show frames", LanguageTool::kShowFrames, true, { 5, 35, 200, 20 } },
    { "Bold frames", LanguageTool::kBoldFrames, true, { 5, 55, 200, 20 } },
    { "Font-variable frame color", LanguageTool::kFontVariable, true, { 5, 70, 250, 25 } },
    { "Change frame color", LanguageTool::kChangeColour, false, { 5, 95, 200, 25 } },
};

bool ParseOption(LanguageTool* tool, char const* key, char const* value) { return tool->ParseDebugOptions(key, value); }
bool HookIsDialogShow() { return LanguageTool::IsDialogShowing(); }
void HookDrawBoundingRect(Bitmap* target, int16_t w, int16_t h, CFont* font)
{
    if (LanguageTool* tool = LanguageTool::Get())
        tool->DrawBoundingRect(target, w, h, font);
}

std::string TwoDigits(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

} // namespace

LanguageTool::LanguageTool()
    : m_dialogOption(xGetDebugOptionShowTextFrames())
{
}

LanguageTool::~LanguageTool()
{
    m_hookup.reset();
    if (m_window && platform::IsWindow(m_window))
        platform::DestroyWindow(m_window);
    if (m_created)
        platform::UnregisterWindowClass(kClassName);
}

void LanguageTool::JoinGlobals()
{
    SetDebugOptionsOverlayParser(&ParseOption);
    TextOverlayHooks hooks;
    hooks.isDialogShow = &HookIsDialogShow;
    hooks.drawBoundingRect = &HookDrawBoundingRect;
    SetTextOverlayHooks(hooks);
}

void LanguageTool::LeaveGlobals()
{
    SetDebugOptionsOverlayParser(nullptr);
    SetTextOverlayHooks({});
}

bool LanguageTool::ParseDebugOptions(char const* key, char const* value)
{
    if (!key || ::strcasecmp(key, "showtextframes") != 0)
        return false;
    m_dialogOption = value && ::strcasecmp(value, "yes") == 0;
    return true;
}

LanguageTool* LanguageTool::Get() { return glb ? glb->languageTool : nullptr; }

bool LanguageTool::IsDialogShowing()
{
    LanguageTool const* tool = Get();
    return tool && tool->IsDialogShow();
}

void LanguageTool::CheckTextField(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (LanguageTool* tool = Get())
        tool->CheckTextFieldIntersect(x, y, w, h);
}

void LanguageTool::SetOpenerForTesting(bool (*opener)(std::string const& path)) { s_opener = opener; }

void LanguageTool::SetFrameColors(std::vector<TRGBA> const& colours)
{
    m_frameColours = colours.empty() ? std::vector<TRGBA> { TRGBA(255, 255, 255, 255) } : colours;
}

render::Rectangle<int> LanguageTool::ButtonRect(int32_t id)
{
    for (ToolButton const& button : kButtons)
        if (button.id == id)
            return button.rect;
    return {};
}

bool LanguageTool::ReadColours()
{
    CResData resources;
    if (!resources.Load(kResourceFile))
        return false;
    if (resources.EnterChunk("Data", false)) {
        resources.FirstItem();
        if (resources.FindItem("HighlightColor"))
            resources.GetColor(0, &m_highlight);
        std::vector<TRGBA> colours;
        resources.FirstItem();
        if (resources.FindSubChunk("FrameColors") && resources.EnterChunk()) {
            for (bool more = resources.FirstItem() != 0; more; more = resources.NextItem(0) != 0) {
                char const* keyword = resources.GetKeyword();
                TRGBA colour;
                if (keyword && ::strcasecmp(keyword, "c") == 0 && resources.GetColor(0, &colour))
                    colours.push_back(colour);
            }
        }
        SetFrameColors(colours);
    }
    return true;
}

void LanguageTool::Create()
{
    if (!m_dialogOption || m_created)
        return;
    // The overlay stays off without its colours.
    if (!ReadColours())
        return;
    if (!platform::IsWindowClassRegistered(kClassName)
        && platform::RegisterWindowClass(kClassName, &ToolProcedure) == 0)
        return;
    m_window = platform::CreateWindow(kClassName, kTitle, 0, 0, kToolWidth, kToolHeight);
    if (!m_window) {
        platform::UnregisterWindowClass(kClassName);
        return;
    }
    std::string const fontPath = platform::FindSystemFont("DejaVuSans.ttf");
    if (!fontPath.empty()) {
        auto font = std::make_unique<TrueTypeFont>(12);
        if (font->Load(fontPath.c_str(), 0) == 1)
            m_font = std::move(font);
    }
    platform::ShowWindow(m_window, platform::SW_SHOW);
    m_created = true;
    Paint();
    m_hookup = std::make_unique<msgcoord::SubscriptionHookup<LanguageTool>>(this);
    m_hookup->SubscribeMessage("LanguageTool.Screenshots", &LanguageTool::OnScreenshots);
}

intptr_t LanguageTool::ToolProcedure(platform::WindowHandle window, uint32_t number, uintptr_t wParam, intptr_t lParam)
{
    LanguageTool* tool = Get();
    if (!tool || tool->m_window != window)
        return platform::DefaultWindowProcedure(window, number, wParam, lParam);
    if (number == platform::WM_LBUTTONUP) {
        int const x = platform::PointParamX(lParam);
        int const y = platform::PointParamY(lParam);
        // Later buttons overlap earlier ones by a few pixels; the last wins, as on screen.
        int32_t hit = -1;
        for (ToolButton const& button : kButtons)
            if (button.rect.Contains(x, y))
                hit = button.id;
        if (hit >= 0)
            tool->OnCommand(hit);
        return 0;
    }
    if (number == platform::WM_PAINT) {
        tool->Paint();
        return 0;
    }
    return platform::DefaultWindowProcedure(window, number, wParam, lParam);
}

void LanguageTool::Paint()
{
    if (!m_window)
        return;
    platform::SurfaceView view;
    if (!platform::GetWindowSurface(m_window, view) || view.bytesPerPixel != 4)
        return;
    Bitmap* canvas = BitmapManager::Instance().Create(view.width, view.height);
    if (!canvas)
        return;
    canvas->FillRect({ 0, 0, view.width, view.height }, Rgba(240, 240, 240, 255));
    for (ToolButton const& button : kButtons) {
        bool ticked = (button.id == kShowFrames && m_showFrames) || (button.id == kBoldFrames && m_thickness == 2)
            || (button.id == kFontVariable && m_fontVariable);
        render::Rectangle<int> box = button.rect;
        if (button.check) {
            box = { button.rect.x, button.rect.y + 3, 13, 13 };
            canvas->FillRect(box, Rgba(96, 96, 96, 255));
            canvas->FillRect(
                { box.x + 1, box.y + 1, 11, 11 }, ticked ? Rgba(40, 40, 40, 255) : Rgba(255, 255, 255, 255));
        } else {
            canvas->FillRect(box, Rgba(96, 96, 96, 255));
            canvas->FillRect({ box.x + 1, box.y + 1, box.width - 2, box.height - 2 }, Rgba(225, 225, 225, 255));
        }
        if (m_font) {
            TRGBA black(0, 0, 0, 255);
            int const textX = button.check ? button.rect.x + 18 : button.rect.x;
            int const flags = button.check ? 4 | 1 : 2 | 4 | 1;
            m_font->Text(canvas, button.text, static_cast<int16_t>(textX), static_cast<int16_t>(button.rect.y),
                static_cast<int16_t>(button.check ? button.rect.width - 18 : button.rect.width),
                static_cast<int16_t>(button.rect.height), &black, nullptr, flags);
        }
    }
    Rgba const* pixels = canvas->GetImage();
    for (int y = 0; y < view.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(view.pixels + static_cast<ptrdiff_t>(y) * view.pitch);
        for (int x = 0; x < view.width; ++x)
            row[x] = pixels[y * view.width + x].ToWord() & 0x00FFFFFFu;
    }
    BitmapManager::Instance().Destroy(canvas);
    platform::InvalidateWindow(m_window);
    int count = 0;
    platform::BeginPaint(m_window, count);
    platform::EndPaint(m_window);
}

void LanguageTool::Refresh()
{
    Render& render = Render::Instance();
    render.GetClipRegion().Unlock();
    render.GetClipRegion().Clear();
    render.InvalidateScreen();
    Paint();
}

void LanguageTool::OnCommand(int32_t id)
{
    switch (id) {
    case kScreenshots:
        m_screenshots = true;
        return;
    case kChangeColour:
        m_paletteIndex = (m_paletteIndex + 1) % 8;
        m_frameColour = kPalette[m_paletteIndex];
        break;
    case kShowFrames:
        m_showFrames = !m_showFrames;
        break;
    case kFontVariable:
        m_fontVariable = !m_fontVariable;
        break;
    case kBoldFrames:
        m_thickness = m_thickness == 2 ? 1 : 2;
        break;
    default:
        return;
    }
    Refresh();
}

void LanguageTool::OnScreenshots(msgcoord::Message const&) { m_screenshots = true; }

bool LanguageTool::RedrawScreen()
{
    if (!m_created || !m_showFrames)
        return false;
    int32_t x = 0;
    int32_t y = 0;
    if (glb && glb->mouse)
        glb->mouse->GetPosition(x, y);
    Render& render = Render::Instance();
    if (x == m_lastX && y == m_lastY && !render.IsInvalidated())
        return false;
    render.GetClipRegion().Unlock();
    render.GetClipRegion().Clear();
    render.InvalidateScreen();
    m_fonts.clear();
    m_lastX = x;
    m_lastY = y;
    return true;
}

void LanguageTool::ClearTextFrames()
{
    if (m_created && m_showFrames)
        m_highlights.clear();
}

void LanguageTool::CheckTextFieldIntersect(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!m_created || !m_showFrames || !glb || !glb->mouse)
        return;
    int32_t mx = 0;
    int32_t my = 0;
    glb->mouse->GetPosition(mx, my);
    if (x <= mx && mx <= x + w && y <= my && my <= y + h)
        m_highlights.push_back({ x, y, w, h });
}

void LanguageTool::DrawHighlight()
{
    if (!m_created || !m_showFrames)
        return;
    Rgba const colour(m_highlight.r, m_highlight.g, m_highlight.b, m_highlight.a);
    for (auto const& rect : m_highlights)
        Render::Instance().FrameRect(rect.x, rect.y, rect.width, rect.height, colour, 2);
}

void LanguageTool::DrawBoundingRect(Bitmap* text, int16_t w, int16_t h, CFont* font)
{
    if (!m_created || !m_showFrames || !text || !text->GetImage())
        return;
    auto found = m_fonts.find(font);
    if (found == m_fonts.end())
        found = m_fonts.emplace(font, 0).first;
    size_t const index = static_cast<size_t>(std::distance(m_fonts.begin(), found));
    TRGBA colour = m_frameColour;
    if (m_fontVariable)
        colour = index < m_frameColours.size() ? m_frameColours[index] : m_frameColours.front();
    Rgba const pixel(colour.r, colour.g, colour.b, colour.a);
    // The frame stays inside the bitmap whatever size the text claims.
    int const width = std::min<int>(w, text->GetWidth());
    int const height = std::min<int>(h, text->GetHeight());
    int const t = m_thickness;
    text->FillRect({ 0, 0, width, std::min(t, height) }, pixel);
    text->FillRect({ 0, std::max(0, height - t), width, std::min(t, height) }, pixel);
    text->FillRect({ 0, 0, std::min(t, width), height }, pixel);
    text->FillRect({ std::max(0, width - t), 0, std::min(t, width), height }, pixel);
}

std::string LanguageTool::FileNamePart(std::string const& text)
{
    std::string out = text;
    for (char& c : out)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_')
            c = '_';
    return out;
}

std::string LanguageTool::EscapeHtml(std::string const& text)
{
    std::string out;
    for (char const c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

void LanguageTool::SaveToScreenToFile(std::vector<CWindowBase*> const& windows)
{
    if (!m_created || !m_screenshots)
        return;
    m_screenshots = false;
    platform::CalendarTime const now = platform::LocalCalendar(platform::CurrentSeconds());
    std::string const stamp = std::to_string(now.year) + TwoDigits(now.month) + TwoDigits(now.day) + "_"
        + TwoDigits(now.hour) + TwoDigits(now.minute) + TwoDigits(now.second);
    std::string const folder = "imgs_" + stamp + "/";
    if (!platform::FolderExists(folder) && !platform::CreateFolder(folder)) {
        log.Error("LanguageTool::SaveToScreenToFile: Unable to create folder: %s", folder.c_str());
        return;
    }
    std::string const indexPath = folder + "index_" + stamp + ".html";
    std::ofstream index(indexPath, std::ios::binary);
    if (!index)
        log.Error("LanguageTool::SaveToScreenToFile: Unable to write index: %s", indexPath.c_str());
    index << "<html><body>\n";
    Render& render = Render::Instance();
    int const width = render.GetWidthOld();
    int const height = render.GetHeightOld();
    size_t n = 0;
    for (size_t i = windows.size(); i-- > 0; ++n) {
        CWindowBase* window = windows[i];
        if (!window)
            continue;
        render.GetClipRegion().Unlock();
        render.GetClipRegion().Clear();
        render.InvalidateScreen();
        render.FillRect(0, 0, width, height, Rgba(0, 255, 0, 255));
        m_fonts.clear();
        CTooltip* none = nullptr;
        window->Draw(none);
        std::string const name = std::to_string(n) + "_" + FileNamePart(window->GetResID()) + "_" + stamp;
        std::string reason;
        if (!render.GetBackBuffer()
            || !platform::SaveJpeg(render.GetBackBuffer(), width, height, 85, folder + name + ".jpg", reason))
            log.Error("LanguageTool::SaveToScreenToFile: Unable to write %s.jpg: %s", name.c_str(), reason.c_str());
        index << "<br><img src=\"" << EscapeHtml(name) << ".jpg\"/> \n";
        index << "<br><b> Image : " << EscapeHtml(name) << "</b>\n";
        index << "<br><b> File : " << EscapeHtml(window->GetFileName()) << "\n";
    }
    index << "</body></html>";
    index.close();
    bool const opened = s_opener ? s_opener(indexPath) : platform::OpenUrl(indexPath);
    if (!opened)
        log.Error("LanguageTool::SaveToScreenToFile: Unable to open the index: %s: %s", indexPath.c_str(),
            s_opener ? "the test's opener refused it" : platform::OpenUrlFailure(errno).c_str());
    render.GetClipRegion().Clear();
    render.InvalidateScreen();
}
