#pragma once

#include <string>

namespace installer {

// Plays a recorded input session into the installer, or records one: the
// keyboard takes its part from the input replay itself; the mouse's part is
// the host's, handed to the main window's mouse once per main-loop pass.
// Started by the environment: SETUPDESK_REPLAY names a session to play,
// SETUPDESK_RECORD a file to record into. Recording is built in only with
// the build option SETUPDESK_INPUT_RECORDER (for making test sessions): a
// released installer must not write what a player types to a file that any
// caller of the program can name. What goes into a password field is never
// recorded either way.
class ReplayDriver {
public:
#ifdef SETUPDESK_INPUT_RECORDER
    static constexpr bool kCanRecord = true;
#else
    static constexpr bool kCanRecord = false;
#endif

    ReplayDriver() = default;
    ~ReplayDriver();
    ReplayDriver(ReplayDriver const&) = delete;
    ReplayDriver& operator=(ReplayDriver const&) = delete;

    // Starts what the environment asks for; false when it asks for nothing.
    bool StartFromEnvironment();
    void Pass();

private:
    bool m_playing { false };
    bool m_recording { false };
    int m_x { -1 };
    int m_y { -1 };
    int m_buttons { 0 };
};

} // namespace installer
