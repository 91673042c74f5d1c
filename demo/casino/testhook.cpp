/*
 * Counts main-loop passes and sends the screenshot request and the ending message when their pass
 * comes. Without a valid frame count the hook stays inactive and Pass does nothing.
 */
#include "testhook.h"

#include "groundwork/msgcoord/messagecoordinator.h"
#include "hubframe/business/casinobusinessmessages.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace casinohost {

TestHook::TestHook(char const* frames, char const* screenshot, bool restart)
    : m_restart(restart)
{
    if (!frames || !*frames)
        return;
    char* end = nullptr;
    long long const value = std::strtoll(frames, &end, 10);
    // "25x" leaves end at the "x" and is refused; an overflowing number is clamped by strtoll and
    // fails the range.
    if (*end == '\0' && value >= 1 && value <= 100000)
        m_frames = int32_t(value);
    if (screenshot)
        m_screenshot = screenshot;
}

TestHook TestHook::FromEnvironment()
{
    char const* const restart = std::getenv("CASINO_TEST_RESTART");
    bool const again = restart && std::string(restart) == "1";
    ::unsetenv("CASINO_TEST_RESTART");
    return TestHook(std::getenv("CASINO_TEST_SHUTDOWN_FRAMES"), std::getenv("CASINO_TEST_SCREENSHOT"), again);
}

void TestHook::Pass()
{
    if (!IsActive())
        return;
    ++m_passes;
    auto& bus = msgcoord::Coordinator::Instance();
    // With 25 frames the screenshot is due at pass 23; with 3 or fewer at pass 1, so with 1 it is
    // queued just ahead of the shut-down.
    if (!m_restart && !m_screenshot.empty() && m_passes == std::max(1, m_frames - 2)) {
        msgcoord::Message message(hubframe::messages::kDidiruSaveScreen);
        message.AddArgument(m_screenshot);
        bus.SendAsync(std::move(message));
    }
    if (m_passes == m_frames)
        bus.SendAsync(msgcoord::Message(
            m_restart ? hubframe::messages::kApplicationRestart : hubframe::messages::kApplicationShutDown));
}

} // namespace casinohost
