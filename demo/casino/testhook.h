#pragma once

#include <cstdint>
#include <string>

namespace casinohost {

// The host's test hook, read from the environment at start:
//   CASINO_TEST_SHUTDOWN_FRAMES=N  N main-loop passes after the lobby is on
//                                  screen, post "Application.ShutDown";
//   CASINO_TEST_SCREENSHOT=NAME    two passes before that, post
//                                  "Didiru.SaveScreen NAME" (the business
//                                  writes "screenshots/NAME.png");
//   CASINO_TEST_RESTART=1          post "Application.Restart" in place of
//                                  the shut-down, and no screenshot.
// Without the first variable the hook does nothing. A value that is not a
// number from 1 to 100000 switches the hook off.
class TestHook {
public:
    TestHook() = default;
    TestHook(char const* frames, char const* screenshot, bool restart = false);
    // Takes CASINO_TEST_RESTART out of the environment once read, so that
    // the program started again ends by the ordinary shut-down.
    static TestHook FromEnvironment();

    [[nodiscard]] bool IsActive() const { return m_frames > 0; }
    // One main-loop pass after the lobby is shown; posts what is due.
    void Pass();

private:
    int32_t m_frames { 0 };
    int32_t m_passes { 0 };
    std::string m_screenshot;
    bool m_restart { false };
};

} // namespace casinohost
