/*
 * Drives the controls of one seat from a shared avatar sheet. Init takes the controls and reads
 * the sheet's name and column count from the configuration; SetIcon cuts one avatar into a bitmap
 * of its own and gives that to the icon canvas. SetIcon also records the mode and the secondary
 * mark, which SetPlayMode uses later to decide on the status control. Bubbles depend on a value
 * per seat and on one switch shared by all seats.
 */
#include "common/widgets/playericon.h"

#include "groundwork/gui/canvas.h"
#include "groundwork/gui/guivocabulary.h"
#include "groundwork/gui/windowbase.h"
#include "groundwork/log/log.h"
#include "groundwork/render/bitmap.h"
#include "groundwork/render/render.h"
#include "groundwork/resource/resdata.h"

#include <string>

static ox::log::Log const log("game.general.playericon");

namespace {

char const kConfigFile[] = "xrs/config_common_main.xrs";

// A hidden control draws nothing, so the screen under it is redrawn by area.
void InvalidateArea(CControlBase const* control)
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    control->GetPos(x, y);
    control->GetSize(w, h);
    // The control's position counts from its window, so the window's is added: (10, 20) in a
    // window at (100, 50) gives (110, 70).
    if (CWindowBase const* window = control->GetParentWindow()) {
        int32_t wx = 0;
        int32_t wy = 0;
        window->GetPos(wx, wy);
        x += wx;
        y += wy;
    }
    Render::Instance().InvalidateArea(x, y, w, h);
}

void SetStateIfDifferent(CControlBase* control, int32_t state)
{
    if (control->GetState() != state)
        control->SetState(state);
}

} // namespace

int CPlayerIcon::m_bGlobalShowBubbles = 1;

CPlayerIcon::CPlayerIcon() { m_bGlobalShowBubbles = 1; }

CPlayerIcon::~CPlayerIcon() { DetachIcon(); }

void CPlayerIcon::DetachIcon()
{
    // The canvas must not go on showing a bitmap that goes now.
    if (auto* canvas = dynamic_cast<Canvas*>(m_icon); canvas && m_iconBitmap && canvas->GetBitmap() == m_iconBitmap.get())
        canvas->SetBitmap(nullptr);
}

int CPlayerIcon::Init(CControlBase* bubble, CControlBase* icon, CControlBase* second, CControlBase* name,
    CControlBase* status, CControlBase* join, int showStatus)
{
    // Must run before m_iconBitmap is freed and m_icon is replaced, as it needs both to find the
    // old canvas and see whether it still shows our bitmap.
    DetachIcon();
    m_iconBitmap.reset();
    m_avatars.reset();
    m_avatarCount = 0;
    m_avatarWidth = 0;
    m_avatarHeight = 0;
    m_bubble = bubble;
    m_icon = icon;
    m_second = second;
    m_name = name;
    m_status = status;
    m_join = join;
    m_showStatus = showStatus;

    CResData config;
    if (!config.Load(kConfigFile) || !config.EnterChunk("Config", false))
        return log.Error("CPlayerIcon::Init: Failed to load (%s)", kConfigFile);
    config.FirstItem();
    int32_t count = 0;
    if (!config.FindItem("AVATAR_COUNT") || !config.GetLong(0, &count))
        return log.Error("CPlayerIcon::Init: Unable to retrieve item(%s)", "AVATAR_COUNT");
    // The avatar width divides by the count.
    if (count < 1)
        return log.Error("CPlayerIcon::Init: AVATAR_COUNT %d in %s is no count of pictures", count, kConfigFile);
    config.FirstItem();
    std::string file;
    // A missing file name is logged but does not fail Init; the avatar size then stays 0 and
    // SetIcon refuses to draw.
    if (config.FindItem("AVATAR_FILENAME") && config.GetString(0))
        file = config.GetString(0);
    else
        log.Error("CPlayerIcon::Init: Unable to retrieve item(%s)", "AVATAR_FILENAME");
    m_avatarCount = count;
    if (!file.empty())
        m_avatars.reset(BitmapManager::Instance().LoadShared(file));
    if (m_avatars) {
        // The sheet holds two rows of count pictures: 400 x 100 with a count of 8 gives avatars of
        // 50 x 50.
        m_avatarHeight = m_avatars->GetHeight() / 2;
        m_avatarWidth = m_avatars->GetWidth() / count;
    }
    return 1;
}

int CPlayerIcon::SetIcon(uint32_t flags, uint32_t icon, int mode)
{
    m_lastMode = mode;
    auto* canvas = dynamic_cast<Canvas*>(m_icon);
    if (!canvas)
        return log.Error("CPlayerIcon::SetIcon: No icon control.");
    if (!m_avatars)
        return log.Error("CPlayerIcon::SetIcon: No icon pictures.");
    // Bit 4 is kept apart as the secondary mark: flags 5 are stored as 1, with m_secondary set.
    m_iconFlags = flags & ~4u;
    m_secondary = (flags & 4u) ? 1 : 0;
    m_iconNumber = icon;

    // Pictures past the first row's count are in the second row.
    uint32_t const count = uint32_t(m_avatarCount);
    // With a count of 8 and a width of 50, icon 10 is column 2 of the second row, so sx is 100.
    // The 64 bits hold the product even for very large icon numbers, and sx is narrowed only after
    // the test against the sheet's width.
    int64_t const column = icon < count ? icon : int64_t(icon) - count;
    int64_t const sx = int64_t(m_avatarWidth) * column;
    int const sy = icon < count ? 0 : m_avatarHeight;
    int32_t w = 0;
    int32_t h = 0;
    canvas->GetSize(w, h);
    ManagedBitmap picture(BitmapManager::Instance().Create(w, h));
    if (!picture)
        return log.Error("CPlayerIcon::SetIcon: Unable to make a picture of %d x %d", w, h);
    // A column past the picture's edge leaves the icon empty.
    if (sx <= m_avatars->GetWidth())
        Render::Instance().Copy(m_avatars.get(), picture.get(), (w - m_avatarWidth) / 2, h - m_avatarHeight, int(sx),
            sy, m_avatarWidth, m_avatarHeight);

    if (m_secondary) {
        // Lowers each pixel's alpha by 127 and stops at 0: 255 becomes 128, 100 becomes 0. This
        // changes the seat's own copy, not the shared sheet.
        Rgba* pixel = picture->GetImage();
        for (Rgba* end = pixel + size_t(w) * size_t(h); pixel != end; ++pixel)
            pixel->a = pixel->a < 127 ? 0 : uint8_t(pixel->a - 127);
    }
    // The status control is hidden for a secondary seat, and also when m_showStatus is 0 and the
    // mode is not 0. This code never shows it; SetPlayMode does that.
    if (!((m_showStatus || mode == 0) && !m_secondary) && m_status)
        SetStateIfDifferent(m_status, XGUI_HIDDEN);
    // The canvas gets the new picture before the move below frees the old one, so it does not
    // point at a freed bitmap in between.
    canvas->SetBitmap(picture.get());
    m_iconBitmap = std::move(picture);
    canvas->Invalidate();
    return 1;
}

int CPlayerIcon::SetPlayMode(int32_t mode)
{
    if (!m_icon || !m_second || !m_name || !m_status)
        return log.Error("CPlayerIcon::SetPlayMode: Missing ctrl.");
    if (mode < 0)
        return 1;
    int32_t const state = mode > 0 ? XGUI_RELEASED : XGUI_HIDDEN;
    for (CControlBase* control : { m_status, m_icon, m_second, m_name })
        SetStateIfDifferent(control, state);
    // The loop above has just shown the status control along with the others, so the rule of
    // SetIcon is applied again, with the mode of its last call.
    if ((!m_showStatus && m_lastMode != 0) || m_secondary)
        SetStateIfDifferent(m_status, XGUI_HIDDEN);
    InvalidateArea(m_icon);
    InvalidateArea(m_second);
    return 1;
}

int CPlayerIcon::ShowBubble(int value)
{
    if (!m_bubble)
        return log.Error("CPlayerIcon::SetBubble: No control assigned.");
    // A negative value leaves the bubble as it is.
    if (value > 0) {
        SetStateIfDifferent(m_bubble, XGUI_RELEASED);
    } else if (value == 0) {
        SetStateIfDifferent(m_bubble, XGUI_HIDDEN);
        InvalidateArea(m_bubble);
    }
    return 1;
}

int CPlayerIcon::SetBubble(int value)
{
    // Kept even while bubbles are switched off, so that UpdateBubbleFromGlobal can bring the
    // bubble back. Changing the switch alone redraws nothing; each seat needs that call.
    m_bubbleValue = value;
    return m_bGlobalShowBubbles ? ShowBubble(value) : 1;
}

void CPlayerIcon::UpdateBubbleFromGlobal() { ShowBubble(m_bGlobalShowBubbles ? m_bubbleValue : 0); }

int CPlayerIcon::ShowJoinButton(int)
{
    if (!m_join)
        return log.Error("CPlayerIcon::ShowJoinButton: No ctl.");
    SetStateIfDifferent(m_join, XGUI_RELEASED);
    return 1;
}

int CPlayerIcon::HideJoinButton()
{
    if (!m_join)
        return log.Error("CPlayerIcon::HideJoinButton: No ctl.");
    SetStateIfDifferent(m_join, XGUI_HIDDEN);
    InvalidateArea(m_join);
    return 1;
}

void CPlayerIcon::SetJoinButton(CControlBase* join)
{
    if (join)
        m_join = join;
}

void CPlayerIcon::SetName(char const* name)
{
    if (m_name && name)
        m_name->SetText(name);
}
