// Plays input files from outside: every line is read with its bounds, and
// whatever the file holds, playback hands out only well-formed events.
#include "groundwork/gui/inputreplay.h"
#include "support/scratchfolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Parses the input once directly as a single line, then saves it to a file and plays that back
// through the shared InputReplay, draining mouse, keyboard and key-state events in turn. Exit and
// Init before playback drop what an earlier input left in the shared instance.
extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static std::string const path = fuzzsupport::EnterScratchFolder("inputreplay") + "/input.txt";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    ReplayLine line;
    (void)ParseReplayLine(std::string_view(reinterpret_cast<char const*>(data), size), line);

    InputReplay& replay = InputReplay::Instance();
    replay.Exit();
    replay.Init();
    replay.StartPlayback(path);
    KeyboardEvent event;
    SpecialKey key = XKEY_NONE;
    bool pressed = false;
    int x = 0, y = 0, buttons = 0, wheel = 0;
    // Mouse playback is capped at 64 calls; the two keyboard loops below run until their callback
    // returns false.
    for (int i = 0; i < 64 && replay.MousePlaybackCallback(x, y, buttons, wheel); ++i) { }
    while (replay.KeyboardEventPlaybackCallback(event)) {
        if (event.text.size() > 4)
            std::abort();
    }
    while (replay.KeyboardStatePlaybackCallback(key, pressed)) { }
    replay.Exit();
    return 0;
}
