#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::audio {

// Converts XMIDI (an IFF "FORM XMID" or "CAT " of them, with or without the
// "FORM XDIR" header) into a standard MIDI file of format 0: XMIDI's fixed
// 120 ticks a second become 60 ticks a quarter at 120 beats a minute, and
// each note's duration becomes a note-off. Only the first sequence is taken.
// False for anything malformed; every read is bounded.
bool ConvertXmidiToMidi(uint8_t const* data, size_t size, std::vector<uint8_t>& midi);

} // namespace platform::audio
