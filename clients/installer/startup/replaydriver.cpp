/*
 * Feeds recorded mouse input to the main window's mouse, or hands the mouse's state to the
 * recorder. StartFromEnvironment picks the mode once, and Pass then acts on it in each main-loop
 * pass. Without a mode, Pass changes nothing.
 */
#include "installer/startup/replaydriver.h"

#include "groundwork/core/globals.h"
#include "groundwork/gui/inputreplay.h"
#include "groundwork/gui/mouse.h"
#include "groundwork/log/log.h"

#include <cstdint>
#include <cstdlib>

static ox::log::Log const log("installer.replay");

namespace installer {

ReplayDriver::~ReplayDriver()
{
    if (m_playing || m_recording)
        InputReplay::Instance().Exit();
}

bool ReplayDriver::StartFromEnvironment()
{
    InputReplay& replay = InputReplay::Instance();
    // Playback is looked at first, so it wins when both variables are set. An empty value counts
    // as unset.
    if (char const* file = std::getenv("SETUPDESK_REPLAY"); file && *file) {
        replay.Init();
        replay.StartPlayback(file);
        m_playing = true;
        log.Info("ReplayDriver: Playing %s", file);
        return true;
    }
    if (char const* file = std::getenv("SETUPDESK_RECORD"); file && *file) {
        if (!kCanRecord) {
            log.Warning("ReplayDriver: Recording is not built into this installer; SETUPDESK_RECORD ignored");
            return false;
        }
        replay.Init();
        replay.StartRecording(file);
        m_recording = true;
        log.Info("ReplayDriver: Recording into %s", file);
        return true;
    }
    return false;
}

void ReplayDriver::Pass()
{
    if (!glb || !glb->mouse)
        return;
    CMouse* mouse = glb->mouse;
    InputReplay& replay = InputReplay::Instance();
    if (m_recording) {
        int32_t x = 0;
        int32_t y = 0;
        int8_t buttons = 0;
        int32_t wheel = 0;
        mouse->GetState(&x, &y, &buttons, &wheel);
        replay.MouseRecordCallback(x, y, buttons, wheel);
        return;
    }
    int x = 0;
    int y = 0;
    int buttons = 0;
    int wheel = 0;
    if (!m_playing || !replay.MousePlaybackCallback(x, y, buttons, wheel))
        return;
    // Nothing plays before the session's first line is due.
    if (x < 0 || y < 0 || (x == 0 && y == 0 && buttons == 0))
        return;
    // The remembered position starts at -1, -1, so the first one played is delivered as a move.
    // The move precedes the button, so a click lands at the new position.
    if (x != m_x || y != m_y) {
        m_x = x;
        m_y = y;
        mouse->OnMouseMove(x, y);
    }
    // Only bit 0, the left button, matters, and only its changes are passed on: buttons going 0,
    // 1, 3, 2 give a press at 1, nothing at 3 and a release at 2.
    bool const wasDown = (m_buttons & 1) != 0;
    bool const isDown = (buttons & 1) != 0;
    if (isDown != wasDown)
        isDown ? mouse->OnLeftButtonDown() : mouse->OnLeftButtonUp();
    m_buttons = buttons;
}

} // namespace installer
