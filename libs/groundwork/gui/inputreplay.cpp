/*
 * Writes mouse and keyboard input as timed text lines and feeds such lines back when the clock
 * reaches their time. While recording, the keyboard callbacks write a line per call, the mouse one
 * only on a change. Playback reads the file twice: StartPlayback queues the keyboard events and
 * key states at once, while mouse lines are read one by one as they fall due. Neither start
 * touches the clock, so Init must set the zero point the times count from. Both readers share the
 * buffer m_line.
 */
#include "groundwork/gui/inputreplay.h"

#include "groundwork/text/unicode.h"

#include <cctype>
#include <cinttypes>
#include <limits>

namespace {

bool SkipSpaces(std::string_view text, size_t& position)
{
    while (position < text.size() && std::isspace(static_cast<unsigned char>(text[position])))
        ++position;
    return position < text.size();
}

// A decimal number within [low, high], with an optional sign.
bool ReadNumber(std::string_view text, size_t& position, int64_t low, int64_t high, int64_t& out)
{
    if (!SkipSpaces(text, position))
        return false;
    bool negative = false;
    if (text[position] == '+' || text[position] == '-') {
        negative = text[position] == '-';
        ++position;
    }
    size_t const first = position;
    int64_t value = 0;
    while (position < text.size() && text[position] >= '0' && text[position] <= '9') {
        value = value * 10 + (text[position] - '0');
        // Stops long before int64_t could overflow, yet lets every 32-bit magnitude through, such
        // as 4294967295 for a time; the exact range is tested at the end.
        if (value > int64_t { 1 } << 32)
            return false;
        ++position;
    }
    if (position == first)
        return false;
    out = negative ? -value : value;
    return out >= low && out <= high;
}

bool Expect(std::string_view text, size_t& position, char c)
{
    if (position >= text.size() || text[position] != c)
        return false;
    ++position;
    return true;
}

// Only the first character of a text is recorded; -1 stands for an empty text, and
// ReadKeyboardLines turns it back into one.
int FirstCodePoint(std::string const& text)
{
    if (text.empty())
        return -1;
    int position = 0;
    return ConvertUTF8toUSC4Char(text, position);
}

} // namespace

// Reads "K:1500 1,0,65,0" as time 1500 and the values 1, 0, 65 and 0. Blanks may precede a number
// but not a comma, and whatever follows the last value, such as the line end, is ignored. On
// false, out may already be partly filled.
bool ParseReplayLine(std::string_view line, ReplayLine& out)
{
    if (line.size() < 2 || line[1] != ':')
        return false;
    int count = 0;
    switch (line[0]) {
    case 'M':
        out.kind = ReplayLine::Mouse;
        count = 4;
        break;
    case 'K':
        out.kind = ReplayLine::Key;
        count = 4;
        break;
    case 'S':
        out.kind = ReplayLine::KeyState;
        count = 2;
        break;
    default:
        return false;
    }
    size_t position = 2;
    int64_t number = 0;
    // An unsigned time; a minus sign is not a time.
    if (SkipSpaces(line, position) && line[position] == '-')
        return false;
    if (!ReadNumber(line, position, 0, std::numeric_limits<uint32_t>::max(), number))
        return false;
    out.time = static_cast<uint32_t>(number);
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !Expect(line, position, ','))
            return false;
        if (!ReadNumber(
                line, position, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), number))
            return false;
        out.values[i] = static_cast<int32_t>(number);
    }
    // Clears the values a shorter form lacks, so a reused out keeps nothing from an earlier line.
    for (int i = count; i < 4; ++i)
        out.values[i] = 0;
    return true;
}

InputReplay& InputReplay::Instance()
{
    static InputReplay instance;
    return instance;
}

bool InputReplay::Init()
{
    m_clock.Update();
    return true;
}

void InputReplay::Exit()
{
    // Closing also writes out what stdio still buffers.
    m_recordFile.reset();
    m_playbackFile.reset();
    m_recording = false;
    m_playing = false;
}

void InputReplay::StartRecording(std::string const& fileName)
{
    if (m_playing || m_recording)
        return;
    // Binary mode, because the lines carry their own carriage return, and text mode on Windows
    // would add another.
    m_recordFile.reset(std::fopen(fileName.c_str(), "wb"));
    // Differs from an ordinary mouse state, so the first one is written even when it is all zeros.
    m_lastRecorded = MouseState { -1, -1, -1, 0 };
    m_recording = true;
}

void InputReplay::StartPlayback(std::string const& fileName)
{
    if (m_playing || m_recording)
        return;
    m_playing = true;
    ReadKeyboardLines(fileName);
    m_playbackFile.reset(std::fopen(fileName.c_str(), "rb"));
}

InputReplay::LineRead InputReplay::ReadLine(std::FILE* file, std::string& line)
{
    line.clear();
    if (!file)
        return LineRead::End;
    // A long line is still read to its line feed, so that its tail is not taken for a new line.
    // The limit counts the line feed: 256 characters with it fit, 257 do not.
    bool tooLong = false;
    for (;;) {
        int const c = std::fgetc(file);
        if (c == EOF)
            return LineRead::End; // a last line without its line feed is not used
        if (!tooLong) {
            if (line.size() < kMaxLineLength)
                line.push_back(static_cast<char>(c));
            else
                tooLong = true;
        }
        if (c == '\n')
            return tooLong ? LineRead::TooLong : LineRead::Line;
    }
}

void InputReplay::ReadKeyboardLines(std::string const& fileName)
{
    File file(std::fopen(fileName.c_str(), "rb"));
    if (!file)
        return;
    LineRead read;
    // Events first, then states, each in file order.
    std::deque<TimedState> states;
    while ((read = ReadLine(file.get(), m_line)) != LineRead::End) {
        ReplayLine line;
        if (read != LineRead::Line || m_line.size() <= 1 || !ParseReplayLine(m_line, line))
            continue;
        if (line.kind == ReplayLine::Key) {
            int32_t const state = line.values[0];
            std::string text;
            // A negative character, or one that cannot be converted, leaves the text empty; the
            // event itself is still queued.
            if (line.values[2] >= 0 && !ConvertUSC4CharToUTF8(line.values[2], text))
                text.clear();
            KeyboardEvent event(state == 0 ? KeyboardEvent::Released
                    : state == 1           ? KeyboardEvent::Pressed
                                           : KeyboardEvent::None,
                line.values[1] != 0, text, static_cast<SpecialKey>(line.values[3]));
            m_events.push_back(TimedEvent { line.time, std::move(event) });
        } else if (line.kind == ReplayLine::KeyState) {
            states.push_back(TimedState { line.time, static_cast<SpecialKey>(line.values[0]), line.values[1] != 0 });
        }
    }
    m_states.insert(m_states.end(), states.begin(), states.end());
}

void InputReplay::MouseRecordCallback(int x, int y, int buttons, int wheel)
{
    if (!m_recording)
        return;
    MouseState const now { x, y, buttons, wheel };
    if (now.x == m_lastRecorded.x && now.y == m_lastRecorded.y && now.buttons == m_lastRecorded.buttons
        && now.wheel == m_lastRecorded.wheel)
        return;
    m_lastRecorded = now;
    if (m_recordFile)
        std::fprintf(m_recordFile.get(), "M:%" PRIu32 " %d,%d,%d,%d\r\n", m_clock.Elapsed(), x, y, buttons, wheel);
}

bool InputReplay::MousePlaybackCallback(int& x, int& y, int& buttons, int& wheel)
{
    if (!m_playing)
        return false;
    // At most one mouse line is taken up per call, so a late caller goes through the states one by
    // one. With the next line at 500, the state before it is reported up to 500 and the line's own
    // from 501.
    if (m_clock.Elapsed() > m_nextMouseTime) {
        m_played = m_nextMouse;
        for (;;) {
            LineRead const read = ReadLine(m_playbackFile.get(), m_line);
            if (read == LineRead::End) {
                // No elapsed time exceeds this, so the last state is reported from now on.
                m_nextMouseTime = std::numeric_limits<uint32_t>::max();
                break;
            }
            if (read == LineRead::TooLong || m_line.size() <= 1 || m_line[0] != 'M')
                continue;
            ReplayLine line;
            // m_nextMouseTime keeps its old, passed value here, so the next call reads on behind
            // the broken line.
            if (!ParseReplayLine(m_line, line))
                return false;
            m_nextMouseTime = line.time;
            m_nextMouse = MouseState { line.values[0], line.values[1], line.values[2], line.values[3] };
            break;
        }
    }
    x = m_played.x;
    y = m_played.y;
    buttons = m_played.buttons;
    wheel = m_played.wheel;
    return true;
}

void InputReplay::KeyboardEventRecordCallback(KeyboardEvent const& event)
{
    if (!m_recording || !m_recordFile)
        return;
    std::fprintf(m_recordFile.get(), "K:%" PRIu32 " %d,%d,%d,%d\r\n", m_clock.Elapsed(),
        event.state == KeyboardEvent::Pressed ? 1 : 0, event.special ? 1 : 0, FirstCodePoint(event.text),
        static_cast<int>(event.key));
}

bool InputReplay::KeyboardEventPlaybackCallback(KeyboardEvent& out)
{
    // Only the front is tested, so an event with a later time holds back those behind it. One
    // event is handed out per call; unlike a mouse line, it is due as soon as the clock equals its
    // time.
    if (!m_playing || m_events.empty() || m_events.front().time > m_clock.Elapsed())
        return false;
    out = std::move(m_events.front().event);
    m_events.pop_front();
    return true;
}

void InputReplay::KeyboardStateRecordCallback(SpecialKey const& key, bool pressed)
{
    if (!m_recording || !m_recordFile)
        return;
    std::fprintf(
        m_recordFile.get(), "S:%" PRIu32 " %d,%d\r\n", m_clock.Elapsed(), static_cast<int>(key), pressed ? 1 : 0);
}

bool InputReplay::KeyboardStatePlaybackCallback(SpecialKey& key, bool& pressed)
{
    if (!m_playing || m_states.empty() || m_states.front().time > m_clock.Elapsed())
        return false;
    // Copied out before the pop, which destroys the front entry.
    key = m_states.front().key;
    pressed = m_states.front().pressed;
    m_states.pop_front();
    return true;
}
