#pragma once

#include "groundwork/core/tick.h"
#include "groundwork/gui/keyboardevent.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

// One line of an input file, read: "M:time x,y,buttons,wheel",
// "K:time state,special,character,key" or "S:time key,pressed".
struct ReplayLine {
    enum Kind { Mouse, Key, KeyState };
    Kind kind { Mouse };
    uint32_t time { 0 };
    int32_t values[4] {};
};

// Reads one line (its line feed may be included). False when the line is
// not one of the three forms, lacks a value, or holds a number that does not
// fit 32 bits; such lines are skipped.
[[nodiscard]] bool ParseReplayLine(std::string_view line, ReplayLine& out);

// Records the user's input to a text file and plays such a file back with
// its timing. Times are milliseconds since the clock was last started (Init).
// Recording and playing exclude each other.
class InputReplay {
public:
    // Lines longer than this are skipped whole when a file is read.
    static constexpr size_t kMaxLineLength = 256;

    static InputReplay& Instance();

    InputReplay() = default;
    InputReplay(InputReplay const&) = delete;
    InputReplay& operator=(InputReplay const&) = delete;
    virtual ~InputReplay() = default;

    // Restarts the clock.
    bool Init();
    // Closes both files and ends recording and playing; queued keyboard lines stay.
    void Exit();

    // Each start is ignored while recording or playing. A file that cannot
    // be opened records or plays nothing, but the mode is still entered.
    void StartRecording(std::string const& fileName);
    void StartPlayback(std::string const& fileName);
    [[nodiscard]] bool IsRecording() const { return m_recording; }
    [[nodiscard]] bool IsReplaying() const { return m_playing; }

    // Writes a mouse line when one of the values changed since the last one.
    void MouseRecordCallback(int x, int y, int buttons, int wheel);
    // The recorded mouse state for now; false when not playing or when the
    // next mouse line is broken (it is used up).
    bool MousePlaybackCallback(int& x, int& y, int& buttons, int& wheel);

    void KeyboardEventRecordCallback(KeyboardEvent const& event);
    // The oldest recorded event whose time has come; false when none is due.
    bool KeyboardEventPlaybackCallback(KeyboardEvent& out);
    void KeyboardStateRecordCallback(SpecialKey const& key, bool pressed);
    bool KeyboardStatePlaybackCallback(SpecialKey& key, bool& pressed);

private:
    struct FileCloser {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    using File = std::unique_ptr<std::FILE, FileCloser>;
    struct MouseState {
        int x;
        int y;
        int buttons;
        int wheel;
    };
    struct TimedEvent {
        uint32_t time;
        KeyboardEvent event;
    };
    struct TimedState {
        uint32_t time;
        SpecialKey key;
        bool pressed;
    };
    enum class LineRead { Line, TooLong, End };

    static LineRead ReadLine(std::FILE* file, std::string& line);
    void ReadKeyboardLines(std::string const& fileName);

    Tick m_clock { true };
    bool m_playing { false };
    bool m_recording { false };
    File m_recordFile;
    File m_playbackFile;
    MouseState m_lastRecorded { -1, -1, -1, 0 };
    MouseState m_played { -1, -1, -1, 0 };
    uint32_t m_nextMouseTime { 0 };
    MouseState m_nextMouse { 0, 0, 0, 0 };
    std::deque<TimedEvent> m_events;
    std::deque<TimedState> m_states;
    std::string m_line;
};
