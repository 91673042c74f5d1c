/*
 * Rewrites an XMIDI sequence as a one-track standard MIDI file. FindEvents descends through the
 * IFF groups to the event chunk, and a Reader confined to that chunk feeds the conversion loop.
 * The loop collects complete messages with absolute times, because a note's end is known long
 * before its turn comes. The list is then sorted, written out with delta times and placed behind a
 * fixed file header.
 */
#include "platform/audio/xmidi.h"

#include <algorithm>
#include <cstring>

namespace platform::audio {

namespace {

    constexpr size_t MaxEvents = 1u << 20;
    constexpr int MaxDepth = 4;

    uint32_t Be32(uint8_t const* p) { return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }

    // The "EVNT" chunk of the first XMIDI form below [data, data + size).
    bool FindEvents(uint8_t const* data, size_t size, int depth, uint8_t const*& events, size_t& length)
    {
        // Bounds the recursion, so deeply nested groups cannot exhaust the stack.
        if (depth > MaxDepth)
            return false;
        size_t at = 0;
        while (size - at >= 8) {
            uint32_t const chunk = Be32(data + at + 4);
            // The position never exceeds size, so neither this subtraction nor the one in the loop
            // test can wrap.
            if (chunk > size - at - 8)
                return false;
            uint8_t const* body = data + at + 8;
            if (std::memcmp(data + at, "EVNT", 4) == 0) {
                events = body;
                length = chunk;
                return true;
            }
            bool const group = std::memcmp(data + at, "FORM", 4) == 0 || std::memcmp(data + at, "CAT ", 4) == 0;
            // A group's body opens with a 4-byte type, and its inner chunks start after that.
            if (group && chunk >= 4 && FindEvents(body + 4, chunk - 4, depth + 1, events, length))
                return true;
            at += 8 + chunk + (chunk & 1);
            // Reached when an odd-sized last chunk lacks its pad byte.
            if (at > size)
                return false;
        }
        return false;
    }

    // A bounded reader that stays failed after the first bad read.
    class Reader {
    public:
        Reader(uint8_t const* data, size_t size)
            : m_data(data)
            , m_size(size)
        {
        }
        [[nodiscard]] bool AtEnd() const { return m_at >= m_size; }
        [[nodiscard]] bool Failed() const { return m_failed; }
        uint8_t Peek() const { return m_at < m_size ? m_data[m_at] : 0; }
        uint8_t Byte()
        {
            if (m_at >= m_size) {
                m_failed = true;
                return 0;
            }
            return m_data[m_at++];
        }
        // Reads a MIDI variable-length number: seven bits a byte, high bits first, with 0x80
        // marking that more follow. 0x81 0x48 gives 1 * 128 + 72 = 200. A fourth byte that still
        // has the mark is a failure.
        uint32_t Quantity()
        {
            uint32_t value = 0;
            for (int i = 0; i < 4; ++i) {
                uint8_t const b = Byte();
                value = (value << 7) | (b & 0x7F);
                if (!(b & 0x80))
                    return value;
            }
            m_failed = true;
            return 0;
        }
        uint8_t const* Take(uint32_t count)
        {
            // Comparing with what is left avoids the overflow that m_at + count could have.
            if (count > m_size - m_at) {
                m_failed = true;
                return nullptr;
            }
            uint8_t const* at = m_data + m_at;
            m_at += count;
            return at;
        }

    private:
        uint8_t const* m_data;
        size_t m_size;
        size_t m_at { 0 };
        bool m_failed { false };
    };

    // One message with its absolute time in ticks. The bytes include the status byte, so events
    // can be reordered without relying on running status.
    struct Event {
        uint64_t time;
        uint32_t order; // keeps events of one time in file order, note-offs first
        std::vector<uint8_t> bytes;
    };

    void PutQuantity(std::vector<uint8_t>& out, uint64_t value)
    {
        // 0x0FFFFFFF is the largest value that fits in four groups of seven bits, and so in the
        // buffer. Groups are made lowest first and written in reverse: 200 becomes 0x48, 0x81 and
        // goes out as 0x81 0x48.
        value = std::min<uint64_t>(value, 0x0FFFFFFF);
        uint8_t buffer[4];
        int count = 0;
        buffer[count++] = static_cast<uint8_t>(value & 0x7F);
        while ((value >>= 7) != 0)
            buffer[count++] = static_cast<uint8_t>(0x80 | (value & 0x7F));
        while (count > 0)
            out.push_back(buffer[--count]);
    }

} // namespace

bool ConvertXmidiToMidi(uint8_t const* data, size_t size, std::vector<uint8_t>& midi)
{
    uint8_t const* events = nullptr;
    size_t length = 0;
    if (data == nullptr || !FindEvents(data, size, 0, events, length))
        return false;
    Reader in(events, length);
    std::vector<Event> out;
    uint64_t now = 0;
    uint32_t order = 0;
    while (!in.AtEnd() && !in.Failed()) {
        if (out.size() > MaxEvents)
            return false;
        uint8_t const status = in.Byte();
        // There is no continuation bit here: 0x7F 0x0A advances the clock by 127 + 10 = 137 ticks.
        if (status < 0x80) {
            now += status; // intervals are runs of bytes below 0x80, added up
            continue;
        }
        uint8_t const kind = status & 0xF0;
        if (kind == 0x90) {
            uint8_t const note = in.Byte();
            uint8_t const velocity = in.Byte();
            uint32_t const duration = in.Quantity();
            // MIDI data bytes must be below 0x80; a set high bit means the stream is out of step.
            if ((note | velocity) & 0x80)
                return false;
            out.push_back({ now, order++, { status, note, velocity } });
            // The matching note-off sorts before anything else at its time.
            out.push_back({ now + duration, 0, { static_cast<uint8_t>(0x80 | (status & 0x0F)), note, 0 } });
        } else if (kind == 0xC0 || kind == 0xD0) {
            uint8_t const a = in.Byte();
            if (a & 0x80)
                return false;
            out.push_back({ now, order++, { status, a } });
        } else if (kind != 0xF0) {
            uint8_t const a = in.Byte();
            uint8_t const b = in.Byte();
            if ((a | b) & 0x80)
                return false;
            out.push_back({ now, order++, { status, a, b } });
        } else if (status == 0xFF) {
            uint8_t const type = in.Byte();
            uint32_t const count = in.Quantity();
            uint8_t const* body = in.Take(count);
            if (body == nullptr)
                return false;
            // The source's end mark is not copied. Note-offs already queued may lie later, so a
            // new end mark is written after the sorted events.
            if (type == 0x2F)
                break;
            if (type == 0x51)
                continue; // XMIDI's clock is fixed; its tempo events only confuse players
            Event meta { now, order++, { 0xFF, type } };
            PutQuantity(meta.bytes, count);
            meta.bytes.insert(meta.bytes.end(), body, body + count);
            out.push_back(std::move(meta));
        } else if (status == 0xF0 || status == 0xF7) {
            uint32_t const count = in.Quantity();
            uint8_t const* body = in.Take(count);
            if (body == nullptr)
                return false;
            Event sysex { now, order++, { status } };
            PutQuantity(sysex.bytes, count);
            sysex.bytes.insert(sysex.bytes.end(), body, body + count);
            out.push_back(std::move(sysex));
        } else {
            // The remaining system codes, 0xF1 to 0xF6 and 0xF8 to 0xFE, fail the whole
            // conversion.
            return false;
        }
    }
    // Reads past the end return zeros, so an event built from them may already be queued; this
    // test discards the result.
    if (in.Failed())
        return false;
    // Note-offs are queued early, with the time they will fall due. They share order 0, and the
    // stable sort keeps those of one time as they were queued.
    std::stable_sort(out.begin(), out.end(),
        [](Event const& a, Event const& b) { return a.time != b.time ? a.time < b.time : a.order < b.order; });

    std::vector<uint8_t> track;
    // 500000 us a quarter at 60 ticks a quarter: 120 ticks a second.
    track.insert(track.end(), { 0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20 });
    uint64_t last = 0;
    for (Event const& event : out) {
        PutQuantity(track, event.time - last);
        last = event.time;
        track.insert(track.end(), event.bytes.begin(), event.bytes.end());
    }
    track.insert(track.end(), { 0x00, 0xFF, 0x2F, 0x00 });
    if (track.size() > 0x7FFFFFFF)
        return false;

    static uint8_t const header[] = { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 60, 'M', 'T', 'r', 'k' };
    uint32_t const trackLength = static_cast<uint32_t>(track.size());
    // The caller's vector is first touched here, so a failed conversion leaves it as it was.
    midi.clear();
    midi.reserve(sizeof header + 4 + track.size());
    for (uint8_t const byte : header)
        midi.push_back(byte);
    for (int shift = 24; shift >= 0; shift -= 8)
        midi.push_back(static_cast<uint8_t>(trackLength >> shift));
    midi.insert(midi.end(), track.begin(), track.end());
    return true;
}

} // namespace platform::audio
